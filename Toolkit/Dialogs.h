// The modal message box.
#pragma once

#include <string>

// Shows `text` in a modal box titled with the application's title, with one OK button; returns when it is
// dismissed (Return, Escape, Space, the OK button or the window's close). The loop keeps serving posted
// work meanwhile. Under the null backend the text is recorded and the call returns at once.
void ShowMessage(const std::string& text);
