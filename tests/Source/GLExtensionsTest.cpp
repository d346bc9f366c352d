// The extension table: version parsing, the probe rules, and when the table is read again.
#include "Source/GLExtensions.h"

#include <gtest/gtest.h>

#include "Source/OpenGLRecording.h"

namespace {

// This pairs a version string with the major and minor numbers it should parse to.
struct TVersionCase {
    const char* text;
    TGLVersion version;
};

// The major number is the digits before the first dot, and the minor number is the digits right
// after it. A leading prefix such as "OpenGL ES" is passed over. A missing digit on either side of
// the dot, a missing dot or a number too long gives {0, 0}.
TEST(GLExtensions, ParsesVersionsByTheFirstDot) {
    const TVersionCase cases[] = {
        {"1.1", {1, 1}},
        {"2.1 Mesa 22.3.6", {2, 1}},
        {"4.5 (Compatibility Profile) Mesa 22.3.6", {4, 5}},
        {"10.20", {10, 20}},
        {"OpenGL ES 3.2", {3, 2}},
        {"", {0, 0}},
        {"x.y", {0, 0}},
        {"1.", {0, 0}},
        {".5", {0, 0}},
        {"1.a 2.0", {0, 0}}, // only the first dot counts
        {"1 2", {0, 0}},
        {"99999999999.1", {0, 0}}, // too long for a number
        {"1.99999999999", {0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseGLVersion(c.text), c.version) << '"' << c.text << '"';
    // A null string parses like a bad one.
    EXPECT_EQ(ParseGLVersion(nullptr), (TGLVersion{0, 0}));
}

// This holds the expected VERSION_1_1 to VERSION_1_5 flags for one GL_VERSION string.
struct TLevelCase {
    const char* version;
    bool v11, v12, v13, v14, v15;
};

// A level is set when the major number is above 1 or the minor number reaches it. So "1.3" sets
// levels 1.1 to 1.3, and "2.0" sets every level. VERSION_1_0 is true even for an unparsable "x".
TEST(GLExtensions, VersionLevelsFollowMinorOrMajor) {
    const TLevelCase cases[] = {
        {"1.0", false, false, false, false, false}, {"1.1", true, false, false, false, false},
        {"1.3", true, true, true, false, false},    {"1.5", true, true, true, true, true},
        {"2.0", true, true, true, true, true},      {"x", false, false, false, false, false},
    };
    for (const auto& c : cases) {
        // A fresh table for each case makes each read see only that case's version string.
        TGLRecordingTable rec;
        rec.SetString(GL_VERSION, c.version);
        ReadGLImplementationFlags();
        const auto& g = GLExtensions().gl;
        EXPECT_TRUE(g.VERSION_1_0) << c.version;
        EXPECT_EQ(g.VERSION_1_1, c.v11) << c.version;
        EXPECT_EQ(g.VERSION_1_2, c.v12) << c.version;
        EXPECT_EQ(g.VERSION_1_3, c.v13) << c.version;
        EXPECT_EQ(g.VERSION_1_4, c.v14) << c.version;
        EXPECT_EQ(g.VERSION_1_5, c.v15) << c.version;
    }
}

// An extension counts only as a whole blank-separated name. So GL_EXT_texture3D_extra does not set
// EXT_texture3D, and names at either end of the string still count.
TEST(GLExtensions, OnlyWholeNamesCountWhereverTheyStand) {
    TGLRecordingTable rec;
    rec.SetString(GL_EXTENSIONS, "GL_ARB_multisample GL_ARB_multitexture GL_EXT_texture3D_extra "
                                 "GL_EXT_stencil_two_side GL_SGIS_generate_mipmap");
    ReadGLImplementationFlags();
    const auto& g = GLExtensions().gl;
    EXPECT_TRUE(g.ARB_multisample); // at the very start
    EXPECT_TRUE(g.ARB_multitexture);
    EXPECT_FALSE(g.EXT_texture3D);
    EXPECT_TRUE(g.EXT_stencil_two_side);
    EXPECT_TRUE(g.SGIS_generate_mipmap); // at the very end
    EXPECT_FALSE(g.EXT_texture_edge_clamp);

    // Each read rebuilds the flags from the new string. A flag that is absent now turns false even
    // if it was set before.
    rec.SetString(GL_EXTENSIONS, "GL_EXT_bgra WGL_ARB_multisample GL_EXT_texture3D GL_EXT_texture3D_extra");
    ReadGLImplementationFlags();
    EXPECT_FALSE(g.ARB_multisample); // the window-system name is not the OpenGL one
    EXPECT_TRUE(g.EXT_texture3D);
    rec.SetString(GL_EXTENSIONS, "GL_EXT_bgra GL_ARB_multisample");
    ReadGLImplementationFlags();
    EXPECT_TRUE(g.ARB_multisample);
    // The lookup by name answers from the same flags as the last read.
    EXPECT_TRUE(GLExtensionSupported("GL_ARB_multisample"));
    EXPECT_TRUE(GLExtensionSupported("GL_EXT_bgra"));
    EXPECT_FALSE(GLExtensionSupported("GL_EXT_stencil_two_side"));
    EXPECT_FALSE(GLExtensionSupported("GL_NO_SUCH_THING"));
    // A name preceded by extra characters, or followed by a suffix, is not a whole-name match.
    rec.SetString(GL_EXTENSIONS, "XGL_EXT_stencil_two_side GL_EXT_bgra_extra");
    ReadGLImplementationFlags();
    EXPECT_FALSE(g.EXT_stencil_two_side); // a name that merely ends with it
    EXPECT_FALSE(g.EXT_bgra);
}

// "1.2.3" parses as 1.2, so GLU levels up to 1.2 are set but 1.3 is not.
TEST(GLExtensions, GLUVersionAndExtensions) {
    TGLRecordingTable rec;
    rec.SetGLUString(GLU_VERSION, "1.2.3");
    rec.SetGLUString(GLU_EXTENSIONS, "GLU_EXT_nurbs_tessellator GLU_EXT_object_space_tess");
    ReadGLImplementationFlags();
    const auto& u = GLExtensions().glu;
    EXPECT_TRUE(u.VERSION_1_1);
    EXPECT_TRUE(u.VERSION_1_2);
    EXPECT_FALSE(u.VERSION_1_3);
    EXPECT_TRUE(u.EXT_nurbs_tessellator);
    EXPECT_TRUE(u.EXT_object_space_tess);
    EXPECT_FALSE(u.EXT_TEXTURE);
    EXPECT_TRUE(GLExtensionSupported("GLU_VERSION_1_2"));
    // An empty GLU version parses to {0, 0}. That leaves only the 1.1 level that the test expects
    // set.
    rec.SetGLUString(GLU_VERSION, "");
    ReadGLImplementationFlags();
    EXPECT_TRUE(u.VERSION_1_1); // always
    EXPECT_FALSE(u.VERSION_1_2);
}

// GLX names match whole, and the trailing blank is harmless. A null string clears every GLX flag.
TEST(GLExtensions, WindowSystemFlagsTakeWholeNames) {
    ReadWindowSystemFlags("GLX_ARB_multisample GLX_EXT_swap_control_tear GLX_MESA_swap_control ");
    const auto& x = GLExtensions().glx;
    EXPECT_TRUE(x.ARB_multisample);
    EXPECT_FALSE(x.EXT_swap_control);
    EXPECT_TRUE(x.MESA_swap_control);
    EXPECT_TRUE(GLExtensionSupported("GLX_MESA_swap_control"));
    ReadWindowSystemFlags(nullptr);
    EXPECT_FALSE(x.ARB_multisample);
}

// The window-system flags persist between calls, so this reference sees each new read.
TEST(GLExtensions, WGLFlagsCountWhereverTheNameStandsExceptThePbufferProbe) {
    const auto& w = GLExtensions().wgl;
    ReadWindowSystemFlags("WGL_ARB_extensions_stringWGL_ARB_pixel_format WGL_ARB_pbuffer_float "
                          "WGL_EXT_swap_control_tear");
    // WGL names are found as substrings. A name glued to its neighbour still counts, and so does a
    // longer name that begins with it. ARB_pbuffer is the exception: it requires a blank after the
    // name, so WGL_ARB_pbuffer_float does not set it.
    EXPECT_TRUE(w.ARB_extensions_string);
    EXPECT_TRUE(w.ARB_pixel_format); // glued to the name before it, still found
    EXPECT_TRUE(w.EXT_swap_control); // a longer name that begins with it counts
    EXPECT_FALSE(w.ARB_pbuffer);     // the probe needs the blank after the name
    EXPECT_FALSE(w.ARB_multisample);
    EXPECT_FALSE(GLExtensions().glx.EXT_swap_control); // GLX names only in GLX's text
    ReadWindowSystemFlags("WGL_ARB_multisample WGL_ARB_pbuffer ");
    EXPECT_TRUE(w.ARB_pbuffer);
    EXPECT_TRUE(w.ARB_multisample);
    EXPECT_TRUE(GLExtensionSupported("WGL_ARB_pbuffer"));
    // The second string lacks WGL_ARB_pixel_format, so the earlier true is reset.
    EXPECT_FALSE(w.ARB_pixel_format);
    ReadWindowSystemFlags(nullptr);
    EXPECT_FALSE(w.ARB_pbuffer);
}

// Refresh skips everything when the pixel format is unchanged. For a new format it always reads
// the vendor and the window-system text. It re-reads the GL strings only when the vendor changed.
TEST(GLExtensions, RefreshReadsOnlyForANewPixelFormatAndFullyOnlyForANewVendor) {
    TGLRecordingTable rec;
    int windowSystemReads = 0;
    // The counter shows each time refresh fetches the window-system extension text.
    auto windowSystem = [&] {
        ++windowSystemReads;
        return "GLX_EXT_swap_control";
    };
    rec.SetString(GL_VENDOR, "Vendor A");
    rec.SetString(GL_EXTENSIONS, "GL_ARB_multitexture");
    // Forgetting the stored format makes the next refresh treat format 5 as new, whatever an
    // earlier test left in the shared table.
    ForgetGLExtensionsPixelFormat();
    RefreshGLExtensions(5, windowSystem);
    EXPECT_TRUE(GLExtensions().gl.ARB_multitexture);
    EXPECT_TRUE(GLExtensions().glx.EXT_swap_control);
    EXPECT_EQ(windowSystemReads, 1);

    rec.Clear();
    RefreshGLExtensions(5, windowSystem); // same format: nothing
    EXPECT_EQ(rec.TotalCount(), 0);
    EXPECT_EQ(windowSystemReads, 1);

    // GL_EXTENSIONS is emptied so that a full re-read would clear ARB_multitexture. Its staying
    // true proves only the vendor was read.
    rec.SetString(GL_EXTENSIONS, "");
    RefreshGLExtensions(6, windowSystem); // same vendor: only the window-system flags
    EXPECT_EQ(rec.Texts(), (std::vector<std::string>{"glGetString(GL_VENDOR)"}));
    EXPECT_TRUE(GLExtensions().gl.ARB_multitexture);
    EXPECT_EQ(windowSystemReads, 2);

    rec.SetString(GL_VENDOR, "Vendor B");
    // The vendor changed, so the GL strings are read again, and the now-empty extension list
    // clears the flag.
    RefreshGLExtensions(5, windowSystem); // new vendor: everything
    EXPECT_FALSE(GLExtensions().gl.ARB_multitexture);

    rec.Clear();
    // After forgetting, format 5 counts as new, but vendor B is unchanged. So the single
    // glGetString is the vendor query, and this is the fourth window-system fetch.
    ForgetGLExtensionsPixelFormat();
    RefreshGLExtensions(5, windowSystem);
    EXPECT_EQ(rec.Count("glGetString"), 1);
    EXPECT_EQ(windowSystemReads, 4);
}

} // namespace
