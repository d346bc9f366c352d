// Lines for whoever started the program, on Linux and in the browser: the standard streams (the page hands
// them to its console, standard error as errors).
#include "Toolkit/ConsoleText.h"

#include <cstdio>

bool WriteConsoleText(TConsoleStream stream, const std::string& text) {
    std::FILE* file = stream == csOutput ? stdout : stderr;
    const bool written = std::fputs(text.c_str(), file) >= 0;
    return std::fflush(file) == 0 && written;
}

void ShowConsoleText(TConsoleStream stream, const std::string& text) {
    WriteConsoleText(stream, text);
}

const char* ConsolePlatformName() {
#ifdef __EMSCRIPTEN__
    return "the web";
#else
    return "X11";
#endif
}
