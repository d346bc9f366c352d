// The frame layer that draws immediate blocks from client arrays, over the recording table: what the
// arrays cannot express reaches the driver exactly as sent, the current values after a run are its last
// block's, blocks of one mode go in one call only where the driver has that call, and the engine's own
// array pointers survive the layer's draws.
#include "Source/GLFrameGeometry.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Source/GLExtensions.h"
#include "Source/OpenGLRecording.h"

namespace {

// A call as the driver takes it, whichever form carried it: glVertex3f(1, 2, 3) and glVertex3fv({1, 2, 3})
// are the same vertex.
std::string Normalised(const TGLCall& call) {
    std::string name = call.name;
    for (const char* suffix : {"fvARB", "fv"}) {
        const std::string s = suffix;
        if (name.size() > s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0) {
            name = name.substr(0, name.size() - s.size()) + (s == "fvARB" ? "fARB" : "f");
            break;
        }
    }
    std::string text = name + "(";
    for (const TGLArg& arg : call.args) {
        if (arg.values.empty()) {
            text += (arg.text.rfind("GL_", 0) == 0 ? arg.text : std::to_string(arg.value)) + " ";
        } else {
            for (const double v : arg.values)
                text += std::to_string(v) + " ";
        }
    }
    return text + ")";
}

bool IsGeometry(const std::string& name) {
    for (const char* prefix : {"glBegin", "glEnd", "glVertex", "glColor", "glNormal", "glTexCoord",
                               "glMultiTexCoord", "glEdgeFlag", "glDrawArrays", "glMultiDrawArrays"})
        if (name.rfind(prefix, 0) == 0 && name != "glEndList" && name.find("Pointer") == std::string::npos)
            return true;
    return false;
}

std::vector<std::string> GeometryCalls(const TGLRecordingTable& rec) {
    std::vector<std::string> out;
    for (const TGLCall& call : rec.Calls())
        if (IsGeometry(call.name)) out.push_back(Normalised(call));
    return out;
}

class FrameArrays : public ::testing::Test {
protected:
    void SetUp() override { Driver("1.1", ""); }

    void Driver(const char* version, const char* extensions) {
        rec.SetString(GL_VERSION, version);
        rec.SetString(GL_EXTENSIONS, extensions);
        rec.SetIntegers(GL_CLIENT_ACTIVE_TEXTURE_ARB, {GL_TEXTURE0_ARB});
        ReadGLImplementationFlags();
    }

    // The calls the driver gets for `calls` issued in a frame with the layer, and without it.
    std::vector<std::string> WithLayer(const std::function<void()>& calls) {
        rec.Clear();
        {
            TFrameGeometry::TScope scope(&layer);
            calls();
        }
        return GeometryCalls(rec);
    }
    std::vector<std::string> Plain(const std::function<void()>& calls) {
        rec.Clear();
        calls();
        return GeometryCalls(rec);
    }

    static void Triangle(GLfloat x) {
        gl::Vertex3f(x, 0, 0);
        gl::Vertex3f(x + 1, 0, 0);
        gl::Vertex3f(x, 1, 0);
    }

