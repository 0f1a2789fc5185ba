// The merge of this computer's copy and the server's against the copy both last agreed on, one
// key at a time: who changed, emptied or deleted it since then decides. Each case is checked
// through the plain value a reader sees, and merging its result again changes nothing.
#include "app/core/store/data_merge.h"

#include "app/core/store/ini_file.h"
#include "app/core/store/scrambled_ini.h"
#include "app/core/texts/ascii_case.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <vector>

namespace kerbolt::store {
namespace {

using Line = std::optional<std::string>; // a key's value, or no line for it

// A small data file in stored form: the account, and one ticket whose line `key` holds `value`
// (no line when nothing) in `section`.
std::string Copy(const std::string& section, const std::string& key, const Line& value,
                 bool cut_inside_value = false) {
    const auto line = [](const std::string& k, const std::string& v) {
        return EncodeText(k) + "=" + EncodeText(v) + "\r\n";
    };
    const auto header = [](const std::string& name) { return "[" + EncodeText(name) + "]\r\n"; };
    std::string bytes = header("INFOS") + line("mail", "a@b.ch") + line("pwd", "secret1");
    if (section == "INFOS" && value) bytes += line(key, *value);
    bytes += header("INDEMNITE0") + line("NumIndemn", "000NZFAP-0") + line("nPlaques", "VD 1");
    if (section == "INDEMNITE0" && value) bytes += line(key, *value);
    // A save or an upload broken off inside the key's value: the copy ends mid-line.
    if (cut_inside_value) bytes.resize(bytes.size() - 3);
    return bytes;
}

Line ValueIn(const std::string& bytes, const std::string& section, const std::string& key) {
    const auto stored = Document::Parse(bytes).Value(EncodeText(section), EncodeText(key));
    if (!stored) return std::nullopt;
    return DecodeText(*stored);
}

struct KeyCase {
    const char* name;
    const char* section;
    const char* key;
    Line base, local, server; // base: std::nullopt with `no_base` means no base at all
    Line merged;
    bool no_base = false;
    bool server_cut = false;
};

const KeyCase kKeyCases[] = {
    // The program's keys: the side that changed one wins, this computer when both did.
    {"contact changed here", "INFOS", "IBAN", "CH1", "CH2", "CH1", "CH2"},
    {"contact changed on another computer", "INFOS", "IBAN", "CH1", "CH1", "CH2", "CH2"},
    {"street changed on another computer", "INFOS", "rue", "Lac", "Lac", "Port", "Port"},
    {"contact changed on both sides", "INFOS", "IBAN", "CH1", "CH2", "CH3", "CH2"},
    {"contact emptied on another computer", "INFOS", "Nom", "Muster", "Muster", "", ""},
    {"contact line lost on the server", "INFOS", "IBAN", "CH1", "CH1", std::nullopt, "CH1"},
    {"contact line lost here", "INFOS", "IBAN", "CH1", std::nullopt, "CH2", "CH2"},
    {"contact added here", "INFOS", "IBAN", std::nullopt, "CH2", std::nullopt, "CH2"},
    {"no base: this computer's contact", "INFOS", "IBAN", std::nullopt, "CH2", "CH1", "CH2", true},
    // The operator's keys: the side that changed one wins, the server when both did.
    {"mark set by the operator", "INDEMNITE0", "datepaiement", std::nullopt, std::nullopt,
     "01.12.2026", "01.12.2026"},
    {"mark emptied by the operator", "INDEMNITE0", "datepaiement", "01.12.2026", "01.12.2026", "",
     ""},
    {"mark line deleted by the operator", "INDEMNITE0", "datepaiement", "01.12.2026", "01.12.2026",
     std::nullopt, std::nullopt},
    // The program never deletes a mark: one this computer's copy lacks was lost (a file put back
    // from the backups), and the operator's mark stays.
    {"mark lost here, the server still holds it", "INDEMNITE0", "datepaiement", "01.12.2026",
     std::nullopt, "01.12.2026", "01.12.2026"},
    {"mandate lost here, the server still holds it", "INFOS", "Mandat", "2026-12-01", std::nullopt,
     "2026-12-01", "2026-12-01"},
    {"contact line lost on both sides", "INFOS", "IBAN", "CH1", std::nullopt, std::nullopt, "CH1"},
    {"mark emptied here, the server's copy older", "INDEMNITE0", "datepaiement", "01.12.2026", "",
     "01.12.2026", ""},
    {"mark changed on both sides", "INDEMNITE0", "datepaiement", "01.12.2026", "02.12.2026",
     "ANNULE-03.12.2026", "ANNULE-03.12.2026"},
    {"mark deleted on the server, changed here", "INDEMNITE0", "datepaiement", "01.12.2026",
     "02.12.2026", std::nullopt, std::nullopt},
    {"mandate withdrawn by the operator", "INFOS", "Mandat", "2026-12-01", "2026-12-01",
     std::nullopt, std::nullopt},
    {"no base: nothing counts as deleted", "INDEMNITE0", "datepaiement", std::nullopt, "01.12.2026",
     std::nullopt, "01.12.2026", true},
    // A copy cut short says nothing about what the cut took.
    {"server's mark line cut mid-value", "INDEMNITE0", "datepaiement", "01.12.2026", "01.12.2026",
     "01.12.2026", "01.12.2026", false, true},
};

class KeyRule : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyRule, TheSideThatChangedTheKeyWinsAndAMergeAgainChangesNothing) {
    const KeyCase& c = GetParam();
    const Document local = Document::Parse(Copy(c.section, c.key, c.local));
    const Document server = Document::Parse(Copy(c.section, c.key, c.server, c.server_cut));
    const Document base =
        Document::Parse(c.no_base ? std::string() : Copy(c.section, c.key, c.base));

