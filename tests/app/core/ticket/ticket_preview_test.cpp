/*
 * Checks what BuildTicketPreview makes of a ticket's inputs: the QR payload's lines and bytes, the
 * labels shown beside it, and the reference. A fixture of inputs is built, varied in one field per
 * test, and the payload is split on CRLF so that single lines can be compared by their 1-based
 * position. The amount, the plates and the text each have their own rules, covering rounding,
 * placeholder substitution, control characters, malformed UTF-8 and the 140-character message
 * limit. The fixture payload is also checked against an external SHA-256 digest and encoded as a
 * QR symbol.
 */
#include "app/core/ticket/ticket_preview.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "app/core/ticket/qr_picture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_labels.h"

namespace {

using kerbolt::ticket::BuildTicketPreview;
using kerbolt::ticket::TicketInputs;
using kerbolt::ticket::TicketPreview;

// Language 1 is the French case: the heading tests expect French here and for languages 0 and 7.
// The account key and record number 0 give the reference "000NZFAP-0".
TicketInputs FixtureInputs() {
    TicketInputs inputs;
    inputs.language = 1;
    inputs.title = "Titre";
    inputs.text = "Texte";
    inputs.amount = "50";
    inputs.footer = "Pied";
    inputs.plates = "VD 123456";
    inputs.account_key = "000NZFAP";
    inputs.record_number = 0;
    return inputs;
}

// The part after the last separator is always added, so "a\r\nb" gives {"a","b"}, "a\r\n" gives
// {"a",""}, and an empty text gives one empty line. A payload of 31 lines therefore holds exactly
// 30 separators.
std::vector<std::string> SplitCrLf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t pos = text.find("\r\n"); pos != std::string::npos;
         pos = text.find("\r\n", start)) {
        lines.push_back(text.substr(start, pos - start));
        start = pos + 2;
    }
    lines.push_back(text.substr(start));
    return lines;
}

const char* const kFixturePayload =
    "SPC\r\n0200\r\n1\r\nCH9300762011623852957\r\nS\r\nVelquin Sàrl\r\nRue du Marché\r\n12\r\n"
    "1003\r\nLausanne\r\nCH\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n50.00\r\nCHF\r\nS\r\nKerbolt\r\n\r\n\r\n"
    "1003\r\nLausanne\r\nCH\r\nNON\r\n\r\n000NZFAP-0 / VD 123456\r\nEPD";

KERBOLT_TEST_LABEL(oracle, "TicketPayload.FixtureIsExactAndEncodesAsVersion10LevelM");
TEST(TicketPayload, FixtureIsExactAndEncodesAsVersion10LevelM) {
    const TicketPreview preview = BuildTicketPreview(FixtureInputs());
    EXPECT_EQ(preview.payload, kFixturePayload);
    EXPECT_EQ(preview.payload.size(), 191u);

    const std::vector<std::string> lines = SplitCrLf(preview.payload);
    ASSERT_EQ(lines.size(), 31u);
    for (int empty : {12, 13, 14, 15, 16, 17, 18, 23, 24, 29}) {
        EXPECT_EQ(lines[static_cast<std::size_t>(empty - 1)], "") << "line " << empty;
    }
    EXPECT_EQ(lines[18], "50.00");
    EXPECT_EQ(lines[29], "000NZFAP-0 / VD 123456");
    // A trailing CRLF would make SplitCrLf return a 32nd, empty line.
    EXPECT_NE(preview.payload.substr(preview.payload.size() - 2), "\r\n");

    // An independent digest of the bytes, against the value worked out when the ticket was
    // designed.
    testing_support::TempDir dir;
    testing_support::WriteFileBytes(dir.File("payload"), preview.payload);
    // The -r flag puts the hex digest first, so its first 64 characters, the length of a SHA-256
    // value in hex, are compared.
    const auto digest =
        testing_support::RunCommand("openssl dgst -sha256 -r " + dir.File("payload"));
    ASSERT_EQ(digest.status, 0);
    EXPECT_EQ(digest.out.substr(0, 64),
              "f1195fd66134264c47e53ef883722812a897fd79d55dbdf341fba2550c4ad7eb");

    // The symbol must be made from these 191 bytes at version 10 with error-correction value 1.
    const auto picture = kerbolt::ticket::CreateTicketQrPicture(preview.payload);
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->version, 10);
    EXPECT_EQ(picture->ecl, 1);
}

