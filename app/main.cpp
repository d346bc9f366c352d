// Entry point of the showcase: engine start-up, the application object, the main form, the loop.
#include <cstdio>

#include "Source/EngineStartup.h"
#include "Toolkit/Forms.h"
#include "app/MainForm.h"

int main() {
    EngineStartup();
    TApplication application;
    try {
        application.Initialize();
        TForm1* form1 = nullptr;
        application.CreateForm(form1);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tablets: %s\n", e.what());
        return 1;
    }
    application.Run();
    return 0;
}
