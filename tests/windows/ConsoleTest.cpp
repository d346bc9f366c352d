// Where the Windows program's answers to --help and --version, and its failures at start-up, go: a desktop
// program started from a console window has no standard streams of its own, so they go to that console;
// started with none at all (from the desktop) they come in a message box; started with its output in a
// pipe (a shell, a script) they go into the pipe. The program itself is started, as a user would.
#include <gtest/gtest.h>

#include "Toolkit/ScopeGuard.h"
#include "Toolkit/Win32/Win32Api.h"

#include <chrono>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

// The program as built; under Wine a path of the build machine's file system, on its drive Z:.
std::wstring ProgramPath() {
    std::string path = TABLETS_PROGRAM;
    if (!path.empty() && path[0] == '/') path = "Z:" + path;
    return std::wstring(path.begin(), path.end());
}

struct TStarted {
    PROCESS_INFORMATION process{};
    bool ok = false;
    ~TStarted() {
        if (!ok) return;
        if (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(process.hProcess, 99);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    // The exit code, or -1 when the program has not ended within `limit`.
    long ExitCode(std::chrono::milliseconds limit) {
        if (WaitForSingleObject(process.hProcess, static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0)
            return -1;
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        return static_cast<long>(code);
    }
};

// Starts the program with `argument` and the given standard output (nullptr: none at all, as a desktop
// program started from a console window or the desktop has).
void Start(TStarted& started, const std::wstring& argument, HANDLE output = nullptr) {
    std::wstring command = L"tablets.exe " + argument;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = output;
    startup.hStdError = output;
    started.ok = CreateProcessW(ProgramPath().c_str(), command.data(), nullptr, nullptr, output != nullptr, 0,
                                nullptr, nullptr, &startup, &started.process) != 0;
    ASSERT_TRUE(started.ok) << "cannot start the program, error " << GetLastError();
}

// What the calling process's console shows, its rows joined by a space and every run of spaces made one
// (a line the console wrapped reads as one).
std::wstring ConsoleText() {
    const HANDLE console =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE) return L"";
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(console, &info);
    std::wstring text;
    for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
        std::wstring line(static_cast<std::size_t>(info.dwSize.X), L' ');
        DWORD read = 0;
        ReadConsoleOutputCharacterW(console, line.data(), static_cast<DWORD>(line.size()), COORD{0, y},
                                    &read);
        line.resize(read);
        for (const wchar_t c : line + L" ")
            if (c != L' ' || (!text.empty() && text.back() != L' ')) text += c;
    }
    CloseHandle(console);
    return text;
}

// The message box the process `id` shows, waited for up to twenty seconds (Wine on a busy machine is slow to
// show one); nullptr when none comes.
HWND MessageBoxOf(DWORD id) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
        for (HWND box = FindWindowExW(nullptr, nullptr, L"#32770", nullptr); box != nullptr;
             box = FindWindowExW(nullptr, box, L"#32770", nullptr)) {
            DWORD owner = 0;
            GetWindowThreadProcessId(box, &owner);
            if (owner == id && IsWindowVisible(box)) return box;
        }
        std::this_thread::sleep_for(50ms);
    }
    return nullptr;
}

std::wstring Wide(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

const std::string Version = std::string("tablets ") + TABLETS_VERSION;

class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display for the message box ($DISPLAY)";
    }
};

TEST_F(ConsoleTest, StartedFromAConsoleWithoutStreamsTheAnswersGoToThatConsole) {
    const struct {
        const wchar_t* argument;
        std::string shown;
    } cases[] = {
        {L"--version", Version},
        // The help names the system it runs on.
        {L"--help", "an interactive 3D showcase on Windows with OpenGL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.shown);
        // A console of this process's own, empty, for the program to find as its parent's.
        FreeConsole();
        ASSERT_TRUE(AllocConsole());
        TStarted started;
        Start(started, c.argument);
        const long code = started.ExitCode(30s);
        if (code == -1) {
            if (HWND box = MessageBoxOf(started.process.dwProcessId)) {
                PostMessageW(box, WM_COMMAND, IDOK, 0);
                ADD_FAILURE() << "a message box instead of the console";
            }
        }
        EXPECT_EQ(code, 0);
        const std::wstring shown = ConsoleText();
        EXPECT_NE(shown.find(Wide(c.shown)), std::wstring::npos)
            << "the console shows: " << std::string(shown.begin(), shown.end());
        EXPECT_EQ(shown.find(L"X11"), std::wstring::npos);
    }
    FreeConsole();
}

TEST_F(ConsoleTest, AFailureAtStartUpIsToldInTheConsoleItWasStartedFrom) {
    // Wine can be told to refuse the system's OpenGL library to one program (by its name, in the prefix's
    // registry, taken back at the end): the scene cannot be drawn, which the program says on its error
    // stream and in a message box, and it goes on with only "exit".
    if (GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") == nullptr)
        GTEST_SKIP() << "only Wine can take OpenGL away from one program";
    const wchar_t* appDefaults = L"Software\\Wine\\AppDefaults\\tablets.exe";
    const wchar_t refused[] = L"disabled";
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, (std::wstring(appDefaults) + L"\\DllOverrides").c_str(),
                              L"opengl32", REG_SZ, refused, sizeof refused),
              ERROR_SUCCESS);
    const TFinally takeBack([&] { RegDeleteTreeW(HKEY_CURRENT_USER, appDefaults); });
    FreeConsole();
    ASSERT_TRUE(AllocConsole());
    TStarted started;
    Start(started, L"");
    const std::wstring expected = L"tablets: OpenGL cannot be used";
    std::wstring shown;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while ((shown = ConsoleText()).find(expected) == std::wstring::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(100ms);
    EXPECT_NE(shown.find(expected), std::wstring::npos)
        << "the console shows: " << std::string(shown.begin(), shown.end());
    // The program waits on its message boxes; it is ended here (TStarted).
    FreeConsole();
}

TEST_F(ConsoleTest, StartedWithoutAnyConsoleTheAnswerComesInAMessageBox) {
    FreeConsole();
    TStarted started;
    Start(started, L"--version");
    const HWND box = MessageBoxOf(started.process.dwProcessId);
    ASSERT_NE(box, nullptr) << "no message box; the program ended with " << started.ExitCode(0ms);
    wchar_t text[256] = L"";
    GetDlgItemTextW(box, 0xFFFF, text, 256);
    EXPECT_EQ(std::wstring(text), Wide(Version));
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(started.ExitCode(30s), 0);
}

TEST_F(ConsoleTest, StartedWithItsOutputInAPipeTheAnswerGoesIntoThePipe) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, &inherit, 0));
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    TStarted started;
    Start(started, L"--version", writeEnd);
    CloseHandle(writeEnd);
    std::string output;
    char buffer[256];
    DWORD read = 0;
    while (ReadFile(readEnd, buffer, sizeof buffer, &read, nullptr) && read > 0)
        output.append(buffer, read);
    CloseHandle(readEnd);
    EXPECT_EQ(started.ExitCode(30s), 0);
    EXPECT_EQ(output, Version + "\r\n");
}

} // namespace
