// windows.h for the toolkit's Win32 files. Only Toolkit/Win32/ includes it: the cores stay free of it.
// A few of its macros share their names with the toolkit's own functions and constants
// (TWindowSystem::CreateWindow, GetRValue, ANSI_CHARSET, ...): they are undefined here, so a file may include
// this before or after the toolkit's headers, and the Win32 files call the wide-character functions by their
// full names. The toolkit's constants have the system's values.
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
