// windows.h for the Windows files (Toolkit/Win32/, the engine's Win32/ and WGL/ folders), the one way to it
// in the tree: the cores stay free of it. A few of its macros share their names with the toolkit's own
// functions and constants (TWindowSystem::CreateWindow, GetRValue, ANSI_CHARSET, ...): they are undefined
// here, so a file may include this before or after the toolkit's headers, and the Win32 files call the
// wide-character functions by their full names. The toolkit's constants have the system's values.
#pragma once

#include <windows.h>

#undef CreateWindow
#undef MessageBox
#undef DrawText
#undef GetObject
#undef SetWindowText
#undef GetClassName
#undef PostMessage
#undef SendMessage
#undef GetRValue
#undef GetGValue
#undef GetBValue
#undef ANSI_CHARSET
#undef DEFAULT_CHARSET
