// The system's text for an error code, for EOSError and the backend's own exceptions.
#pragma once

#include <string>

// The system's text for `code` (a GetLastError value) in UTF-8, in the user's language, as a phrase to
// go inside a longer message: without the closing period and line break. A code the system has no text
// for is named by its number.
std::string SystemErrorText(unsigned long code);
// The text of the calling thread's last error.
std::string LastErrorText();
