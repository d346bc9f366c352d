// The OpenGL library in the browser: WebGL 2 through emscripten's OpenGL ES 3.0 functions, linked into the
// program. Every entry point is there from the start, and none needs a current context to be found.
//
// The engine's OpenGL 1.1 subset is drawn by the shader pipeline (Source/GLES/GLESPipeline.h), which passes
// on to the driver only what OpenGL ES 3.0 has. Three of those calls are OpenGL 1.1 in their desktop shape
// and are given here over their ES forms (glClearDepth, glDepthRange and glGetDoublev over the float ones);
// glEnable leaves out the desktop's switch for shader point sizes, which WebGL has always on and refuses.
// The other 1.1 and GLU entries have no WebGL function: the pipeline's table realises them above this
// one, so the entries below stand in only to complete the table, each with its own signature, and report
// the call to the console should one ever arrive.
#include "Source/OpenGLLibrary.h"

#include "Source/OpenGLEntryPoints.h"

#include <GLES3/gl3.h>
#include <emscripten/html5_webgl.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <type_traits>

namespace {

void APIENTRY ClearDepthOverES(GLclampd depth) {
    glClearDepthf(static_cast<GLfloat>(depth));
}

void APIENTRY DepthRangeOverES(GLclampd nearValue, GLclampd farValue) {
    glDepthRangef(static_cast<GLfloat>(nearValue), static_cast<GLfloat>(farValue));
}

// As many values as the float query writes: the ones it leaves at the marker are not the answer's.
void APIENTRY GetDoublevOverES(GLenum pname, GLdouble* params) {
    GLfloat values[16];
    for (GLfloat& v : values)
        v = std::numeric_limits<GLfloat>::quiet_NaN();
    glGetFloatv(pname, values);
    for (GLfloat v : values) {
        if (std::isnan(v)) break;
        *params++ = v;
    }
}

void APIENTRY EnableOverES(GLenum cap) {
    if (cap == 0x8642 /* GL_PROGRAM_POINT_SIZE */) return;
    glEnable(cap);
}

template <typename... T> void Ignore(const T&...) {}

template <typename T> T Nothing() {
    if constexpr (!std::is_void_v<T>) return T{};
}

// Once per entry: a frame would repeat the call many times over.
void ReportAbsent(const char* name) {
    static std::set<std::string> reported;
    if (reported.insert(name).second)
        std::fprintf(stderr, "tablets: %s has no WebGL 2 function and was not drawn by the shader pipeline\n",
                     name);
}

#define TABLETS_WEB_ABSENT(kind, ret, name, params, args, fmt)                                               \
    ret APIENTRY Absent_##kind##name params {                                                                \
        Ignore args;                                                                                         \
        ReportAbsent(TABLETS_GL_STR(TABLETS_GL_NAME(kind, name)));                                           \
        return Nothing<ret>();                                                                               \
    }
TABLETS_GL_ENTRY_POINTS(TABLETS_WEB_ABSENT)
#undef TABLETS_WEB_ABSENT

struct TAbsentEntry {
    const char* name;
    void* function;
};

#define TABLETS_WEB_ABSENT_ENTRY(kind, ret, name, params, args, fmt)                                         \
    {TABLETS_GL_STR(TABLETS_GL_NAME(kind, name)), reinterpret_cast<void*>(&Absent_##kind##name)},
const TAbsentEntry absentEntries[] = {TABLETS_GL_ENTRY_POINTS(TABLETS_WEB_ABSENT_ENTRY)};
#undef TABLETS_WEB_ABSENT_ENTRY

void* Absent(const char* name) {
    for (const TAbsentEntry& entry : absentEntries)
        if (std::strcmp(entry.name, name) == 0) return entry.function;
    return nullptr;
}

void* OverES(const char* name) {
    if (std::strcmp(name, "glClearDepth") == 0) return reinterpret_cast<void*>(&ClearDepthOverES);
    if (std::strcmp(name, "glDepthRange") == 0) return reinterpret_cast<void*>(&DepthRangeOverES);
    if (std::strcmp(name, "glGetDoublev") == 0) return reinterpret_cast<void*>(&GetDoublevOverES);
    if (std::strcmp(name, "glEnable") == 0) return reinterpret_cast<void*>(&EnableOverES);
    return nullptr;
}

} // namespace

namespace opengl_library {

bool Open() {
    return true;
}

void* GLSymbol(const char* name) {
    if (void* adapted = OverES(name)) return adapted;
    if (void* function = emscripten_webgl_get_proc_address(name)) return function;
    return Absent(name);
}

void* GLUSymbol(const char* name) {
    return Absent(name);
}

void* ProcAddress(const char* name) {
    return emscripten_webgl_get_proc_address(name);
}

} // namespace opengl_library
