// Standard controls: the push button.
#pragma once

#include "Toolkit/Controls.h"

// A plain push button: a raised face with a border and a centred caption in its font. OnClick runs when
// the left button is pressed and released over it, or, while it holds the keyboard focus, when Space or
// Return is pressed and released; it looks sunken while held, and a dotted frame inside it shows that it
// holds the keyboard focus.
class TButton : public TWinControl {
    TABLETS_CLASS(TButton)
public:
    explicit TButton(TComponent* owner);

    // The modal result the button gives its form when clicked (mrNone: none).
    int ModalResult() const { return modalResult_; }
    void SetModalResult(int result) { modalResult_ = result; }
    bool Down() const { return down_; }

    void Click() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void KeyDown(unsigned& key, TShiftState shift) override;
    void KeyUp(unsigned& key, TShiftState shift) override;
    void DoExit() override;

protected:
    void Paint() override;

private:
    void SetDown(bool down);
    int modalResult_ = 0;
    bool down_ = false;
    bool tracking_ = false;
    // The key (Space or Return) whose press was seen here and whose release will click; 0 for none.
    unsigned keyHeld_ = 0;
};
