// The main form's start-up over the headless toolkit: the content is loaded and the form created while its
// window is hidden, then the start message comes with the button already moved and the sphere already
// turning, and only after it the window shows.
#include "Source/EngineStartup.h"
#include "app/MainForm.h"
#include "tests/Toolkit/NullToolkit.h"

#include <chrono>

namespace {

class MainFormStartUp : public NullToolkitTest {
protected:
    void SetUp() override {
        NullToolkitTest::SetUp();
        EngineStartup();
    }
    // Serves the loop until `condition` holds; false when five seconds pass first.
    bool PumpUntil(const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            app->Loop().HandleMessage(20);
        }
        return true;
    }
};

TEST_F(MainFormStartUp, CreatedHiddenThenMessageThenWindow) {
    TForm1* form = nullptr;
    app->CreateForm(form);
    // FormCreate ran on the whole content: every field is bound, the viewer fills the form and the form is
    // to show maximized; the window is not shown and the button still stands where it was stored.
    for (int n = 1; n <= TForm1::TabletCount; ++n)
        ASSERT_NE(nullptr, form->Tablet(n)) << n;
    EXPECT_EQ(alClient, form->GLSceneViewer1->Align());
    EXPECT_EQ(wsMaximized, form->WindowState());
    EXPECT_FALSE(ws->Viewable(form->Handle()));
    EXPECT_EQ(472, form->Button1->Left());
    EXPECT_EQ(8, form->Button1->Top());
    EXPECT_TRUE(form->AsyncTimer2->Enabled());
    EXPECT_FALSE(form->AsyncTimer1->Enabled());
    EXPECT_FALSE(form->GLCadencer1->Enabled());

    int messages = 0;
    ws->OnMessageBox = [&](const std::string& text) {
        ++messages;
        EXPECT_EQ(StartMessage, text);
        EXPECT_FALSE(ws->Viewable(form->Handle()));
        EXPECT_EQ(100, form->Button1->Left());
        EXPECT_EQ(50, form->Button1->Top());
        // The sphere timer's ticks are served while the message is up.
        const float angle = form->GLSphere1->TurnAngle();
        EXPECT_TRUE(PumpUntil([&] { return form->GLSphere1->TurnAngle() <= angle - 2; }));
    };
    form->Show();
    EXPECT_EQ(1, messages);
    EXPECT_TRUE(ws->Viewable(form->Handle()));
}

} // namespace
