// The WGL entry point that makes a context of a chosen OpenGL version and profile, as the context file
// calls it. Declared here by hand (the system's header declares the function only on request) so that
// the check of hand-declared types against that header (Source/Win32/EntryPointPrototypes.cpp) sees the
// same type the context calls through.
#pragma once

#include "Toolkit/Win32/Win32Api.h"

// wglCreateContextAttribsARB: stdcall on 32-bit Windows, as every WGL function.
using TWGLCreateContextAttribsARB = HGLRC(WINAPI*)(HDC dc, HGLRC shareWith, const int* attributes);
