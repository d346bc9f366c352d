// The push button.
#include "Toolkit/StdCtrls.h"

#include "Toolkit/Forms.h"

namespace {
// The focus frame lies this far inside the button's edge: just inside the bevel, with a pixel between.
constexpr int focusInset = 3;
} // namespace

TButton::TButton(TComponent* owner) : TWinControl(owner) {
    StoreBounds(0, 0, 75, 25);
    SetColor(clBtnFace);
    SetTabStop(true);
}

void TButton::SetDown(bool down) {
    if (down == down_) return;
    down_ = down;
    Invalidate();
}

void TButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (button == mbLeft) {
        tracking_ = true;
        SetDown(true);
    }
    TWinControl::MouseDown(button, shift, x, y);
}

void TButton::MouseMove(TShiftState shift, int x, int y) {
    if (tracking_) SetDown(ClientRect().Contains({x, y}));
    TWinControl::MouseMove(shift, x, y);
}

void TButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    if (button == mbLeft) {
        tracking_ = false;
        SetDown(false);
    }
    TWinControl::MouseUp(button, shift, x, y);
}

void TButton::KeyDown(unsigned& key, TShiftState shift) {
    TWinControl::KeyDown(key, shift);
    if (key != vkSpace && key != vkReturn) return;
    // A repeat of the held key changes nothing.
    if (keyHeld_ == 0) {
        keyHeld_ = key;
        SetDown(true);
    }
    key = 0;
}

void TButton::KeyUp(unsigned& key, TShiftState shift) {
    TWinControl::KeyUp(key, shift);
    // Only a release whose press came here clicks: the release of a key pressed elsewhere (the one that
    // closed a message box just before this window appeared) does nothing.
    if (key == 0 || key != keyHeld_) return;
    keyHeld_ = 0;
    key = 0;
    SetDown(tracking_);
    Click();
}

void TButton::DoExit() {
    keyHeld_ = 0;
    SetDown(tracking_);
    TWinControl::DoExit();
}

void TButton::Click() {
    TWinControl::Click();
    if (modalResult_ != 0)
        if (auto* form = dynamic_cast<TForm*>(GetParentForm(this)); form != nullptr)
            form->SetModalResult(modalResult_);
}

void TButton::Paint() {
    TWindowCanvas& canvas = Canvas();
    const TRect r = ClientRect();
    if (r.Width() < 2 || r.Height() < 2) return;
    const int right = r.Right - 1, bottom = r.Bottom - 1;
    // A dark outline, then a raised (or, while held, sunken) bevel inside it.
    canvas.FrameRect(r, cl3DDkShadow);
    const TColor topLeft = down_ ? clBtnShadow : clBtnHighlight;
    const TColor bottomRight = down_ ? clBtnHighlight : clBtnShadow;
    canvas.Line(1, 1, right - 1, 1, topLeft);
    canvas.Line(1, 1, 1, bottom - 1, topLeft);
    canvas.Line(1, bottom - 1, right - 1, bottom - 1, bottomRight);
    canvas.Line(right - 1, 1, right - 1, bottom - 1, bottomRight);
    TFont font = Font();
    if (!Enabled()) font.SetColor(clGrayText);
    const int shift = down_ ? 1 : 0;
    canvas.DrawText(TRect{2 + shift, 2 + shift, right - 1 + shift, bottom - 1 + shift}, Caption(), font,
                    taCenter);
    // What Return and Space will press: the button that holds the keyboard focus shows a dotted frame
    // inside its bevel.
    if (Focused() && r.Width() > 2 * focusInset && r.Height() > 2 * focusInset)
        canvas.DrawFocusRect(TRect{focusInset, focusInset, r.Right - focusInset, r.Bottom - focusInset},
                             clBtnText);
}
