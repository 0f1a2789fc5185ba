#include "app/core/lists/text_columns.h"

#include "tests/support/temp_dir.h"
#include "tests/support/test_labels.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace kerbolt::lists;

// Each byte that starts no well-formed sequence is one character, kept by a slice and written
// as "?" in a column, so that a column is as wide as it says and a line stays UTF-8.
KERBOLT_TEST_LABEL(oracle, "TextColumns.MalformedBytesTakeOnePlaceEach");
TEST(TextColumns, MalformedBytesTakeOnePlaceEach) {
    struct Case {
        const char* what;
        std::string text;
        std::size_t characters;
        std::string column; // FitColumn(text, 6)
    };
    const Case cases[] = {
        {"well formed", "G\xC3\xA9r\xE2\x82\xAC", 4, "G\xC3\xA9r\xE2\x82\xAC  "},
        {"stray continuation byte", "a\x80z", 3, "a?z   "},
        {"cut sequence at the end", "ab\xE2\x82", 4, "ab??  "},
        {"cut sequence before ASCII", "\xE2\x82x", 3, "??x   "},
        {"overlong slash", "\xC0\xAF", 2, "??    "},
        {"overlong three bytes", "\xE0\x80\x80", 3, "???   "},
        {"surrogate", "\xED\xA0\x80", 3, "???   "},
        {"lead byte F5", "\xF5\x80\x80\x80", 4, "????  "},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", 4, "????  "},
        {"Latin-1 byte", "caf\xE9", 4, "caf?  "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CharCount(c.text), c.characters) << c.what;
        EXPECT_EQ(CharSlice(c.text, 0, c.characters), c.text) << c.what;
        const std::string column = FitColumn(c.text, 6);
        EXPECT_EQ(column, c.column) << c.what;
        EXPECT_EQ(CharCount(column), 6u) << c.what;
        EXPECT_TRUE(testing_support::IconvReadsUtf8(column)) << c.what;
    }
    // A sequence cut by a column's width does not join the next column's bytes into another
    // character: "ab" and the first byte of a euro sign, then the rest of it.
    const std::string line = FitColumn("ab\xE2\x82", 3) + FitColumn("\xAC", 2);
    EXPECT_EQ(line, "ab?? ");
    EXPECT_EQ(CharCount(line), 5u);
    // A slice never splits a well-formed character, whatever stands around it.
    EXPECT_EQ(CharSlice("\x80\xC3\xA9\xFF", 1, 1), "\xC3\xA9");
    EXPECT_EQ(CharSlice("\x80\xC3\xA9\xFF", 2, 5), "\xFF");
}

} // namespace