    const std::string once = MergeDataFiles(local, server, base);
    EXPECT_EQ(ValueIn(once, c.section, c.key), c.merged);
    // No other key and no section is lost on the way.
    EXPECT_EQ(ValueIn(once, "INFOS", "pwd"), "secret1");
    EXPECT_EQ(ValueIn(once, "INDEMNITE0", "nPlaques"), "VD 1");

    const Document again = Document::Parse(once);
    EXPECT_EQ(MergeDataFiles(again, server, base), once) << "again with the same server copy";
    EXPECT_EQ(MergeDataFiles(again, again, base), once) << "with itself";
    EXPECT_EQ(MergeDataFiles(again, server, server), once) << "once both agree on the server's";
}

INSTANTIATE_TEST_SUITE_P(EveryKindOfChange, KeyRule, ::testing::ValuesIn(kKeyCases),
                         [](const auto& info) {
                             std::string name;
                             for (const char ch : std::string(info.param.name))
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

// The same rule when only what this computer wrote itself counts as its change (see
// MergeRules): a value it took from a server's copy yields to the server's, whatever became of
// the upload after it.
struct WrittenCase {
    const char* name;
    const char* section;
    const char* key;
    Line base, local, server;
    LocalWrite written; // what this computer's value is
    Line merged;
    bool no_base = false;
    bool leftover = false;
    Line replaced = std::nullopt; // the value this computer's write replaced in its file
};

const WrittenCase kWrittenCases[] = {
    {"taken from the server, then changed elsewhere", "INFOS", "IBAN", "CH0", "CH1", "CH2",
     LocalWrite::None, "CH2"},
    {"written here and not sent, changed elsewhere", "INFOS", "IBAN", "CH0", "CH1", "CH2",
     LocalWrite::Unsent, "CH1"},
    {"sent, and changed on the server since", "INFOS", "IBAN", "CH0", "CH1", "CH2",
     LocalWrite::Sent, "CH2"},
    {"sent, and never arrived", "INFOS", "IBAN", "CH0", "CH1", "CH0", LocalWrite::Sent, "CH1"},
    // The base is older than the value the write replaced (a program ended before it agreed).
    {"sent, the server holding what it replaced", "INFOS", "IBAN", "CH0", "CH1", "CH8",
     LocalWrite::Sent, "CH1", false, false, "CH8"},
    {"sent, the server holding another value", "INFOS", "IBAN", "CH0", "CH1", "CH9",
     LocalWrite::Sent, "CH9", false, false, "CH8"},
    {"not written here, the server holding what another write replaced", "INFOS", "IBAN", "CH0",
     "CH1", "CH8", LocalWrite::None, "CH8", false, false, "CH8"},
    {"taken from the server, the server lost the line", "INFOS", "IBAN", "CH0", "CH1", std::nullopt,
     LocalWrite::None, "CH1"},
    {"no base, nothing written here", "INFOS", "IBAN", std::nullopt, "CH1", "CH2", LocalWrite::None,
     "CH2", true},
    {"no base, written here", "INFOS", "IBAN", std::nullopt, "CH1", "CH2", LocalWrite::Unsent,
     "CH1", true},
    {"mark taken in, deleted on the server since", "INDEMNITE0", "datepaiement", "01.12.2026",
     "01.12.2026", std::nullopt, LocalWrite::None, std::nullopt},
    {"a copy left beside fills a gap", "INFOS", "IBAN", std::nullopt, std::nullopt, "CH9",
     LocalWrite::None, "CH9", false, true},
    {"a copy left beside changes no value", "INFOS", "IBAN", "CH0", "CH1", "CH9", LocalWrite::None,
     "CH1", false, true},
    {"a copy left beside deletes no mark", "INDEMNITE0", "datepaiement", "01.12.2026", "01.12.2026",
     std::nullopt, LocalWrite::None, "01.12.2026", false, true},
};

class WrittenRule : public ::testing::TestWithParam<WrittenCase> {};

TEST_P(WrittenRule, OnlyWhatThisComputerWroteCountsAsItsChange) {
    const WrittenCase& c = GetParam();
    const Document local = Document::Parse(Copy(c.section, c.key, c.local));
    const Document server = Document::Parse(Copy(c.section, c.key, c.server));
    const Document base =
        Document::Parse(c.no_base ? std::string() : Copy(c.section, c.key, c.base));
    MergeRules rules;
    rules.leftover = c.leftover;
    const std::string section = EncodeText(c.section);
    const std::string key = c.key;
    rules.writes = [&](std::string_view s, const std::string& k,
                       std::optional<std::string_view> value) {
        const bool here = s == section && k == texts::LowerAscii(key);
        if (here && c.local && value == EncodeText(*c.local)) return c.written;
        if (here && c.replaced && value == EncodeText(*c.replaced)) return LocalWrite::Replaced;
        return LocalWrite::None;
    };
    const std::string once = MergeDataFiles(local, server, base, nullptr, {}, rules);
    EXPECT_EQ(ValueIn(once, c.section, c.key), c.merged);
    EXPECT_EQ(ValueIn(once, "INFOS", "pwd"), "secret1");
    EXPECT_EQ(ValueIn(once, "INDEMNITE0", "nPlaques"), "VD 1");
}

INSTANTIATE_TEST_SUITE_P(WhereTheValueCameFrom, WrittenRule, ::testing::ValuesIn(kWrittenCases),
                         [](const auto& info) {
                             std::string name;
                             for (const char ch : std::string(info.param.name))
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

// A program's key lost from a section (a copy cut at a line's end, a damaged file) marks the
// section as damaged: the operator's line it lacks as well is no deletion.
TEST(ThreeWayMerge, ASectionThatLostAProgramKeyDeletesNothing) {
    const std::string base = Copy("INDEMNITE0", "datepaiement", "01.12.2026");
    const std::string damaged = base.substr(0, base.find(EncodeText("nPlaques")));
    const std::string once =
        MergeDataFiles(Document::Parse(base), Document::Parse(damaged), Document::Parse(base));
    EXPECT_EQ(once, base);
}

// Sections a copy lacks are never taken away, whatever the base held.
TEST(ThreeWayMerge, NoSectionIsEverDropped) {
    const std::string whole = Copy("INDEMNITE0", "datepaiement", "01.12.2026");
    const std::string infos_only = whole.substr(0, whole.find("[" + EncodeText("INDEMNITE0")));
    EXPECT_EQ(
        MergeDataFiles(Document::Parse(whole), Document::Parse(infos_only), Document::Parse(whole)),
        whole);
    EXPECT_EQ(
        MergeDataFiles(Document::Parse(infos_only), Document::Parse(whole), Document::Parse(whole)),
        whole);
}

// Merging a merge again with the same server copy, or with itself, adds nothing: not after one
// merge, not after six (a server copy that stays the same across failing uploads).
struct AgainCase {
    const char* name;
    std::string local, server, base;
};

TEST(ThreeWayMerge, AMergeMergedAgainAddsNothing) {
    const std::string ticket = "[" + EncodeText("INDEMNITE3") + "]\r\n";
    const std::string other_ticket = "[" + EncodeText("INDEMNITE03") + "]\r\n";
    const std::string mark = EncodeText("datepaiement") + "=" + EncodeText("01.12.2026") + "\r\n";
    const AgainCase cases[] = {
        {"junk here, a ticket without identity keys and a junk line there", "[x]\r\n",
         ticket + "foo=1\r\njunk\r\n", ""},
        {"the same against a base", "[x]\r\n", ticket + "foo=1\r\njunk\r\n", ticket + "foo=2\r\n"},
        {"a ticket of marks only on both sides", ticket + mark, ticket + "foo=1\r\n" + mark,
         ticket},
        {"one number written two ways", ticket + "foo=1\r\n", other_ticket + "foo=2\r\n", ""},
        {"two names that read as one", "[x]\r\n&*$@<=*\r\n=!\r*\r\n", "", ""},
        {"a name given twice", ticket + "a=1\r\n" + ticket + "a=2\r\n", ticket + "a=3\r\n",
         ticket + "a=1\r\n"},
    };
    for (const AgainCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Document server = Document::Parse(c.server);
        const Document base = Document::Parse(c.base);
        const std::string once = MergeDataFiles(Document::Parse(c.local), server, base);
        std::string merged = once;
        for (int round = 0; round < 6; ++round)
            merged = MergeDataFiles(Document::Parse(merged), server, base);
        EXPECT_EQ(merged, once);
        EXPECT_EQ(MergeDataFiles(Document::Parse(once), Document::Parse(once), base), once);
    }
}

} // namespace
} // namespace kerbolt::store
