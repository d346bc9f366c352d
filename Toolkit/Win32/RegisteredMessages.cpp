// Registered message ids on Windows: the system's table, so a name means the same id to every program of
// the session, as window messages do.
#include "Toolkit/MessageLoop.h"

#include "Toolkit/Win32/Win32Api.h"
#include "Toolkit/Win32/Win32Errors.h"
#include "Toolkit/Win32/Win32Text.h"

std::uint32_t RegisterMessage(const std::string& name) {
    const UINT id = RegisterWindowMessageW(WideText(name).c_str());
    if (id == 0) throw EOSError(LastErrorText());
    return id;
}
