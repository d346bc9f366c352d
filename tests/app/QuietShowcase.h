// The main form made ready for tests that compare frames: nothing may change the scene between them.
#pragma once

#include "app/MainForm.h"

// No start message (it would wait for a user), no cadencer and no timers (they turn the sphere and the sky
// between frames). The form is not shown yet.
inline void QuietenShowcase(TForm1& form) {
    form.SetOnShow({});
    form.GLCadencer1->SetEnabled(false);
    form.AsyncTimer1->SetEnabled(false);
    form.AsyncTimer2->SetEnabled(false);
}
