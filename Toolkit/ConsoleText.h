// Lines for whoever started the program: the answers to --help and --version, and failures that end or
// cripple it. Posix/ writes them to the standard streams; Win32/ finds where they can be read, since a
// Windows desktop program started from a console has no standard streams of its own.
#pragma once

#include <string>

// Standard output (what was asked for) or standard error (what went wrong).
enum TConsoleStream { csOutput, csError };

// Writes `text` (UTF-8, whole lines) to the program's stream; on Windows, when the program was started
// without one, to the console of the program that started it. False when there is neither.
bool WriteConsoleText(TConsoleStream stream, const std::string& text);

// WriteConsoleText, and where that finds nowhere to write, the text in a message box of the system's (on
// Windows; elsewhere a program always has its streams, though they may lead nowhere).
void ShowConsoleText(TConsoleStream stream, const std::string& text);

// The window system the program runs on, as its help names it ("X11", "Windows").
const char* ConsolePlatformName();
