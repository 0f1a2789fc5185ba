#include "pdf/import/scanner.h"

#include "pdf/writer/Pagora.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace pagora::detail;

ScanState At(std::string text, std::int32_t pos = 0) {
    ScanState scan;
    ScanSetSource(scan, std::move(text));
    ScanSetPos(scan, pos);
    return scan;
}

// The character at the cursor, "" at the end.
std::string Cursor(const ScanState& scan) {
    if (scan.pos < 0 || static_cast<std::size_t>(scan.pos) >= scan.source.size()) return {};
    return scan.source.substr(static_cast<std::size_t>(scan.pos), 1);
}

template <typename F> int ErrorOf(F&& f) {
    try {
        f();
    } catch (const pagora::PdfError& error) {
        return error.Number();
    }
    return 0;
}

TEST(ScannerPrimitives, StayInsideTheText) {
    ScanState scan = At("<< /A 1 >>");
    EXPECT_EQ(ScanLength(scan), 10);
    EXPECT_EQ(ScanFind(scan, "/A"), 3);
    EXPECT_EQ(ScanFind(scan, "<<"), 0);
    EXPECT_EQ(ScanFind(scan, "/A", 4), kScanNotFound);
    EXPECT_EQ(ScanFind(scan, ">>", 10), kScanNotFound);
    EXPECT_EQ(ScanFind(scan, ">>", 98), kScanNotFound);
    ScanAdvance(scan, 3);
    EXPECT_EQ(Cursor(scan), "/");
}

TEST(ScannerNumbers, TokensReferencesAndTheirCursor) {
    ScanState scan = At("  12 0 R");
    EXPECT_EQ(ReadNumberToken(scan), 12);
    EXPECT_EQ(Cursor(scan), "0");
    scan = At("/Type");
    EXPECT_EQ(ReadNumberToken(scan), 0);
    EXPECT_EQ(Cursor(scan), "/");
    scan = At("+5");
    EXPECT_EQ(ReadNumberToken(scan), 0); // a plus sign ends a token
    EXPECT_FLOAT_EQ(static_cast<float>(ReadNumberToken(scan = At("-.5 "))), -0.5f);

    scan = At("5 0 R]");
    EXPECT_EQ(ReadReference(scan), 5);
    EXPECT_EQ(Cursor(scan), "]");
    scan = At("612 792]");
    EXPECT_EQ(ReadReference(scan), 0);
    EXPECT_EQ(Cursor(scan), "]");
    scan = At("null]");
    EXPECT_EQ(ReadReference(scan), 0);
    EXPECT_EQ(scan.pos, 0);

    // Whole numbers are exact beyond single precision; fractions round half to even.
    EXPECT_EQ(ToWholeNumber(ReadNumberToken(scan = At("16777217"))), 16777217);
    EXPECT_EQ(ToWholeNumber(ReadNumberToken(scan = At("2147483647"))), 2147483647);
    EXPECT_EQ(ToWholeNumber(ReadNumberToken(scan = At("0.5"))), 0);
    EXPECT_EQ(ToWholeNumber(ReadNumberToken(scan = At("1.5"))), 2);
    EXPECT_EQ(ToWholeNumber(ReadNumberToken(scan = At("-2.5"))), -2);
    EXPECT_EQ(ErrorOf([] { ToWholeNumber(2147483648.0); }), 6);

    for (const char* bad : {"-", ".", "1-2", "--5", "1.2.3", "-."}) {
        scan = At(bad);
        EXPECT_EQ(ErrorOf([&] { ReadNumberToken(scan); }), 13) << bad;
    }
}

TEST(ScannerLists, ReferencesOfListsAndArrays) {
    struct Case {
        const char* text;
        std::vector<std::int32_t> numbers;
    };
    const Case cases[] = {
        {"[3 0 R 8 0 R]", {3, 8}},
        {"7 0 R", {7}},
        {"[]", {}},
        {"  [ 4 0 R\r\n9 0 R ]", {4, 9}},
        {"[3 0 R null 5 0 R]", {3, 5}}, // what is no reference is passed over
        {"[6 0 R 2 0 R", {}},           // no closing bracket: no array
        {"[1 2 3 0 R]", {3}},
        {"/Name", {}},
    };
    for (const Case& c : cases) {
        ScanState scan = At(c.text);
        std::vector<std::int32_t> numbers;
        ReadReferenceList(scan, numbers);
        EXPECT_EQ(numbers, c.numbers) << c.text;
    }
    std::vector<std::int32_t> given = {42};
    ScanState scan = At("[]");
    ReadReferenceList(scan, given);
    EXPECT_EQ(given, std::vector<std::int32_t>{42}) << "an empty list leaves the array alone";
    given = {42, 43, 44};
    scan = At("[5 0 R]");
    ReadReferenceList(scan, given);
    EXPECT_EQ(given, std::vector<std::int32_t>{5}) << "a list found replaces what it held";
}

