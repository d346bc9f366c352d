// Compile-time checks only, nothing to link: every pointer of the OpenGL and GLU entry-point table, and
// each WGL pointer type the engine declares by hand, has exactly the type of the system header's prototype
// of the function it stands for (GL/gl.h, GL/glext.h, GL/glu.h, GL/wglext.h). On 32-bit Windows the calling
// convention is part of that type (APIENTRY is stdcall there): a table entry without it would pass every
// 64-bit build and test, and a 32-bit program calling through it would leave the stack unbalanced after every
// call. A mismatch fails the build instead.
#include "Toolkit/Win32/Win32Api.h"

// glext.h declares the later entry points only when asked to.
#define GL_GLEXT_PROTOTYPES 1
#include "Source/OpenGLEntryPoints.h"
#include "Source/Platform/WGL/WGLCoreProfile.h"

#define WGL_WGLEXT_PROTOTYPES 1
#include <GL/wglext.h>

#include <type_traits>

// clang-format off
#define TABLETS_GL_CHECK_PROTOTYPE(kind, ret, name, params, args, fmt)                                     \
    static_assert(std::is_same_v<decltype(TGLEntryPoints::TABLETS_GL_NAME(kind, name)),                     \
                                 decltype(&::TABLETS_GL_NAME(kind, name))>,                                \
                  TABLETS_GL_STR(TABLETS_GL_NAME(kind, name)) ": the table's type is not the system header's");
TABLETS_GL_ENTRY_POINTS(TABLETS_GL_CHECK_PROTOTYPE)
#undef TABLETS_GL_CHECK_PROTOTYPE
// clang-format on

static_assert(std::is_same_v<TWGLCreateContextAttribsARB, decltype(&::wglCreateContextAttribsARB)>,
              "wglCreateContextAttribsARB: the hand-declared type is not the system header's");
static_assert(std::is_same_v<TWGLCreateContextAttribsARB, PFNWGLCREATECONTEXTATTRIBSARBPROC>,
              "wglCreateContextAttribsARB: the hand-declared type is not the header's pointer type");
