// Text in every standard family, style and charset of an archival document: every byte a charset
// defines, drawn in each, keeps the claim and passes the validator, so the widths the document
// writes are the embedded program's own and every code drawn has its glyph. Every other byte
// from 32 to 255 either conforms too or takes the claim away with an error that says so.
#include "pdf/writer/Pagora.h"
#include "tests/pdf/writer/pdfa_support.h"
#include "tests/support/fixed_host.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_labels.h"

#include <gtest/gtest.h>

#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using pagora::Pagora;
using testing_support::RunCommand;
using testing_support::ShellQuoted;

struct Charset {
    int number;
    const char* codec; // Python's name of the code page
};

const Charset kCharsets[] = {{0, "cp1252"},   {238, "cp1250"}, {204, "cp1251"},
                             {161, "cp1253"}, {162, "cp1254"}, {186, "cp1257"}};

// The bytes from 32 to 255 that a code page defines as printable characters, as Python's own
// codecs decode them (an oracle apart from the library's tables).
std::string DefinedBytes(const char* codec);

// The bytes from 32 to 255 that DefinedBytes leaves out: undefined codes, DEL and the code page's
// control and format characters (the soft hyphen among them).
std::string OtherBytes(const char* codec) {
    const std::string defined = DefinedBytes(codec);
    std::string others;
    for (int b = 32; b < 256; ++b) {
        if (defined.find(static_cast<char>(b)) == std::string::npos) others += static_cast<char>(b);
    }
    return others;
}

std::string DefinedBytes(const char* codec) {
    const auto run =
        RunCommand("/usr/bin/python3 -c " +
                   ShellQuoted(std::string("import unicodedata\nfor b in range(32,256):\n"
                                           "    try: c=bytes([b]).decode('") +
                               codec +
                               "')\n    except UnicodeDecodeError: continue\n"
                               "    if unicodedata.category(c)[0]!='C': print(b)\n"));
    EXPECT_EQ(run.status, 0) << run.out;
    std::string bytes;
    std::istringstream lines(run.out);
    int value = 0;
    while (lines >> value)
        bytes += static_cast<char>(value);
    return bytes;
}

KERBOLT_TEST_LABEL(oracle, "PdfaTextBytes.*");
TEST(PdfaTextBytes, EveryDefinedByteInEveryFamilyStyleAndCharsetStaysArchival) {
    testing_support::TempDir dir;
    std::vector<std::string> paths;
    for (const Charset& charset : kCharsets) {
        const std::string bytes = DefinedBytes(charset.codec);
        ASSERT_GT(bytes.size(), 150u) << charset.codec;
        for (const char* family : {"Arial", "Times", "Courier"}) {
            SCOPED_TRACE(std::string(family) + " " + charset.codec);
            const std::string path =
                dir.File(std::string(family) + "-" + std::to_string(charset.number) + ".pdf");
            Pagora pdf(testing_support::MakeFixedHost());
            pdf.SetPDFa(true);
            pdf.BeginDoc(path);
            pdf.BeginPage();
            float y = 20;
            for (int style = 0; style < 4; ++style) {
                pdf.SetFont(family, 12, style, charset.number);
                for (std::size_t at = 0; at < bytes.size(); at += 32) {
                    pdf.DrawText(10, y, bytes.substr(at, 32));
                    y += 14;
                }
            }
            pdf.EndDoc();
            EXPECT_EQ(pdf.ErrNumber(), 0) << pdf.ErrSource() << ": " << pdf.ErrDescription();
            const auto check = RunCommand("qpdf --check " + ShellQuoted(path) + " 2>&1");
            EXPECT_EQ(check.status, 0) << check.out;
            EXPECT_TRUE(writer_test::ClaimsPdfa(path, dir.Path().string()));
            paths.push_back(path);
        }
    }
    const auto verdicts = writer_test::PreflightVerdicts(paths, dir.Path().string());
    for (std::size_t i = 0; i < verdicts.size(); ++i)
        EXPECT_TRUE(verdicts[i].first) << paths[i] << "\n" << verdicts[i].second;
}

// Each byte a charset leaves undefined or gives a control or format character, drawn alone
// between letters in every family and style: the document conforms and keeps its claim, or EndDoc
// takes the claim away with error 5 naming PDF/A, and the file stays clean.
TEST(PdfaTextBytes, EveryOtherByteConformsOrTakesTheClaimAway) {
    testing_support::TempDir dir;
    std::vector<std::string> kept;
    int dropped = 0;
    for (const Charset& charset : kCharsets) {
        for (const char byte : OtherBytes(charset.codec)) {
            const int code = static_cast<unsigned char>(byte);
            SCOPED_TRACE(std::string(charset.codec) + " byte " + std::to_string(code));
            const std::string path =
                dir.File(std::to_string(charset.number) + "-" + std::to_string(code) + ".pdf");
            Pagora pdf(testing_support::MakeFixedHost());
            pdf.SetPDFa(true);
            pdf.BeginDoc(path);
            pdf.BeginPage();
            float y = 20;
            for (const char* family : {"Arial", "Times", "Courier"}) {
                for (int style = 0; style < 4; ++style) {
                    pdf.SetFont(family, 12, style, charset.number);
                    pdf.DrawText(10, y, std::string("A") + byte + "B");
                    y += 14;
                }
            }
            pdf.EndDoc();
            const auto check = RunCommand("qpdf --check " + ShellQuoted(path) + " 2>&1");
            EXPECT_EQ(check.status, 0) << check.out;
            if (writer_test::ClaimsPdfa(path, dir.Path().string())) {
                EXPECT_EQ(pdf.ErrNumber(), 0) << pdf.ErrDescription();
                kept.push_back(path);
                continue;
            }
            ++dropped;
            EXPECT_EQ(pdf.ErrNumber(), 5);
            EXPECT_NE(pdf.ErrDescription().find("PDF/A"), std::string::npos)
                << pdf.ErrDescription();
        }
    }
    // DEL and the undefined codes of every charset are among the refused.
    EXPECT_GE(dropped, static_cast<int>(std::size(kCharsets)));
    const auto verdicts = writer_test::PreflightVerdicts(kept, dir.Path().string());
    for (std::size_t i = 0; i < verdicts.size(); ++i)
        EXPECT_TRUE(verdicts[i].first) << kept[i] << "\n" << verdicts[i].second;
}

} // namespace
