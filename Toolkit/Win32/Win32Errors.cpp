#include "Toolkit/Win32/Win32Errors.h"

#include "Toolkit/Win32/Win32Api.h"

#include <cstdio>

std::string SystemErrorText(unsigned long code) {
    char text[512];
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                                  0, text, sizeof text, nullptr);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' || text[length - 1] == ' '))
        --length;
    if (length == 0) return "system error " + std::to_string(code);
    return std::string(text, length);
}

std::string LastErrorText() {
    return SystemErrorText(GetLastError());
}
