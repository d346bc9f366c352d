// The OpenGL and GLU libraries on POSIX systems (Linux): libGL.so.1 and libGLU.so.1 through the dynamic
// loader; later entry points through glXGetProcAddressARB, which answers without a current context.
#include "Source/OpenGLLibrary.h"

#include <dlfcn.h>

namespace {

void* libGL = nullptr;
void* libGLU = nullptr;

using TGetProcAddress = void (*(*)(const unsigned char*))();
TGetProcAddress getProcAddress = nullptr;

} // namespace

namespace opengl_library {

bool Open() {
    libGL = dlopen("libGL.so.1", RTLD_NOW | RTLD_GLOBAL);
    if (libGL) libGLU = dlopen("libGLU.so.1", RTLD_NOW | RTLD_GLOBAL);
    if (libGL) getProcAddress = reinterpret_cast<TGetProcAddress>(dlsym(libGL, "glXGetProcAddressARB"));
    return libGL != nullptr && libGLU != nullptr;
}

void* GLSymbol(const char* name) {
    return libGL ? dlsym(libGL, name) : nullptr;
}

void* GLUSymbol(const char* name) {
    return libGLU ? dlsym(libGLU, name) : nullptr;
}

void* ProcAddress(const char* name) {
    if (!getProcAddress) return nullptr;
    return reinterpret_cast<void*>(getProcAddress(reinterpret_cast<const unsigned char*>(name)));
}

} // namespace opengl_library
