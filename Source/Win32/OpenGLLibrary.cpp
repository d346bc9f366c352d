// The OpenGL and GLU libraries on Windows: opengl32.dll and glu32.dll from the system folder; later entry
// points through wglGetProcAddress, which asks the driver of the current context.
#include "Toolkit/Win32/Win32Api.h"

#include <cstdint>
#include <type_traits>

#include "Source/OpenGLLibrary.h"

namespace {

HMODULE libGL = nullptr;
HMODULE libGLU = nullptr;

using TGetProcAddress = PROC(WINAPI*)(LPCSTR);
// As wingdi.h declares it, calling convention included (stdcall on 32-bit Windows).
static_assert(std::is_same_v<TGetProcAddress, decltype(&wglGetProcAddress)>);
TGetProcAddress getProcAddress = nullptr;

void* Symbol(HMODULE library, const char* name) {
    return library ? reinterpret_cast<void*>(GetProcAddress(library, name)) : nullptr;
}

HMODULE LoadSystemLibrary(const wchar_t* name) {
    // Only the system's own copy: a DLL of that name beside the program or in the working folder is not
    // taken.
    HMODULE library = LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    // A system without that search flag refuses it as an invalid parameter: the ordinary search then.
    if (!library && GetLastError() == ERROR_INVALID_PARAMETER) library = LoadLibraryW(name);
    return library;
}

} // namespace

namespace opengl_library {

bool Open() {
    libGL = LoadSystemLibrary(L"opengl32.dll");
    if (libGL) libGLU = LoadSystemLibrary(L"glu32.dll");
    getProcAddress = reinterpret_cast<TGetProcAddress>(Symbol(libGL, "wglGetProcAddress"));
    return libGL != nullptr && libGLU != nullptr;
}

void* GLSymbol(const char* name) {
    return Symbol(libGL, name);
}

void* GLUSymbol(const char* name) {
    return Symbol(libGLU, name);
}

void* ProcAddress(const char* name) {
    if (!getProcAddress) return nullptr;
    void* address = reinterpret_cast<void*>(getProcAddress(name));
    // Some drivers answer an unknown name with a small number or -1 instead of nothing.
    const auto value = reinterpret_cast<std::intptr_t>(address);
    if (value == -1 || (value >= 0 && value <= 3)) return nullptr;
    return address;
}

} // namespace opengl_library
