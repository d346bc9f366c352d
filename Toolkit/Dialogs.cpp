// The message box: a small fixed-size dialog form with the text and one OK button, run modally.
#include "Toolkit/Dialogs.h"

#include "Toolkit/Forms.h"
#include "Toolkit/StdCtrls.h"

#include <algorithm>
#include <sstream>
#include <vector>

namespace {

// Reads the text line by line with std::getline, so a trailing newline adds no empty line at the
// end. Empty text still gives one empty line, so the box keeps the height of one line and never
// divides by zero lines.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    if (lines.empty()) lines.emplace_back();
    return lines;
}

class TMessageForm : public TForm {
    TABLETS_CLASS(TMessageForm)
public:
    TMessageForm(const std::string& text) : TForm(nullptr), lines_(SplitLines(text)) {
        SetBorderStyle(bsDialog);
        SetPosition(poScreenCenter);
        SetCaption(Application != nullptr ? Application->Title() : "Tablets");
        Font().SetHeight(-13);
        TWindowSystem& ws = MessageLoop().WindowSystem();
        int textWidth = 0;
        // The height of "Mg" serves as the line height for every line. The floor of 1 keeps the
        // text block from having zero height when the backend reports no extent.
        lineHeight_ = std::max(ws.TextExtent(Font(), "Mg").cy, 1);
        for (const auto& line : lines_)
            textWidth = std::max(textWidth, ws.TextExtent(Font(), line).cx);
        const int textHeight = lineHeight_ * static_cast<int>(lines_.size());
        // The width is the widest line plus a margin on each side, but never less than 240. For
        // example, a widest line of 100 gives 136, which is raised to 240.
        const int width = std::max(textWidth + 2 * margin, 240);
        // The height is a margin above the text, the text, a margin above the button, the button,
        // and a margin below it. Two lines of 16 give 18 + 32 + 18 + 25 + 18 = 111.
        const int height = margin + textHeight + margin + buttonHeight + margin;
        SetBounds(0, 0, width, height);

        ok_ = new TButton(this);
        ok_->SetName("OK");
        ok_->SetCaption("OK");
        ok_->SetModalResult(mrOk);
        // The button is centred across the width and sits one margin above the bottom. At width
        // 240 and height 111 it goes at left (240 - 75) / 2 = 82 and top 111 - 18 - 25 = 68.
        ok_->SetBounds((width - buttonWidth) / 2, height - margin - buttonHeight, buttonWidth, buttonHeight);
        ok_->SetParent(this);
    }
    // The window tree is destroyed here, while this form's members and its button are still whole.
    ~TMessageForm() override { DestroyHandle(); }

    // The form sees keys before its button: Return or Space dismiss the box as they go down.
    void KeyDown(unsigned& key, TShiftState shift) override {
        // The base runs first. A key cleared to 0 here never reaches the focused button, because
        // the form's dispatch stops on a zero key.
        TForm::KeyDown(key, shift);
        if (key == vkReturn || key == vkSpace) SetModalResult(mrOk);
        if (key == vkEscape) SetModalResult(mrCancel);
        if (key == vkReturn || key == vkSpace || key == vkEscape) key = 0;
    }

protected:
    void Paint() override {
        TWindowCanvas& canvas = Canvas();
        int top = margin;
        for (const auto& line : lines_) {
            // A single line is centred between the margins, while several lines are left-justified
            // so they stay aligned with one another.
            canvas.DrawText(TRect{margin, top, ClientWidth() - margin, top + lineHeight_}, line, Font(),
                            lines_.size() == 1 ? taCenter : taLeftJustify);
            top += lineHeight_;
        }
    }

private:
    static constexpr int margin = 18;
    static constexpr int buttonWidth = 75;
    static constexpr int buttonHeight = 25;
    std::vector<std::string> lines_;
    int lineHeight_ = 16;
    TButton* ok_ = nullptr;
};

} // namespace

void TWindowSystem::MessageBox(const std::string& text) {
    // The form lives on the stack. ShowModal returns once the box is dismissed, and the destructor
    // then takes its window down.
    TMessageForm form(text);
    form.ShowModal();
}

void ShowMessage(const std::string& text) {
    MessageLoop().WindowSystem().MessageBox(text);
}
