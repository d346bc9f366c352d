#include "Toolkit/Win32/Win32Errors.h"

#include "Toolkit/Win32/Win32Api.h"
#include "Toolkit/Win32/Win32Text.h"

std::string SystemErrorText(unsigned long code) {
    // The wide function: the 8-bit one answers in the system's code page, which is not UTF-8 on most
    // non-English systems, and the texts end up in UTF-8 strings.
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text = length > 0 && buffer ? Utf8Text(buffer, static_cast<int>(length)) : std::string();
    if (buffer) LocalFree(buffer);
    while (!text.empty() && (static_cast<unsigned char>(text.back()) <= ' ' || text.back() == '.'))
        text.pop_back();
    if (text.empty()) return "System error code " + std::to_string(code);
    return text;
}

std::string LastErrorText() {
    return SystemErrorText(GetLastError());
}
