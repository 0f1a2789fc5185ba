// The scanner of written syntax that finds what an archival reader need not handle: each limit
// at its last allowed value and one past it, values cut between pieces, and the bytes that are
// no syntax (stream data, inline image data, string contents).
#include "pdf/writer/syntax_limits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using pagora::detail::SyntaxLimits;
using Mode = SyntaxLimits::Mode;

std::string Repeat(const std::string& piece, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i)
        out += piece;
    return out;
}

std::string Judge(Mode mode, const std::string& text) {
    SyntaxLimits limits(mode);
    limits.Feed(text);
    limits.Feed("\n");
    return limits.Breach();
}

struct Case {
    const char* what;
    Mode mode;
    std::string text;
    const char* breach; // empty: within the limits
};

std::vector<Case> Cases() {
    const Mode o = Mode::kObject;
    const Mode c = Mode::kContent;
    const char* string_breach = "a string longer than 65,535 bytes";
    const char* name_breach = "a name longer than 127 bytes";
    const char* array_breach = "an array of more than 8,191 elements";
    const char* dict_breach = "a dictionary of more than 4,095 entries";
    const char* real_breach = "a real number beyond +-32,767";
    const char* int_breach = "an integer beyond +-2,147,483,647";
    const char* q_breach = "graphics states nested more than 28 deep";
    return {
        {"string at the limit", o, "(" + std::string(65535, 'a') + ")", ""},
        {"string past it", o, "(" + std::string(65536, 'a') + ")", string_breach},
        // Escapes count as the bytes they stand for; a backslash before a line end as none.
        {"escaped bytes", o, "(" + Repeat("\\(", 65535) + ")", ""},
        {"octal escapes", o, "(" + Repeat("\\101", 65535) + ")", ""},
        {"octal escapes past", o, "(" + Repeat("\\1", 65536) + ")", string_breach},
        {"line joins", o, "(" + std::string(65535, 'a') + "\\\r\n" + ")", ""},
        {"balanced parentheses", o, "(" + Repeat("()", 32767) + "a)", ""},
        {"balanced parentheses past", o, "(" + Repeat("()", 32768) + ")", string_breach},
        {"hexadecimal at the limit", o, "<" + std::string(131070, 'A') + ">", ""},
        {"hexadecimal with blanks", o, "<" + Repeat("AB ", 65535) + ">", ""},
        {"hexadecimal past", o, "<" + std::string(131071, 'A') + ">", string_breach},
        {"string in content", c, "BT (" + std::string(65536, 'x') + ") Tj ET", string_breach},
        {"name at the limit", o, "/" + std::string(127, 'N') + " 1", ""},
        {"name past it", o, "/" + std::string(128, 'N') + " 1", name_breach},
        {"escaped name bytes", o, "/" + Repeat("#41", 127) + " 1", ""},
        {"escaped name past", o, "/" + Repeat("#41", 128), name_breach},
        {"name in content", c, "/" + std::string(128, 'F') + " 12 Tf", name_breach},
        {"array at the limit", o, "[" + Repeat("1 ", 8191) + "]", ""},
        {"array past it", o, "[" + Repeat("1 ", 8192) + "]", array_breach},
        {"references as elements", o, "[" + Repeat("12 0 R ", 8191) + "]", ""},
        {"references past", o, "[" + Repeat("12 0 R ", 8192) + "]", array_breach},
        {"nested arrays count once", o, "[" + Repeat("[1 2] ", 8191) + "]", ""},
        {"strings and names as elements", o, "[" + Repeat("(a)/b", 4096) + "]", array_breach},
        {"array in content", c, "[" + Repeat("(a) -20 ", 4096) + "] TJ", array_breach},
        {"dictionary at the limit", o, "<<" + Repeat("/K 1 0 R ", 4095) + ">>", ""},
        {"dictionary past it", o, "<<" + Repeat("/K (v) ", 4096) + ">>", dict_breach},
        {"inner dictionary", o, "<</A <<" + Repeat("/K 1 ", 4096) + ">> >>", dict_breach},
        {"real at the limit", o, "[-32767.0 32767.0 +32767.]", ""},
        {"real past it", c, "0 0 m 32767.5 0 l S", real_breach},
        {"negative real past", o, "[-32768.0]", real_breach},
        {"integer beyond a real's range", c, "40000 0 m", ""},
        {"integer at the limit", o, "[2147483647 -2147483648]", ""},
        {"integer past it", o, "2147483648", int_breach},
        {"long integer", o, std::string(80, '9'), "a number beyond the range of numbers"},
        // The page's own state is the first of the 28 levels, as readers count them.
        {"levels at the limit", c, Repeat("q ", 27) + Repeat("Q ", 27), ""},
        {"levels past", c, Repeat("q ", 28) + Repeat("Q ", 28), q_breach},
        {"levels closed in turn", c, Repeat("q Q ", 100), ""},
        {"unbalanced closing", c, Repeat("Q ", 10) + Repeat("q ", 27), ""},
        {"q in object text is a keyword", o, Repeat("q ", 40), ""},
        // What is no syntax: stream data, inline image data, comments, string contents.
        {"stream data", o,
         "<< /Length 9 >>\nstream\n(((/" + std::string(200, 'N') + " [[[\nendstream", ""},
        {"inline image data", c,
         "BI /W 1 /H 1 ID " + std::string(200, 'q') + " /" + std::string(200, 'x') + " EI Q", ""},
        {"content after inline data", c, "BI /W 1 ID xy EI " + Repeat("q ", 29), q_breach},
        {"comment", c, "% " + Repeat("q ", 40) + "\n0 0 m", ""},
        {"string contents", c, "(" + Repeat("q ", 40) + ") Tj", ""},
        {"name in a string", o, "(/" + std::string(200, 'N') + ")", ""},
    };
}

