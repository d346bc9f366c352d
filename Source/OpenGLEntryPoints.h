// The table of OpenGL and GLU entry points the engine calls through, its loader, and the readable names
// the engine uses: gl::Enable(GL_LIGHTING), gl::MultiTexCoord2fARB(...), glu::PickMatrix(...).
//
// The engine never links the GL libraries: LoadOpenGL opens them at run time and fills the table, so a
// machine without them still runs (and renders nothing). Tests swap in a recording table
// (Source/OpenGLRecording.h) to check call sequences without a GPU.
#pragma once

// Types and constants only: no function of these headers is ever linked. On Windows the system's GL header
// would bring in the whole Windows API for the three words its declarations use: they are given here (as the
// Windows headers define them, which may come later), and the engine's core stays free of windows.h.
#if defined(_WIN32)
#ifndef APIENTRY
#define APIENTRY __stdcall
#endif
#ifndef CALLBACK
#define CALLBACK __stdcall
#endif
#ifndef WINGDIAPI
#define WINGDIAPI __declspec(dllimport)
#endif
#endif
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include "Source/OpenGLEntryPointList.h"

#define TABLETS_GL_NAME(kind, name) TABLETS_GL_NAME_##kind(name)
#define TABLETS_GL_NAME_GL11(name) gl##name
#define TABLETS_GL_NAME_GLLATER(name) gl##name
#define TABLETS_GL_NAME_GLU(name) glu##name
#define TABLETS_GL_STR2(x) #x
#define TABLETS_GL_STR(x) TABLETS_GL_STR2(x)

// One pointer per entry, named as the C function (glEnable, gluPickMatrix). Null = absent. The system's
// calling convention for OpenGL (APIENTRY: stdcall on 32-bit Windows, the default elsewhere) is part of the
// pointer's type, so whatever stands in for an entry (a recording function) is declared APIENTRY too.
struct TGLEntryPoints {
#define TABLETS_GL_MEMBER(kind, ret, name, params, args, fmt)                                                \
    ret(APIENTRY* TABLETS_GL_NAME(kind, name)) params = nullptr;
    TABLETS_GL_ENTRY_POINTS(TABLETS_GL_MEMBER)
#undef TABLETS_GL_MEMBER
};

// The position of every entry in the list, for per-entry tables (names, counts).
enum TGLEntryIndex : int {
#define TABLETS_GL_INDEX_GL11(name) eiGl##name
#define TABLETS_GL_INDEX_GLLATER(name) eiGl##name
#define TABLETS_GL_INDEX_GLU(name) eiGlu##name
#define TABLETS_GL_INDEX(kind, ret, name, params, args, fmt) TABLETS_GL_INDEX_##kind(name),
    TABLETS_GL_ENTRY_POINTS(TABLETS_GL_INDEX)
#undef TABLETS_GL_INDEX
        eiGlEntryCount
};

// Calls f(index, slot) for every member of `table` in list order; slot is a reference to the pointer.
template <typename F> void ForEachGLEntry(TGLEntryPoints& table, F&& f) {
    int index = 0;
#define TABLETS_GL_VISIT(kind, ret, name, params, args, fmt) f(index++, table.TABLETS_GL_NAME(kind, name));
    TABLETS_GL_ENTRY_POINTS(TABLETS_GL_VISIT)
#undef TABLETS_GL_VISIT
}

// The C name of an entry ("glEnable") and its argument kinds (see OpenGLEntryPointList.h).
const char* GLEntryName(int index);
const char* GLEntryArgumentKinds(int index);
// The index of an entry by C name, or -1.
int GLEntryIndexOf(const char* name);

// Opens the system's OpenGL and GLU libraries once ("libGL.so.1" and "libGLU.so.1"; "opengl32.dll" and
// "glu32.dll" on Windows) and fills the real table: OpenGL 1.1 and GLU by symbol, the later entry points
// through glXGetProcAddressARB (wglGetProcAddress on Windows, which answers only for a current context:
// there they come when a context first becomes current, see ReloadLaterGLEntryPoints). True when both
// libraries and every 1.1 and GLU entry point were found. Later calls return the first answer.
bool LoadOpenGL();
// Looks the later entry points up again (a context of another vendor became current).
void ReloadLaterGLEntryPoints();
// A symbol of the loaded OpenGL library, and a name looked up through glXGetProcAddressARB (or
// wglGetProcAddress); nullptr
// when the library is not loaded or the name is unknown. For the window-system glue.
void* OpenGLLibrarySymbol(const char* name);
void* OpenGLProcAddress(const char* name);

// The table filled by LoadOpenGL.
TGLEntryPoints& RealGLEntryPoints();
// The table gl:: and glu:: call through (the real one unless a test installed another).
TGLEntryPoints& ActiveGLEntryPoints();
// Installs `table` and returns the one it replaces.
TGLEntryPoints* SetActiveGLEntryPoints(TGLEntryPoints* table);

namespace gl_detail {
extern TGLEntryPoints* active;
}

namespace gl {
// Whether an entry point is present in the active table: gl::Has(&TGLEntryPoints::glMultiTexCoord2fARB).
template <typename F> bool Has(F TGLEntryPoints::*entry) {
    return gl_detail::active->*entry != nullptr;
}
} // namespace gl

// clang-format off
#define TABLETS_GL_CALL_GL11(ret, name, params, args) \
    namespace gl { inline ret name params { return gl_detail::active->gl##name args; } \
                   inline bool Has##name() { return gl_detail::active->gl##name != nullptr; } }
#define TABLETS_GL_CALL_GLLATER(ret, name, params, args) TABLETS_GL_CALL_GL11(ret, name, params, args)
#define TABLETS_GL_CALL_GLU(ret, name, params, args) \
    namespace glu { inline ret name params { return gl_detail::active->glu##name args; } \
                    inline bool Has##name() { return gl_detail::active->glu##name != nullptr; } }
#define TABLETS_GL_CALL(kind, ret, name, params, args, fmt) TABLETS_GL_CALL_##kind(ret, name, params, args)
TABLETS_GL_ENTRY_POINTS(TABLETS_GL_CALL)
#undef TABLETS_GL_CALL
// clang-format on
