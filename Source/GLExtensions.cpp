// The extension table.
#include "Source/GLExtensions.h"

#include <cctype>
#include <cstring>
#include <limits>
#include <map>

#include "Source/OpenGLEntryPoints.h"

namespace {

// The process-wide flags: ReadGLImplementationFlags and ReadWindowSystemFlags overwrite them, and
// FlagsByName holds pointers into them, so a lookup reads whatever was last filled.
TGLExtensionTable table;
std::string vendor;
// Kept apart from vendor so that the first read counts as a change even when the driver reports no
// vendor text.
bool vendorRead = false;
long filledPixelFormat = 0;
bool filled = false;

const char* Text(const GLubyte* s) {
    return s ? reinterpret_cast<const char*>(s) : "";
}

// A major version of 2 or more sets every flag; below that each flag needs the minor number, so
// 1.3 sets 1.1 to 1.3 and clears 1.4 and 1.5.
void SetVersionFlags(TGLVersion v, bool& v11, bool& v12, bool& v13, bool* v14, bool* v15) {
    auto level = [&](int n) { return v.minor >= n || v.major >= 2; };
    v11 = level(1);
    v12 = level(2);
    v13 = level(3);
    if (v14) *v14 = level(4);
    if (v15) *v15 = level(5);
}

// Drops trailing blanks only: a probe ending in a blank maps to the same key as the bare name.
std::string NameOfProbe(std::string probe) {
    while (!probe.empty() && probe.back() == ' ')
        probe.pop_back();
    return probe;
}

// Every flag of the process-wide table by its full name.
const std::map<std::string, const bool*>& FlagsByName() {
    // Built once, on the first call; the pointers stay valid because table lives for the whole
    // process.
    static const std::map<std::string, const bool*> flags = [] {
        std::map<std::string, const bool*> m;
        m["GL_VERSION_1_0"] = &table.gl.VERSION_1_0;
        m["GL_VERSION_1_1"] = &table.gl.VERSION_1_1;
        m["GL_VERSION_1_2"] = &table.gl.VERSION_1_2;
        m["GL_VERSION_1_3"] = &table.gl.VERSION_1_3;
        m["GL_VERSION_1_4"] = &table.gl.VERSION_1_4;
        m["GL_VERSION_1_5"] = &table.gl.VERSION_1_5;
        m["GLU_VERSION_1_1"] = &table.glu.VERSION_1_1;
        m["GLU_VERSION_1_2"] = &table.glu.VERSION_1_2;
        m["GLU_VERSION_1_3"] = &table.glu.VERSION_1_3;
#define TABLETS_NAME_FLAG(member, probe) m[probe] = &table.gl.member;
        TABLETS_GL_EXTENSION_FLAGS(TABLETS_NAME_FLAG)
#undef TABLETS_NAME_FLAG
#define TABLETS_NAME_FLAG(member, probe) m[probe] = &table.glu.member;
        TABLETS_GLU_EXTENSION_FLAGS(TABLETS_NAME_FLAG)
#undef TABLETS_NAME_FLAG
#define TABLETS_NAME_FLAG(member, probe) m[probe] = &table.glx.member;
        TABLETS_GLX_EXTENSION_FLAGS(TABLETS_NAME_FLAG)
#undef TABLETS_NAME_FLAG
        // Named without the blank some probes carry.
#define TABLETS_NAME_FLAG(member, probe) m[NameOfProbe(probe)] = &table.wgl.member;
        TABLETS_WGL_EXTENSION_FLAGS(TABLETS_NAME_FLAG)
#undef TABLETS_NAME_FLAG
        return m;
    }();
    return flags;
}

} // namespace

const TGLExtensionTable& GLExtensions() {
    return table;
}

TGLVersion ParseGLVersion(const char* text) {
    if (!text) return {};
    // The first dot decides: "4.6.0 build 12" gives 4.6, and text with no dot or no digit on
    // either side of it gives TGLVersion{}.
    const char* dot = std::strchr(text, '.');
    if (!dot || dot == text || !std::isdigit(static_cast<unsigned char>(dot[-1])) ||
        !std::isdigit(static_cast<unsigned char>(dot[1])))
        return {};
    const char* start = dot;
    while (start > text && std::isdigit(static_cast<unsigned char>(start[-1])))
        --start;
    // A run too long for an int is no number either: 0.0, as for any other unreadable text.
    bool fits = true;
    auto digits = [&fits](const char* p, const char* end) {
        int value = 0;
        for (; p != end && std::isdigit(static_cast<unsigned char>(*p)); ++p) {
            if (value > (std::numeric_limits<int>::max() - 9) / 10) fits = false;
            if (fits) value = value * 10 + (*p - '0');
        }
        return value;
    };
    // The minor run has no end pointer and stops at the first non-digit: for "3.10 core" it reads
    // 10.
    TGLVersion v{digits(start, dot), digits(dot + 1, nullptr)};
    return fits ? v : TGLVersion{};
}