TEST(TicketPreviewLabels, FixtureLabels) {
    const TicketPreview preview = BuildTicketPreview(FixtureInputs());
    // Headings are French for language 1, the account number is grouped by four, the street is
    // joined to its number and the postcode to the city, and the reference comes from the account
    // key plus "-" plus the record number.
    const std::vector<std::string> expected = {"Titre",
                                               "Texte",
                                               "Compte / Payable à",
                                               "CH93 0076 2011 6238 5295 7",
                                               "Velquin Sàrl",
                                               "Rue du Marché 12",
                                               "1003 Lausanne",
                                               "Monnaie / Montant",
                                               "CHF",
                                               " 50.00",
                                               "Communication",
                                               "000NZFAP-0",
                                               "Pied",
                                               "VD 123456"};
    EXPECT_EQ(std::vector<std::string>(preview.labels.begin(), preview.labels.end()), expected);
    EXPECT_EQ(preview.reference, "000NZFAP-0");
}

TEST(TicketPreviewLabels, HeadingsFollowTheLanguageAndFallBackToFrench) {
    struct Case {
        int language;
        const char* payee;
        const char* amount;
        const char* message;
    };
    // Languages 2, 3 and 4 have their own headings, while 0 and 7 fall outside them and get the
    // French ones.
    const Case cases[] = {
        {2, "Konto / Zahlbar an", "Währung / Betrag", "Mitteilung"},
        {3, "Account / Payable to", "Currency / Amount", "Communication"},
        {4, "Conto / Pagabile a", "Valuta / Importo", "Causale"},
        {0, "Compte / Payable à", "Monnaie / Montant", "Communication"},
        {7, "Compte / Payable à", "Monnaie / Montant", "Communication"},
    };
    for (const Case& c : cases) {
        TicketInputs inputs = FixtureInputs();
        inputs.language = c.language;
        const TicketPreview preview = BuildTicketPreview(inputs);
        EXPECT_EQ(preview.labels[kerbolt::ticket::kLabelPayeeHeading], c.payee) << c.language;
        EXPECT_EQ(preview.labels[kerbolt::ticket::kLabelAmountHeading], c.amount) << c.language;
        EXPECT_EQ(preview.labels[kerbolt::ticket::kLabelMessageHeading], c.message) << c.language;
    }
}

struct AmountCase {
    const char* amount;
    const char* payload_line; // line 19
    const char* label;        // label 9; the previous text when not a number
};

// Lets gtest show a failing parameter as its quoted amount text instead of raw bytes.
void PrintTo(const AmountCase& c, std::ostream* os) {
    *os << '"' << c.amount << '"';
}

class TicketAmount : public testing::TestWithParam<AmountCase> {};