struct ValueCase {
    const char* text;
    const char* value;
    const char* cursor; // the character at the cursor afterwards, "" at the end
};

class ScannerValues : public ::testing::TestWithParam<ValueCase> {};

TEST_P(ScannerValues, ValueAndCursor) {
    const ValueCase& c = GetParam();
    ScanState scan = At(c.text);
    EXPECT_EQ(ParseValue(scan), c.value) << c.text;
    EXPECT_EQ(Cursor(scan), c.cursor) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ScannerValues,
    ::testing::Values(
        ValueCase{"/Type /Page", "/Type", " "}, ValueCase{"/Type/Page", "/Type", "/"},
        // A name ends at white space or any delimiter, "]", "{", "%" and TAB included.
        ValueCase{"/Text]", "/Text", "]"}, ValueCase{"/Tail", "/Tail", ""},
        ValueCase{"/A{x}", "/A", "{"}, ValueCase{"/A%c", "/A", "%"}, ValueCase{"/A\tB", "/A", "\t"},
        // Form feed is white space between the parts of a reference and before a value.
        ValueCase{"12\f0\fR", "12 0 R", ""}, ValueCase{"\f/A", "/A", ""},
        ValueCase{"[0 0 612 792] /X", "[0 0 612 792]", " "},
        ValueCase{"[[1 2]\r\n  [3]]x", "[[1 2] [3]]", "x"},
        ValueCase{"<< /A << /B 1 >> >> /C", "<< /A << /B 1 >> >>", " "},
        ValueCase{"<</A(>>)/B<3E3E>>>!", "<</A(>>)/B<3E3E>>>", "!"},
        ValueCase{"[(a]b) 1]?", "[(a]b) 1]", "?"}, ValueCase{"(A\\(b\\)\\\\c)", "A(b)\\c", ""},
        ValueCase{"(Tab\\there)", "Tabhere", ""},
        ValueCase{"(Report (draft)) x", "Report (draft)", " "},
        ValueCase{"(a\\\\\\\\)", "a\\\\", ""}, ValueCase{"<48656C6C6F>", "Hello", ""},
        ValueCase{"<FEFF00480069>", "Hi", ""}, ValueCase{"<48 65\r\n6C6C 6F7>", "Hello", ""},
        ValueCase{"12 0 R", "12 0 R", ""}, ValueCase{"612 /X", "612", "X"},
        ValueCase{"4 5 6", "", ""}, ValueCase{"612.5]", "612", ""}, ValueCase{"0.5 ", "0", ""},
        ValueCase{"-90 ", "-90", ""}, ValueCase{"true", "", "t"}, ValueCase{"null", "", "n"},
        ValueCase{"-x", "", "-"}, ValueCase{">>", "", ">"}, ValueCase{"", "", ""}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(ScannerValues, UnterminatedOrDamagedValuesRaiseAtOnce) {
    const std::pair<const char*, int> cases[] = {
        {"<< /A (x", 321}, {"[1 2", 321}, {"<< /A 1", 321}, {"(a\\)", 321},
        {"(abc", 321},     {"<414", 321}, {"<4G>", 13},     {"[(x] 1", 321},
    };
    for (const auto& [text, error] : cases) {
        ScanState scan = At(text);
        EXPECT_EQ(ErrorOf([&] { ParseValue(scan); }), error) << text;
    }
}

TEST(ScannerKeys, FirstLevelSearchWithItsDocumentedLooseness) {
    struct Case {
        const char* text;
        const char* key;
        bool found;
        double token; // the number token after the key
    };
    const Case cases[] = {
        {"<< /Root 1 0 R /Size 9 >>", "Size", true, 9},
        {"<< /Length1 500 /Length 20 >>", "Length", true, 1}, // a prefix match: "/Length1"
        {"<< /Length1 500 /Length 20 >>", "Length ", true, 20},
        {"<< /Parent << /Size 3 >> /Size 7 >>", "Size", true, 7},
        {"<< /A 1 >> /Size 4", "Size", true, 4}, // the dictionary's end is not looked for
        {"<< /A 1 >>", "Size", false, 0},
        {"/Size 4", "Size", false, 0}, // no dictionary at all
        {"<< /A << /Size 2", "Size", false, 0},
    };
    for (const Case& c : cases) {
        ScanState scan = At(c.text, 1);
        std::int32_t start = 0;
        ASSERT_EQ(FindKey(scan, c.key, start), c.found) << c.text;
        if (!c.found) {
            EXPECT_EQ(scan.pos, 1) << "the cursor stays where it was";
            continue;
        }
        EXPECT_EQ(ReadNumberToken(scan), c.token) << c.text;
    }
    // The second /Type is the first level's.
    ScanState scan = At("<< /Parent << /Type /Pages >> /Type /Page >>");
    std::int32_t start = 0;
    ASSERT_TRUE(FindKey(scan, "Type", start));
    EXPECT_EQ(ParseValue(scan), "/Page");
    // kScanCursor searches from the cursor and hands its position back.
    scan = At("<< /A 1 >> << /A 2 >>", 10);
    start = kScanCursor;
    ASSERT_TRUE(FindKey(scan, "A", start));
    EXPECT_EQ(start, 10);
    EXPECT_EQ(ParseValue(scan), "2");
}

TEST(ScannerLiterals, Unescaping) {
    const std::pair<std::string, std::string> cases[] = {
        {"\\\\\\\\", "\\\\"},
        {"end\\", "end\\"},
        {"\\101", "A"},
        {"\\376\\377", ""},
        {"\\0", ""},
        {"\\1010", "A0"},  // three digits at most
        {"\\18", "\x10"},  // 8 and 9 count with their face value
        {"a\\\nb", "ab"},  // an escaped line end is dropped
        {"\\n\\t\\r", ""}, // so are the other escapes
        {std::string("x\0y\xfe\xffz", 6), "xyz"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(UnescapeLiteral(text), expected) << text;
}

// The tokens of a text, each as its kind's letter (n name, 0 number, k keyword, s string,
// b bracket) and its text, joined by blanks.
std::string TokensOf(std::string text) {
    ScanState scan = At(std::move(text));
    std::string out;
    for (ScanToken token = ReadToken(scan); token.kind != ScanTokenKind::kEnd;
         token = ReadToken(scan)) {
        const char* kinds = "-n0ksb";
        out += (out.empty() ? "" : " ") + std::string(1, kinds[static_cast<int>(token.kind)]) +
               token.text;
    }
    return out;
}

TEST(ScannerTokens, KindsTextsAndWhatIsPassedOver) {
    const std::pair<std::string, std::string> cases[] = {
        {"<< /SM#61sk 12 0 R /A#20B [1 -.5 +3] >>",
         "b<< n/SMask 012 00 kR n/A B b[ 01 0-.5 0+3 b] b>>"},
        {"/Device#43MYK cs /a#2 /b#zz", "n/DeviceCMYK kcs n/a#2 n/b#zz"},
        // Names end at every delimiter, also at ")" and "]" and a comment.
        {"[/a/b]/c%note\n/d{/e}", "b[ n/a n/b b] n/c n/d b{ n/e b}"},
        // Strings nest their parentheses and keep their escapes; hexadecimal strings end at ">".
        {"(a (b) \\) c) Tj <41 42> Tj", "s kTj s kTj"},
        {"(never closed /X", "s"},
        // Form feed and NUL are white space; stray closing brackets are passed over.
        {std::string("1\f2\0003 ) > 4", 11), "01 02 03 04"},
        // Inline image data runs to an "EI" between white space and a delimiter.
        {"BI /W 1 ID \x01EI\x02 EIx EI Q", "kBI n/W 01 kID kEI kQ"},
        {"BI /W 1 ID \x01\x02", "kBI n/W 01 kID"},
    };
    for (const auto& [text, tokens] : cases)
        EXPECT_EQ(TokensOf(text), tokens) << text;
}

// The whole text's tokens are those ReadToken gives one after another, positions included.
TEST(ScannerTokens, AllTokensOfATextAreThoseReadOneByOne) {
    const std::string texts[] = {
        "<< /SM#61sk 12 0 R /A [1 (s) <41>] >>",
        "q /F#6fo Do BI /W 1 ID \x01EI\x02 EIx EI Q",
        "(never closed /X",
        "  % only a comment",
        "",
    };
    for (const std::string& text : texts) {
        const std::vector<ScanToken> all = ReadTokens(text);
        ScanState scan = At(text);
        for (const ScanToken& token : all) {
            const ScanToken one = ReadToken(scan);
            EXPECT_EQ(token.kind, one.kind) << text;
            EXPECT_EQ(token.text, one.text) << text;
            EXPECT_EQ(token.begin, one.begin) << text;
            EXPECT_EQ(token.end, one.end) << text;
        }
        EXPECT_EQ(ReadToken(scan).kind, ScanTokenKind::kEnd) << text;
    }
}

TEST(ScannerTokens, PositionsCoverEachToken) {
    ScanState scan = At("  /Name (str) 12 R");
    const ScanToken name = ReadToken(scan);
    EXPECT_EQ(name.begin, 2);
    EXPECT_EQ(name.end, 7);
    const ScanToken string = ReadToken(scan);
    EXPECT_EQ(string.begin, 8);
    EXPECT_EQ(string.end, 13);
    ReadToken(scan);
    ReadToken(scan);
    EXPECT_EQ(ReadToken(scan).kind, ScanTokenKind::kEnd);
    EXPECT_EQ(ReadToken(scan).kind, ScanTokenKind::kEnd);
}

} // namespace
