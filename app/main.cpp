// Entry point of the showcase: the two informational arguments, engine start-up, the application object,
// the main form, the loop.
#include <cstring>
#include <string>

#include "Source/EngineStartup.h"
#include "Toolkit/ConsoleText.h"
#include "Toolkit/Forms.h"
#include "Toolkit/Icons.h"
#include "app/Content.h"
#include "app/MainForm.h"

#ifndef TABLETS_VERSION
#define TABLETS_VERSION "unknown"
#endif

int main(int argc, char** argv) {
    // Answered without a display: a package tool or a user at a terminal asks these (on Windows, where the
    // program may have no console, in a message box). Every other argument is ignored, as the program takes
    // none.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            ShowConsoleText(
                csOutput, std::string("Usage: tablets [--help] [--version]: an interactive 3D showcase on ") +
                              ConsolePlatformName() +
                              " with OpenGL; press a tablet to flip it, \"exit\" to quit.\n");
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            ShowConsoleText(csOutput, std::string("tablets ") + TABLETS_VERSION + "\n");
            return 0;
        }
    }
    EngineStartup();
    TApplication application;
    try {
        application.Initialize();
        if (const auto icon = EmbeddedFile("tablets.ico"))
            application.WindowSystem().SetApplicationIcon(ReadIconImages(*icon));
        TForm1* form1 = nullptr;
        application.CreateForm(form1);
    } catch (const std::exception& e) {
        ShowConsoleText(csError, std::string("tablets: ") + e.what() + "\n");
        return 1;
    }
#if defined(__EMSCRIPTEN__)
    // What escapes the loop ends the program as on the desktop, but a page's console would show only a
    // number for it: its text goes there first, as the desktop's runtime prints it on stderr.
    try {
        application.Run();
    } catch (const std::exception& e) {
        ShowConsoleText(csError, std::string("tablets: ") + e.what() + "\n");
        throw;
    }
#else
    application.Run();
#endif
    return 0;
}
