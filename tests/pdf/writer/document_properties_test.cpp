// Document properties reach readers as the characters the caller meant: each property in the
// code page of the font in force when it was set, whatever was set later under another charset,
// and a byte PDFDocEncoding leaves undefined (DEL) written so that the information dictionary
// and the metadata agree, in plain and archival documents alike.
#include "pdf/writer/Pagora.h"
#include "tests/pdf/writer/pdfa_support.h"
#include "tests/support/fixed_host.h"
#include "tests/support/pdf_inspect.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_labels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using pagora::Pagora;

// One document: the properties set in calls of their own, each under a font of its charset.
struct PropertyCall {
    int charset;
    // Title, subject, author, creator, producer, keywords, in UTF-8.
    std::string title, subject, author, creator, producer, keywords;
};

struct PropertyCase {
    const char* name;
    std::vector<PropertyCall> calls;
    // The properties read back, in the order of the "properties" query, each as Python's repr
    // of the text (a DEL shows as "\x7f").
    std::vector<std::string> expected;
};

std::vector<PropertyCase> Cases() {
    std::vector<PropertyCase> cases = {
        // The author, creator and producer are kept from the first call (the second leaves them
        // empty); title, subject and keywords come from the second.
        {"cyrillic then greek",
         {{204, "Заголовок", "Тема", "Автор", "Создатель", "Изготовитель", "ключ"},
          {161, "Τίτλος", "Θέμα", "", "", "", "λέξη"}},
         {"Title 'Τίτλος'", "Subject 'Θέμα'", "Author 'Автор'", "Keywords 'λέξη'",
          "Creator 'Создатель'", "Producer 'Изготовитель'"}},
        {"central european then turkish",
         {{238, "Název", "Předmět", "Řehoř", "Tvůrce", "Výrobce", "klíč"},
          {162, "Başlık", "Konu", "", "", "", "anahtar ğ"}},
         {"Title 'Başlık'", "Subject 'Konu'", "Author 'Řehoř'", "Keywords 'anahtar ğ'",
          "Creator 'Tvůrce'", "Producer 'Výrobce'"}},
    };
    // A DEL in every property, beside a letter of each charset.
    const struct {
        int charset;
        const char* letter;
    } dels[] = {{0, "é"}, {161, "λ"}, {162, "ş"}, {186, "ą"}, {204, "ж"}, {238, "ř"}};
    for (const auto& del : dels) {
        const std::string l = del.letter;
        PropertyCase c{
            "del",
            {{del.charset, "T\x7F" + l, "S\x7F", "A\x7F" + l, "C\x7F", "P\x7F", "K\x7F" + l}},
            {}};
        for (const char* key : {"Title 'T\\x7f", "Subject 'S\\x7f", "Author 'A\\x7f",
                                "Keywords 'K\\x7f", "Creator 'C\\x7f", "Producer 'P\\x7f"}) {
            const std::string k = key;
            const bool lettered = k[0] == 'T' || k[0] == 'A' || k[0] == 'K';
            c.expected.push_back(k + (lettered ? l : "") + "'");
        }
        cases.push_back(c);
    }
    return cases;
}

void WriteDocument(const std::string& path, const PropertyCase& c, bool pdfa) {
    Pagora pdf(testing_support::MakeFixedHost());
    pdf.SetPDFa(pdfa);
    pdf.BeginDoc(path);
    for (const PropertyCall& call : c.calls) {
        const auto in = [&call](const std::string& utf8) {
            return Pagora::FromUtf8(utf8, call.charset);
        };
        pdf.SetFont("Arial", 12, 0, call.charset);
        pdf.SetDocProperty(in(call.title), in(call.subject), in(call.author), in(call.creator),
                           in(call.producer), in(call.keywords));
    }
    pdf.BeginPage();
    pdf.DrawRect(10, 10, 50, 20, 4);
    pdf.EndPage();
    pdf.EndDoc();
    EXPECT_EQ(pdf.ErrNumber(), 0) << pdf.ErrDescription();
}

// pikepdf reads every property back as given, from the information dictionary and from the
// metadata; poppler agrees on the dictionary; Preflight passes every archival document.
KERBOLT_TEST_LABEL(oracle, "DocumentProperties.*");
TEST(DocumentProperties, EachKeepsItsCharsetAndDelMatchesTheMetadata) {
    testing_support::TempDir dir;
    std::vector<std::string> archival;
    int n = 0;
    for (const PropertyCase& c : Cases()) {
        for (const bool pdfa : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (pdfa ? " archival" : " plain") + " " +
                         std::to_string(c.calls.front().charset));
            const std::string path = dir.File("properties" + std::to_string(++n) + ".pdf");
            WriteDocument(path, c, pdfa);
            const auto check = testing_support::RunCommand("qpdf --check '" + path + "' 2>&1");
            EXPECT_EQ(check.status, 0) << check.out;
            const auto read = testing_support::InspectPdf(path, "properties");
            ASSERT_EQ(read.status, 0) << read.out;
            const std::vector<std::string> lines = testing_support::Lines(read.out);
            for (const std::string& expected : c.expected) {
                EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end())
                    << expected << "\n"
                    << read.out;
                // The metadata says the same, where it holds the property.
                const std::string xmp = "xmp " + expected;
                const std::string key = expected.substr(0, expected.find(' '));
                for (const std::string& line : lines) {
                    if (line.starts_with("xmp " + key + " ")) EXPECT_EQ(line, xmp);
                }
            }
            if (c.calls.size() > 1) {
                const auto info =
                    testing_support::RunCommand("pdfinfo -enc UTF-8 '" + path + "' 2>&1");
                // The author, set under the first charset, as poppler reads it.
                const std::string author = c.expected[2].substr(8, c.expected[2].size() - 9);
                EXPECT_NE(info.out.find(author), std::string::npos) << author << "\n" << info.out;
            }
            if (pdfa) archival.push_back(path);
        }
    }
    const auto verdicts = writer_test::PreflightVerdicts(archival, dir.Path().string());
    for (std::size_t i = 0; i < verdicts.size(); ++i)
        EXPECT_TRUE(verdicts[i].first) << archival[i] << "\n" << verdicts[i].second;
}

} // namespace
