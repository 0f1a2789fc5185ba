#include "pdf/fonts/code_pages.h"
#include "pdf/writer/Pagora.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using pagora::Pagora;

TEST(CodePages, WesternRoundTripsAccentsAndEuro) {
    const std::string text = "Indemnité à Zürich: 50 € – «ok»";
    const std::string bytes = Pagora::FromUtf8(text);
    EXPECT_EQ(bytes, "Indemnit\xE9 \xE0 Z\xFCrich: 50 \x80 \x96 \xABok\xBB");
    EXPECT_EQ(Pagora::ToUtf8(bytes), text);
}

TEST(CodePages, UnmappableAndMalformedBecomeQuestionMarks) {
    EXPECT_EQ(Pagora::FromUtf8("\xE2\x88\x9E"), "?"); // infinity sign
    EXPECT_EQ(Pagora::FromUtf8("a\xC3"), "a?");       // cut sequence
    EXPECT_EQ(Pagora::FromUtf8("\xFF"
                               "b"),
              "?b");
}

// Each byte that starts no well-formed UTF-8 sequence becomes one "?" and the bytes after it are
// read again on their own: an overlong form never decodes to the character it imitates.
TEST(CodePages, IllFormedUtf8NeverDecodes) {
    const struct {
        const char* name;
        std::string utf8;
        std::string western;
    } cases[] = {
        {"overlong slash, two bytes",
         "a\xC0\xAF"
         "b",
         "a??b"},
        {"overlong slash, three bytes", "\xE0\x80\xAF", "???"},
        {"overlong slash, four bytes", "\xF0\x80\x80\xAF", "????"},
        {"overlong NUL", "\xC0\x80", "??"},
        {"overlong U+00E9", "\xC1\xA9", "??"},
        {"overlong U+07FF in three bytes", "\xE0\x9F\xBF", "???"},
        {"surrogate U+D800", "\xED\xA0\x80", "???"},
        {"surrogate U+DFFF", "\xED\xBF\xBF", "???"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", "????"},
        {"lead byte F5", "\xF5\x80\x80\x80", "????"},
        {"lead byte FE and FF", "\xFE\xFF", "??"},
        {"stray continuation", "x\x80y\xBF", "x?y?"},
        {"cut two-byte sequence", "a\xC3", "a?"},
        {"cut three-byte sequence", "\xE2\x82", "??"},
        {"cut four-byte sequence", "\xF0\x9F\x98", "???"},
        {"sequence broken by ASCII",
         "\xE2\x82"
         "A",
         "??A"},
        // Well-formed neighbours of the ill-formed ones still decode.
        {"smallest two-byte form", "\xC2\xA0", "\xA0"},
        {"euro", "\xE2\x82\xAC", "\x80"},
        {"last before the surrogates", "\xED\x9F\xBF", "?"},
        {"largest code point", "\xF4\x8F\xBF\xBF", "?"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Pagora::FromUtf8(c.utf8), c.western) << c.name;
        EXPECT_EQ(Pagora::FromUtf8(c.utf8, 204).size(), c.western.size()) << c.name;
    }
}

// Every code point up to U+2FFF, in every charset's code page, becomes the lowest code the page
// maps to it, or "?" where the page has none: the byte a walk through the page's codes finds.
TEST(CodePages, EachCodePointBecomesTheLowestCodeThePageGivesIt) {
    for (const int charset : {0, 161, 162, 186, 204, 238}) {
        const pagora::detail::UnicodeMap& map = pagora::detail::GetCharsetUnicodeMap(charset);
        std::string text;
        std::string expected;
        for (char32_t cp = 0; cp < 0x3000; ++cp) {
            if (cp >= 0xD800 && cp < 0xE000) continue; // not characters
            pagora::detail::AppendUtf8(text, cp);
            char byte = '?';
            for (std::size_t code = 0; code < map.size(); ++code) {
                if (map[code] == cp && (cp != 0 || code == 0)) {
                    byte = static_cast<char>(code);
                    break;
                }
            }
            expected += byte;
        }
        EXPECT_EQ(pagora::detail::EncodeCodePage(text, charset), expected) << charset;
    }
}

} // namespace
