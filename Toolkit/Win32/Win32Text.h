// Text between the toolkit (UTF-8) and the system's wide-character functions (UTF-16).
#pragma once

#include <string>

std::wstring WideText(const std::string& utf8);
std::string Utf8Text(const wchar_t* wide, int length = -1);
