// The system's text for an error code, for EOSError and the backend's own exceptions.
#pragma once

#include <string>

// The text of `code` (a GetLastError value), without the trailing line break.
std::string SystemErrorText(unsigned long code);
// The text of the calling thread's last error.
std::string LastErrorText();