TEST_P(TicketAmount, PayloadLineAndLabel) {
    TicketInputs inputs = FixtureInputs();
    inputs.amount = GetParam().amount;
    inputs.previous_amount_label = "previous";
    const TicketPreview preview = BuildTicketPreview(inputs);
    EXPECT_EQ(SplitCrLf(preview.payload).at(18), GetParam().payload_line);
    EXPECT_EQ(preview.labels[kerbolt::ticket::kLabelAmount], GetParam().label);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TicketAmount,
    testing::Values(AmountCase{"50", "50.00", " 50.00"}, AmountCase{"1250", "1250.00", "1 250.00"},
                    AmountCase{"", "", "previous"}, AmountCase{"abc", "", "previous"},
                    AmountCase{"1.005", "1.01", " 1.01"}, AmountCase{"1.004", "1.00", " 1.00"},
                    AmountCase{"9.995", "10.00", " 10.00"},
                    AmountCase{"999.999", "1000.00", "1 000.00"},
                    AmountCase{"0.5", "0.50", " 0.50"}, AmountCase{".5", "0.50", " 0.50"},
                    AmountCase{"5.", "5.00", " 5.00"}, AmountCase{"007", "7.00", " 7.00"},
                    AmountCase{"1234567", "1234567.00", "1234 567.00"},
                    AmountCase{"  12.5 ", "12.50", " 12.50"}, AmountCase{".", "", "previous"},
                    AmountCase{"1.2.3", "", "previous"}, AmountCase{"12,50", "", "previous"},
                    AmountCase{"1 250", "", "previous"}, AmountCase{"0", "", "previous"},
                    AmountCase{"0.004", "", "previous"}, AmountCase{"0.005", "0.01", " 0.01"},
                    AmountCase{"999999999.99", "999999999.99", "999999 999.99"},
                    AmountCase{"999999999.995", "", "previous"},
                    AmountCase{"1000000000", "", "previous"}));

// The default previous_amount_label is what an empty amount falls back to, here "60.00".
TEST(TicketPreviewLabels, AmountLabelStartsWithItsDesignText) {
    TicketInputs inputs = FixtureInputs();
    inputs.amount = "";
    inputs.previous_amount_label = TicketInputs{}.previous_amount_label;
    EXPECT_EQ(BuildTicketPreview(inputs).labels[kerbolt::ticket::kLabelAmount], "60.00");
}

TEST(TicketPreviewLabels, AddressSubstitution) {
    struct Case {
        const char* text;
        std::optional<std::string> address;
        const char* expected;
    };
    // Only the lowercase "{adresse}" is replaced, at every occurrence. No chosen spot leaves it in
    // place, an empty address removes it, and the inserted address is not searched again.
    const Case cases[] = {
        {"Place {adresse}, soit {adresse}.", "Rue du Lac 1",
         "Place Rue du Lac 1, soit Rue du Lac 1."},
        {"{Adresse} {adresse}", "X", "{Adresse} X"},
        {"{adresse}", std::nullopt, "{adresse}"},  // no spot chosen
        {"a{adresse}b", std::string(), "ab"},      // a spot without an address
        {"{adresse}", "{adresse}!", "{adresse}!"}, // the address itself is not searched again
    };
    for (const Case& c : cases) {
        TicketInputs inputs = FixtureInputs();
        inputs.text = c.text;
        inputs.spot_address = c.address;
        EXPECT_EQ(BuildTicketPreview(inputs).labels[kerbolt::ticket::kLabelText], c.expected)
            << c.text;
    }
}

TEST(TicketPayload, MessageLineIsMadeAcceptableToBanks) {
    struct Case {
        std::string plates;
        long long number;
        std::string line30;
    };
    const std::string long_plates(200, 'A');
    const std::string accented(150, '\xE9'); // Latin-1 bytes: each one character, given as "?"
    std::string umlauts;
    for (int i = 0; i < 140; ++i)
        umlauts += "ü";
    // Prefix "000NZFAP-0 / " is 13 characters, so the plates may add 127 to reach 140. The limit
    // counts characters, not bytes, so 127 umlauts keep 254 bytes. CR, LF and tab each become one
    // space ("\r\n" gives two), NEL becomes one space, and each Latin-1 byte is malformed UTF-8
    // and becomes "?".
    const Case cases[] = {
        {"", 0, "000NZFAP-0 / "},
        {"  VD 1  ", 12, "000NZFAP-12 /   VD 1  "},
        {"VD\r\n1\t2", 3, "000NZFAP-3 / VD  1 2"},
        {"a\xC2\x85"
         "b",
         1, "000NZFAP-1 / a b"}, // NEL, a control character beyond ASCII
        {long_plates, 0, "000NZFAP-0 / " + std::string(127, 'A')},
        {umlauts, 0, "000NZFAP-0 / " + umlauts.substr(0, 127 * 2)},
        {accented, 0, "000NZFAP-0 / " + std::string(127, '?')},
    };
    for (const Case& c : cases) {
        TicketInputs inputs = FixtureInputs();
        inputs.plates = c.plates;
        inputs.record_number = c.number;
        const TicketPreview preview = BuildTicketPreview(inputs);
        const std::vector<std::string> lines = SplitCrLf(preview.payload);
        ASSERT_EQ(lines.size(), 31u) << c.plates;
        EXPECT_EQ(lines[29], c.line30);
        // The label and the reference keep the plates as typed.
        EXPECT_EQ(preview.labels[kerbolt::ticket::kLabelPlates], c.plates);
        EXPECT_EQ(preview.labels[kerbolt::ticket::kLabelReference],
                  "000NZFAP-" + std::to_string(c.number));
    }
}

