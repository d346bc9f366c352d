/*
 * Converts text between UTF-8 and UTF-16 with the system's converters, each in two calls: the
 * first measures the result, the second writes it into a string of exactly that size.
 */
#include "Toolkit/Win32/Win32Text.h"

#include "Toolkit/Win32/Win32Api.h"

std::wstring WideText(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
    return wide;
}

std::string Utf8Text(const wchar_t* wide, int length) {
    // A negative length means `wide` ends with a null, which is neither counted nor converted.
    if (length < 0) length = static_cast<int>(std::wcslen(wide));
    // Handled before the calls, which fail on an empty input and would return 0 anyway.
    if (length == 0) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide, length, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, length, utf8.data(), size, nullptr, nullptr);
    return utf8;
}