bool ExtensionListed(const char* text, const char* name) {
    // An empty name would match at every position, so it is refused.
    if (!text || !*name) return false;
    const std::size_t n = std::strlen(name);
    // Each hit must sit between the text's edges or blanks. In "GL_X_tear GL_X" the first hit on
    // GL_X is followed by '_' and skipped; the second ends at the terminator and counts.
    for (const char* p = std::strstr(text, name); p; p = std::strstr(p + 1, name))
        if ((p == text || p[-1] == ' ') && (p[n] == '\0' || p[n] == ' ')) return true;
    return false;
}

// Reads through gl:: and glu::, so a context must be current; GL 1.0 and GLU 1.1 are set
// unconditionally, and the parsed GLU 1.1 result is discarded.
void ReadGLImplementationFlags() {
    auto& g = table.gl;
    g.VERSION_1_0 = true;
    SetVersionFlags(ParseGLVersion(Text(gl::GetString(GL_VERSION))), g.VERSION_1_1, g.VERSION_1_2,
                    g.VERSION_1_3, &g.VERSION_1_4, &g.VERSION_1_5);
    const char* extensions = Text(gl::GetString(GL_EXTENSIONS));
#define TABLETS_READ_FLAG(member, probe) g.member = ExtensionListed(extensions, probe);
    TABLETS_GL_EXTENSION_FLAGS(TABLETS_READ_FLAG)
#undef TABLETS_READ_FLAG

    auto& u = table.glu;
    u.VERSION_1_1 = true;
    bool ignored = false;
    SetVersionFlags(ParseGLVersion(Text(glu::GetString(GLU_VERSION))), ignored, u.VERSION_1_2, u.VERSION_1_3,
                    nullptr, nullptr);
    const char* gluExtensions = Text(glu::GetString(GLU_EXTENSIONS));
#define TABLETS_READ_FLAG(member, probe) u.member = ExtensionListed(gluExtensions, probe);
    TABLETS_GLU_EXTENSION_FLAGS(TABLETS_READ_FLAG)
#undef TABLETS_READ_FLAG
}

// GLX flags need the whole name, while WGL flags only need the probe, blank included, to appear
// anywhere in the text; a null text clears both sets.
void ReadWindowSystemFlags(const char* text) {
    // Whole names: GLX_EXT_swap_control must not be read from GLX_EXT_swap_control_tear.
#define TABLETS_READ_FLAG(member, probe) table.glx.member = ExtensionListed(text ? text : "", probe);
    TABLETS_GLX_EXTENSION_FLAGS(TABLETS_READ_FLAG)
#undef TABLETS_READ_FLAG
#define TABLETS_READ_FLAG(member, probe)                                                                     \
    table.wgl.member = text != nullptr && std::strstr(text, probe) != nullptr;
    TABLETS_WGL_EXTENSION_FLAGS(TABLETS_READ_FLAG)
#undef TABLETS_READ_FLAG
}

bool GLExtensionSupported(const std::string& name) {
    const auto& flags = FlagsByName();
    auto it = flags.find(name);
    // Unknown names read false, as do flags never filled, since the table starts zeroed.
    return it != flags.end() && *it->second;
}

bool GLExtensionsFilledFor(long pixelFormat) {
    return filled && filledPixelFormat == pixelFormat;
}

bool GLVendorChanged() {
    std::string now = Text(gl::GetString(GL_VENDOR));
    // The first call always reports a change; later calls report one only when the vendor string
    // differs.
    if (vendorRead && now == vendor) return false;
    vendor = now;
    vendorRead = true;
    // Entry points belong to the driver: another vendor's driver may offer others.
    if (&ActiveGLEntryPoints() == &RealGLEntryPoints()) ReloadLaterGLEntryPoints();
    return true;
}

void SetGLExtensionsPixelFormat(long pixelFormat) {
    filledPixelFormat = pixelFormat;
    // From here GLExtensionsFilledFor matches this format until ForgetGLExtensionsPixelFormat
    // clears filled.
    filled = true;
}

void ForgetGLExtensionsPixelFormat() {
    filled = false;
}