    TGLRecordingTable rec;
    TFrameGeometry layer;
};

TEST_F(FrameArrays, BlocksTheArraysCannotExpressReachTheDriverAsSent) {
    struct Case {
        const char* what;
        std::function<void()> calls;
    };
    const Case cases[] = {
        {"a colour set after the first vertex",
         [] {
             gl::Begin(GL_TRIANGLES);
             gl::Vertex3f(0, 0, 0);
             gl::Color3f(1, 0, 0);
             gl::Vertex3f(1, 0, 0);
             gl::Vertex3f(0, 1, 0);
             gl::End();
         }},
        {"coordinates for a second texture unit",
         [] {
             gl::Begin(GL_TRIANGLES);
             gl::TexCoord2f(0.5f, 0.5f);
             gl::MultiTexCoord2fARB(GL_TEXTURE1_ARB, 0.25f, 0.75f);
             Triangle(0);
             gl::End();
         }},
        {"an edge flag",
         [] {
             gl::Begin(GL_TRIANGLES);
             gl::Color3f(0, 1, 0);
             gl::EdgeFlag(GL_FALSE);
             Triangle(0);
             gl::End();
         }},
        {"an empty block and one that only sets a colour",
         [] {
             gl::Begin(GL_QUADS);
             gl::End();
             gl::Begin(GL_QUADS);
             gl::Color4f(0.5f, 0.25f, 1, 0.5f);
             gl::End();
         }},
        {"a glBegin inside a block",
         [] {
             gl::Begin(GL_TRIANGLES);
             gl::Normal3f(0, 0, 1);
             gl::Vertex3f(0, 0, 0);
             gl::Begin(GL_LINES);
             gl::Vertex3f(1, 0, 0);
             gl::End();
             gl::Vertex3f(0, 1, 0);
             gl::End();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::string> want = Plain(c.calls);
        // A block drawn from arrays before and after: the odd block between them still goes as sent.
        const auto framed = [&] {
            gl::Begin(GL_TRIANGLES);
            gl::Color3f(1, 1, 1);
            Triangle(5);
            gl::End();
            c.calls();
            gl::Begin(GL_TRIANGLES);
            gl::Color3f(1, 1, 1);
            Triangle(7);
            gl::End();
        };
        std::vector<std::string> got = WithLayer(framed);
        // Drop what the first and last blocks became (a draw and the colour replayed after it).
        ASSERT_GE(got.size(), want.size() + 4);
        EXPECT_EQ("glDrawArrays(GL_TRIANGLES 0.000000 3.000000 )", got[0]);
        EXPECT_EQ("glDrawArrays(GL_TRIANGLES 0.000000 3.000000 )", got[got.size() - 2]);
        const std::vector<std::string> middle(got.begin() + 2, got.end() - 2);
        EXPECT_EQ(want, middle);
        EXPECT_EQ(2, layer.ArrayBlocks());
    }
}

// The current colour, normal and texture coordinates after a run drawn from arrays are those its last
// block set last, as the blocks sent call by call would have left them, before anything reads them.
TEST_F(FrameArrays, CurrentValuesAfterARunAreThoseItsLastBlockLeft) {
    const std::vector<std::string> got = WithLayer([] {
        for (GLfloat k : {1.0f, 2.0f}) {
            gl::Begin(GL_TRIANGLES);
            gl::Color3f(k, 0, 0);
            gl::Normal3f(0, k, 0);
            gl::TexCoord2f(k, k);
            Triangle(k);
            gl::Color4f(0, k, 0, 0.5f);
            gl::Vertex3f(0, 0, k);
            gl::End();
        }
        GLfloat colour[4];
        gl::GetFloatv(GL_CURRENT_COLOR, colour);
        gl::Begin(GL_POINTS);
        gl::Vertex3f(0, 0, 0);
        gl::End();
    });
    const std::vector<std::string> want = {"glDrawArrays(GL_TRIANGLES 0.000000 4.000000 )",
                                           "glDrawArrays(GL_TRIANGLES 4.000000 4.000000 )",
                                           "glColor4f(0.000000 2.000000 0.000000 0.500000 )",
                                           "glNormal3f(0.000000 2.000000 0.000000 )",
                                           "glTexCoord2f(2.000000 2.000000 )",
                                           "glDrawArrays(GL_POINTS 0.000000 1.000000 )"};
    EXPECT_EQ(want, got);
    // The read came after the values were set again.
    const std::vector<std::string> order = rec.Texts({"glTexCoord2fv", "glGetFloatv"});
    ASSERT_EQ(2u, order.size());
    EXPECT_EQ("glTexCoord2fv", order[0].substr(0, order[0].find('(')));
}

// glMultiDrawArrays only where the driver has it: OpenGL 1.4, or the extension's own entry point. A
// loader hands out an address for any name, so an entry point alone proves nothing.
TEST_F(FrameArrays, BlocksOfOneModeGoInOneCallOnlyWhereTheDriverHasIt) {
    struct Case {
        const char* version;
        const char* extensions;
        const char* absent;
        const char* want;
    };
    const Case cases[] = {
        {"1.3", "", nullptr, "glDrawArrays"},
        {"1.1", "GL_EXT_compiled_vertex_array", nullptr, "glDrawArrays"},
        {"1.4", "", nullptr, "glMultiDrawArrays"},
        {"1.3", "GL_ARB_multitexture GL_EXT_multi_draw_arrays", nullptr, "glMultiDrawArraysEXT"},
        {"1.4", "", "glMultiDrawArrays", "glDrawArrays"},
        {"1.2", "GL_EXT_multi_draw_arrays", "glMultiDrawArraysEXT", "glDrawArrays"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " " + c.extensions + (c.absent ? " without " : "") +
                     (c.absent ? c.absent : ""));
        TGLRecordingTable driver;
        driver.SetString(GL_VERSION, c.version);
        driver.SetString(GL_EXTENSIONS, c.extensions);
        driver.SetIntegers(GL_CLIENT_ACTIVE_TEXTURE_ARB, {GL_TEXTURE0_ARB});
        if (c.absent != nullptr) driver.SetAbsent(c.absent);
        ReadGLImplementationFlags();
        TFrameGeometry frames;
        {
            TFrameGeometry::TScope scope(&frames);
            for (GLfloat x : {0.0f, 2.0f, 4.0f}) {
                gl::Begin(GL_TRIANGLES);
                Triangle(x);
                gl::End();
            }
        }
        const int draws = driver.Count("glDrawArrays"), multi = driver.Count("glMultiDrawArrays"),
                  multiExt = driver.Count("glMultiDrawArraysEXT");
        EXPECT_EQ(std::string(c.want) == "glDrawArrays" ? 3 : 0, draws);
        EXPECT_EQ(std::string(c.want) == "glMultiDrawArrays" ? 1 : 0, multi);
        EXPECT_EQ(std::string(c.want) == "glMultiDrawArraysEXT" ? 1 : 0, multiExt);
        EXPECT_EQ(3, frames.ArrayBlocks());
    }
}

// An array the engine pointed at its own data, before the frame or during it, reads that data when the
// engine draws from it after the layer's draws, and still after the frame.
TEST_F(FrameArrays, TheEnginesArrayPointersSurviveTheLayersDraws) {
    static const GLfloat engineVertices[9] = {};
    static const GLfloat engineColours[12] = {};
    static const GLfloat engineNormals[9] = {};
    const auto block = [] {
        gl::Begin(GL_TRIANGLES);
        gl::Color3f(1, 0, 0);
        gl::Normal3f(0, 0, 1);
        gl::TexCoord2f(0, 1);
        Triangle(0);
        gl::End();
    };
    const auto pointer = [](GLenum name) {
        GLvoid* p = nullptr;
        gl::GetPointerv(name, &p);
        return static_cast<const void*>(p);
    };
    const auto integer = [](GLenum name) {
        GLint v = -1;
        gl::GetIntegerv(name, &v);
        return v;
    };

    // Set before the frame: the layer's pointers are gone again at its end.
    gl::VertexPointer(3, GL_FLOAT, 12, engineVertices);
    gl::NormalPointer(GL_FLOAT, 0, engineNormals);
    {
        TFrameGeometry::TScope scope(&layer);
        block();
    }
    EXPECT_EQ(1, layer.ArrayBlocks());
    EXPECT_EQ(engineVertices, pointer(GL_VERTEX_ARRAY_POINTER));
    EXPECT_EQ(3, integer(GL_VERTEX_ARRAY_SIZE));
    EXPECT_EQ(12, integer(GL_VERTEX_ARRAY_STRIDE));
    EXPECT_EQ(engineNormals, pointer(GL_NORMAL_ARRAY_POINTER));
    EXPECT_EQ(nullptr, pointer(GL_COLOR_ARRAY_POINTER));
    EXPECT_EQ(nullptr, pointer(GL_TEXTURE_COORD_ARRAY_POINTER));
    EXPECT_EQ(4, integer(GL_TEXTURE_COORD_ARRAY_SIZE));

    // Set during the frame, before a block: the engine's draw that follows reads its own colours.
    {
        TFrameGeometry::TScope scope(&layer);
        gl::ColorPointer(4, GL_UNSIGNED_BYTE, 0, engineColours);
        block();
        rec.Clear();
        gl::EnableClientState(GL_COLOR_ARRAY);
        EXPECT_EQ(engineColours, pointer(GL_COLOR_ARRAY_POINTER));
        EXPECT_EQ(static_cast<GLint>(GL_UNSIGNED_BYTE), integer(GL_COLOR_ARRAY_TYPE));
        EXPECT_EQ(engineVertices, pointer(GL_VERTEX_ARRAY_POINTER));
        // Set back before the engine's call reached the driver.
        const std::vector<std::string> order = rec.Texts({"glColorPointer", "glEnableClientState"});
        ASSERT_LE(2u, order.size());
        EXPECT_EQ("glEnableClientState(GL_COLOR_ARRAY)", order.back());
        EXPECT_EQ(0u, order[order.size() - 2].rfind("glColorPointer(4, GL_UNSIGNED_BYTE, 0, ", 0))
            << order[order.size() - 2];
        gl::DisableClientState(GL_COLOR_ARRAY);
    }
    EXPECT_EQ(engineColours, pointer(GL_COLOR_ARRAY_POINTER));
    EXPECT_EQ(engineNormals, pointer(GL_NORMAL_ARRAY_POINTER));
}

} // namespace