// The payload is read as UTF-8 by banks' scanners, which refuse a bill that is not: a byte that
// starts no well-formed sequence is one character of the message and goes in as "?".
KERBOLT_TEST_LABEL(oracle, "TicketPayload.MalformedUtf8NeverReachesThePayload");
TEST(TicketPayload, MalformedUtf8NeverReachesThePayload) {
    struct Case {
        const char* what;
        std::string plates;
        std::string line30;
    };
    // Every byte of an ill-formed sequence is its own "?": overlong C0 AF gives two, a surrogate
    // three, F8 and its four followers five. In the last case, 13 + 126 + the euro sign already
    // make 140 characters, so the stray 0x80 is cut rather than written as "?".
    const Case cases[] = {
        {"stray continuation byte",
         "VD\x80"
         "1",
         "000NZFAP-0 / VD?1"},
        {"cut sequence", "VD \xE2\x82", "000NZFAP-0 / VD ??"},
        {"overlong slash", "\xC0\xAF", "000NZFAP-0 / ??"},
        {"surrogate", "\xED\xA0\x80", "000NZFAP-0 / ???"},
        {"lead byte F5", "\xF5\x80\x80\x80", "000NZFAP-0 / ????"},
        {"lead byte F8", "\xF8\x88\x80\x80\x80", "000NZFAP-0 / ?????"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", "000NZFAP-0 / ????"},
        {"C1 control encoded overlong",
         "a\xC1\x85"
         "b",
         "000NZFAP-0 / a??b"},
        {"well formed beside", "\xC3\xBC\xFF\xE2\x82\xAC", "000NZFAP-0 / \xC3\xBC?\xE2\x82\xAC"},
        // Each malformed byte counts as one of the 140 characters the message may hold.
        {"cut at the limit", std::string(126, 'x') + "\xE2\x82\xAC\x80",
         "000NZFAP-0 / " + std::string(126, 'x') + "\xE2\x82\xAC"},
    };
    for (const Case& c : cases) {
        TicketInputs inputs = FixtureInputs();
        inputs.plates = c.plates;
        const std::string payload = BuildTicketPreview(inputs).payload;
        const std::vector<std::string> lines = SplitCrLf(payload);
        ASSERT_EQ(lines.size(), 31u) << c.what;
        EXPECT_EQ(lines[29], c.line30) << c.what;
        EXPECT_TRUE(testing_support::IconvReadsUtf8(payload)) << c.what;
    }
}

TEST(TicketPayload, VeryLongPlatesStillFitTheSymbol) {
    TicketInputs inputs = FixtureInputs();
    // The 140-character cap on the message line keeps the payload small enough for a symbol
    // whatever the plates' length.
    inputs.plates = std::string(5000, 'x');
    inputs.title = std::string(5000, 't'); // the texts never reach the payload
    EXPECT_TRUE(
        kerbolt::ticket::CreateTicketQrPicture(BuildTicketPreview(inputs).payload).has_value());
}

} // namespace
