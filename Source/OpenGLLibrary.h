// The system's OpenGL and GLU libraries, opened by name at run time: the part of loading the entry-point
// table that differs between systems (Source/Posix/: libGL.so.1, libGLU.so.1 and glXGetProcAddressARB;
// Source/Win32/: opengl32.dll, glu32.dll and wglGetProcAddress). Only OpenGLEntryPoints.cpp uses it.
#pragma once

namespace opengl_library {

// Opens both libraries; true when both are there. Called once.
bool Open();
// A symbol exported by the OpenGL library or by the GLU library; nullptr when not opened or absent.
void* GLSymbol(const char* name);
void* GLUSymbol(const char* name);
// An entry point beyond OpenGL 1.1, asked of the driver by name; nullptr when absent. On Windows the answer
// belongs to the current context's driver (nothing without a current context).
void* ProcAddress(const char* name);

} // namespace opengl_library