TEST(SyntaxLimits, EachLimitHoldsAtItsValueAndBreaksPastIt) {
    for (const Case& c : Cases())
        EXPECT_EQ(Judge(c.mode, c.text), c.breach) << c.what;
}

// Text reaches the scanner in lines and pieces of any length: the verdict is the same wherever
// the cuts fall.
TEST(SyntaxLimits, TheVerdictDoesNotDependOnWhereTheTextIsCut) {
    for (const Case& c : Cases()) {
        for (const std::size_t piece : {1u, 2u, 3u, 7u, 4096u}) {
            SyntaxLimits limits(c.mode);
            for (std::size_t at = 0; at < c.text.size(); at += piece)
                limits.Feed(std::string_view(c.text).substr(at, piece));
            limits.Feed("\n");
            EXPECT_EQ(limits.Breach(), c.breach) << c.what << ", pieces of " << piece;
        }
    }
}

// Reset starts a new object: stream data ends there, and nesting left open is forgotten; the
// first breach found stays, and later ones do not replace it.
TEST(SyntaxLimits, ResetStartsANewObjectAndKeepsTheFirstBreach) {
    SyntaxLimits limits(Mode::kObject);
    limits.Feed("<< /Length 3 >>\nstream\n" + std::string(300, '/') + "\n");
    EXPECT_EQ(limits.Breach(), "");
    limits.Reset();
    limits.Feed("[" + Repeat("1 ", 5000) + "\n");
    limits.Reset();
    // The open array above is forgotten: these elements count for a new one.
    limits.Feed("[" + Repeat("1 ", 5000) + "]\n");
    EXPECT_EQ(limits.Breach(), "");
    limits.Feed("/" + std::string(128, 'N') + "\n");
    limits.Feed("(" + std::string(70000, 's') + ")\n");
    EXPECT_EQ(limits.Breach(), "a name longer than 127 bytes");
    limits.Reset();
    EXPECT_EQ(limits.Breach(), "a name longer than 127 bytes");
}

} // namespace
