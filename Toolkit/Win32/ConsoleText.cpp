// Lines for whoever started the program, on Windows. A desktop program gets standard streams only when its
// starter gives it some (a redirection, a pipe, Wine started from a shell); started from a console window
// it has none, and the lines go to that console, the parent's, which the program attaches to. Started from
// the desktop it has no console to attach to either: ShowConsoleText then shows a message box.
#include "Toolkit/ConsoleText.h"

#include "Toolkit/Win32/Win32Api.h"
#include "Toolkit/Win32/Win32Text.h"

#include <cstdio>
#include <mutex>

namespace {

// A handle the program can write to: a file, a pipe or a console.
bool Usable(HANDLE handle) {
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

// The parent's console for output, attached on first use; nullptr when there is none.
HANDLE ParentConsole() {
    static HANDLE console = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        // Refused as well when the program is already attached to one (the system may have given it the
        // parent's): that one is written to all the same.
        AttachConsole(ATTACH_PARENT_PROCESS);
        const HANDLE handle =
            CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_EXISTING, 0, nullptr);
        if (handle != INVALID_HANDLE_VALUE) console = handle;
    });
    return console;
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
    const HANDLE console = ParentConsole();
    return console != nullptr && WriteToConsole(console, text);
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
