// Lines for whoever started the program, on Windows. A desktop program gets standard streams only when its
// starter gives it some (a redirection, a pipe, Wine started from a shell); started from a console window
// it has none, and the lines go to that console, the parent's, which the program attaches to for the
// while. Started from the desktop it has no console to attach to either: ShowConsoleText then shows a
// message box.
#include "Toolkit/ConsoleText.h"

#include "Toolkit/Win32/Win32Api.h"
#include "Toolkit/Win32/Win32Text.h"

#include <cstdio>

namespace {

// A handle the program can write to: a file, a pipe or a console.
bool Usable(HANDLE handle) {
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

// Line breaks as Windows writes them in text: CR LF.
std::string WindowsLines(const std::string& text) {
    std::string lines;
    for (const char c : text) {
        if (c == '\n' && (lines.empty() || lines.back() != '\r')) lines += '\r';
        lines += c;
    }
    return lines;
}

// A console takes its text in UTF-16, whatever its code page.
bool WriteToConsole(HANDLE console, const std::string& text) {
    const std::wstring wide = WideText(WindowsLines(text));
    DWORD written = 0;
    return WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) != 0;
}

} // namespace

bool WriteConsoleText(TConsoleStream stream, const std::string& text) {
    const HANDLE own = GetStdHandle(stream == csOutput ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    if (Usable(own)) {
        DWORD mode = 0;
        if (GetConsoleMode(own, &mode)) return WriteToConsole(own, text);
        // A file or a pipe: UTF-8, after whatever the C library holds for it.
        std::FILE* file = stream == csOutput ? stdout : stderr;
        std::fflush(file);
        const std::string lines = WindowsLines(text);
        DWORD written = 0;
        return WriteFile(own, lines.data(), static_cast<DWORD>(lines.size()), &written, nullptr) != 0;
    }
    // The parent's console, attached only while the text is written: a program attached to a console
    // would be ended by a Ctrl+C typed there.
    const bool attached = AttachConsole(ATTACH_PARENT_PROCESS) != 0;
    // Refused as well when the program is attached to a console already (the system may have given it the
    // parent's): that one is written to all the same.
    if (!attached && GetLastError() != ERROR_ACCESS_DENIED) return false;
    const HANDLE console =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, 0, nullptr);
    bool written = false;
    if (console != INVALID_HANDLE_VALUE) {
        written = WriteToConsole(console, text);
        CloseHandle(console);
    }
    if (attached) FreeConsole();
    return written;
}

void ShowConsoleText(TConsoleStream stream, const std::string& text) {
    if (WriteConsoleText(stream, text)) return;
    std::string shown = text;
    while (!shown.empty() && shown.back() == '\n')
        shown.pop_back();
    MessageBoxW(nullptr, WideText(shown).c_str(), L"Tablets",
                MB_OK | (stream == csError ? MB_ICONERROR : MB_ICONINFORMATION) | MB_SETFOREGROUND);
}

const char* ConsolePlatformName() {
    return "Windows";
}
