#include "pdf/writer/ascii_case.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace pagora::detail {
namespace {

// Only the 26 letters fold: the bytes next to them in ASCII and every byte of a code page's upper
// half (Latin-1 letters among them) stay as written, whatever locale the host has set.
TEST(AsciiCase, FoldsTheAsciiLettersOnly) {
    struct Case {
        std::string text, upper, lower;
    };
    const Case cases[] = {
        {"Arial,Bold", "ARIAL,BOLD", "arial,bold"},
        {"@[`{", "@[`{", "@[`{"},
        {"az AZ 09", "AZ AZ 09", "az az 09"},
        {"\xE9t\xC9", "\xE9T\xC9", "\xE9t\xC9"},
        {std::string("a\0b", 3), std::string("A\0B", 3), std::string("a\0b", 3)},
        {"", "", ""},
    };
    for (const char* locale : {"C", "C.UTF-8", "en_US.ISO-8859-1", "de_DE.ISO-8859-1"}) {
        if (std::setlocale(LC_ALL, locale) == nullptr) continue;
        for (const Case& c : cases) {
            EXPECT_EQ(UpperAscii(c.text), c.upper) << locale << " " << c.text;
            EXPECT_EQ(LowerAscii(c.text), c.lower) << locale << " " << c.text;
        }
    }
    std::setlocale(LC_ALL, "C");
}

TEST(AsciiCase, ComparesWithoutTheCaseOfAsciiLetters) {
    EXPECT_TRUE(EqualIgnoringAsciiCase("Layer One", "LAYER one"));
    EXPECT_TRUE(EqualIgnoringAsciiCase("", ""));
    EXPECT_FALSE(EqualIgnoringAsciiCase("Layer", "Layers"));
    EXPECT_FALSE(EqualIgnoringAsciiCase("\xE9", "\xC9"));
    EXPECT_FALSE(EqualIgnoringAsciiCase("@", "`"));
    EXPECT_FALSE(EqualIgnoringAsciiCase("[", "{"));
}

} // namespace
} // namespace pagora::detail
