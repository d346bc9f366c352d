// The system's error texts as the toolkit and the WGL context put them into messages: the system's own
// words in UTF-8, without the closing period and line break. The suite runs once more in a Russian
// environment, where the 8-bit texts of the system are not UTF-8.
#include <gtest/gtest.h>

#include "Toolkit/Win32/Win32Api.h"
#include "Toolkit/Win32/Win32Errors.h"
#include "Toolkit/Win32/Win32Text.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

// What the system says for `code` through its wide function, converted to UTF-8 as it stands.
std::string SystemsOwnText(DWORD code) {
    wchar_t text[1024];
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                        code, 0, text, sizeof text / sizeof text[0], nullptr);
    return Utf8Text(text, static_cast<int>(length));
}

TEST(Win32ErrorsTest, TheSystemsWordsInUtf8WithoutTheClosingPeriodOrLineBreak) {
    for (const DWORD code : {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_INVALID_HANDLE,
                             ERROR_NOT_ENOUGH_MEMORY, ERROR_INVALID_PARAMETER}) {
        SCOPED_TRACE(code);
        const std::string own = SystemsOwnText(code);
        ASSERT_FALSE(own.empty());
        const std::string text = SystemErrorText(code);
        ASSERT_FALSE(text.empty());
        // The same words, and what is cut off is only the closing period and white space.
        ASSERT_EQ(own.compare(0, text.size(), text), 0) << "\"" << text << "\" against \"" << own << "\"";
        const std::string cut = own.substr(text.size());
        EXPECT_TRUE(std::all_of(cut.begin(), cut.end(),
                                [](char c) { return c == '.' || c == ' ' || c == '\r' || c == '\n'; }))
            << "\"" << cut << "\"";
        EXPECT_NE(text.back(), '.');
        EXPECT_NE(text.back(), ' ');
    }
}

TEST(Win32ErrorsTest, TheUsersLanguageComesThroughInUtf8) {
    // The suite's Russian run (tests/CMakeLists.txt) names the language it set up; elsewhere the texts
    // are whatever language the system speaks, which the test above covers.
    const char* expected = std::getenv("TABLETS_EXPECTED_UI_LANGUAGE");
    if (expected == nullptr || std::string(expected) != "ru") return;
    ASSERT_EQ(PRIMARYLANGID(GetUserDefaultUILanguage()), LANG_RUSSIAN);
    const std::string text = SystemErrorText(ERROR_FILE_NOT_FOUND);
    // Cyrillic letters in UTF-8 lead with 0xD0 or 0xD1; in the system's Russian code page they do not.
    EXPECT_TRUE(std::any_of(text.begin(), text.end(), [](char c) {
        return static_cast<unsigned char>(c) == 0xD0 || static_cast<unsigned char>(c) == 0xD1;
    })) << text;
}

TEST(Win32ErrorsTest, ACodeWithoutTextIsNamedByItsNumber) {
    // Codes with bit 29 set are the applications' own: the system has no text for them.
    EXPECT_EQ(SystemErrorText(0x20001234UL), "System error code 536875572");
}

} // namespace
