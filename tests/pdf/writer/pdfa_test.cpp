// PDF/A-1B documents checked by an independent validator (PDFBox Preflight), and the documents
// that cannot be archived because a font is missing.
#include "pdf/writer/Pagora.h"
#include "pdf/writer/document_metadata.h"
#include "pdf/writer/members.h"
#include "pdf/writer/writer.h"
#include "tests/pdf/writer/pdfa_support.h"
#include "tests/pdf/writer/writer_fixture.h"
#include "tests/support/fixed_host.h"
#include "tests/support/test_labels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

using pagora::Pagora;

const std::string kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The fixed host of the writer tests, with no free font installed for one standard family: it
// names no file for that family, or the path given in its place.
class HostWithoutFamily final : public pagora::PagoraHost {
public:
    explicit HostWithoutFamily(std::string family, std::string path = {})
        : missing_(std::move(family)), path_(std::move(path)) {}
    pagora::LocalTime Now() override { return fixed_.Now(); }
    void Randomize() override {}
    double Random() override { return fixed_.Random(); }
    void OpenDocument(const std::string&) override {}
    void ShowMessage(const std::string&) override {}
    std::string StandardFontFile(const std::string& family, int style) override {
        return family == missing_ ? path_ : PagoraHost::StandardFontFile(family, style);
    }

private:
    testing_support::FixedHost fixed_;
    std::string missing_;
    std::string path_;
};

class PdfaDocument : public writer_test::WriterTest {
protected:
    // Preflight's verdict on the written file; its font cache goes into the test's folder.
    testing_support::CommandResult Preflight() const {
        return Run(writer_test::PreflightCommand(dir_.Path().string()) + "%f 2>&1");
    }

    // One page with text in every standard text family and style, in two charsets; a TrueType
    // font in the Western and the Cyrillic charset; a picture; a link and a bookmark.
    void WriteEverything(Pagora& pdf) {
        pdf.SetPDFa(true);
        pdf.SetDocProperty("Archive", "Every element", "Kerbolt", "Tests", "Pagora",
                           "pdf, archive");
        pdf.BeginDoc(Path());
        pdf.BeginPage();
        pdf.AddBookmark("Start");
        float y = writer_test::DrawEveryFamily(pdf, 20, 11, 7, 161, "Ωμέγα Δέλτα");
        const std::string western = pdf.AddFont(kDejaVuSans, "Dejavu", true, 0);
        const std::string cyrillic = pdf.AddFont(kDejaVuSans, "DejavuCyr", true, 204);
        pdf.SetFont(western, 12);
        pdf.DrawText(10, y, Pagora::FromUtf8("Façade naïve"));
        y += 8;
        pdf.SetFont(cyrillic, 12, 0, 204);
        pdf.DrawText(10, y, Pagora::FromUtf8("Привет мир", 204));
        y += 8;
        pdf.AddImage("tile.png", writer_test::TilePng());
        pdf.DrawImage("tile.png", 10, y, 20, 20);
        pdf.SetFont("Arial", 10);
        pdf.DrawText(40, y + 10, "Kerbolt");
        pdf.LinkTo("https://example.org/");
        pdf.EndPage();
        pdf.EndDoc();
    }
};

KERBOLT_TEST_LABEL(oracle, "PdfaDocument.EveryKindOfContentPassesPreflight");
TEST_F(PdfaDocument, EveryKindOfContentPassesPreflight) {
    WriteEverything(pdf_);
    ASSERT_EQ(pdf_.ErrNumber(), 0) << pdf_.ErrDescription();
    ExpectValidPdf();
    const auto verdict = Preflight();
    EXPECT_EQ(verdict.status, 0) << verdict.out;
    EXPECT_NE(verdict.out.find("is a valid PDF/A-1b file"), std::string::npos) << verdict.out;

    // Every font is embedded, and the text reads back in its own charset.
    // Three families in four styles and a second charset, and the TrueType font twice.
    const auto embedded = Run("pdffonts %f | awk 'NR > 2 { print $(NF - 4) }' | sort | uniq -c");
    EXPECT_EQ(embedded.out, "     17 yes\n") << Run("pdffonts %f").out;
    const auto text = Run("pdftotext %f - 2>&1").out;
    for (const char* expected :
         {"Größe 12 € – ok", "Ωμέγα Δέλτα", "Façade naïve", "Привет мир", "Kerbolt"}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    }
}

KERBOLT_TEST_LABEL(oracle,
                   "PdfaDocument.AFontThatCannotBeFoundIsRecordedAndTheFileClaimsNoArchive");
TEST_F(PdfaDocument, AFontThatCannotBeFoundIsRecordedAndTheFileClaimsNoArchive) {
    Pagora pdf(std::make_shared<HostWithoutFamily>("TimesNewRoman"));
    WriteEverything(pdf);
    EXPECT_EQ(pdf.ErrNumber(), 53);
    EXPECT_EQ(pdf.ErrSource(), "Pagora.SetFont");
    EXPECT_NE(pdf.ErrDescription().find("no font file to embed TimesNewRoman"), std::string::npos)
        << pdf.ErrDescription();
    ExpectValidPdf();
    const std::string bytes = Bytes();
    EXPECT_EQ(bytes.find("pdfaid"), std::string::npos);
    EXPECT_EQ(bytes.find("/OutputIntents"), std::string::npos);
    EXPECT_EQ(bytes.find("GTS_PDFA1"), std::string::npos);
    // The text still shows, in the standard font.
    EXPECT_NE(Run("pdftotext %f - 2>&1").out.find("Größe 12 € – ok"), std::string::npos);
}

KERBOLT_TEST_LABEL(oracle, "PdfaDocument.AMissingTrueTypeFileIsRecordedAndTheRestStaysArchivable");
TEST_F(PdfaDocument, AMissingTrueTypeFileIsRecordedAndTheRestStaysArchivable) {
    pdf_.SetPDFa(true);
    pdf_.BeginDoc(Path());
    pdf_.BeginPage();
    EXPECT_EQ(pdf_.AddFont(dir_.File("absent.ttf"), "Absent", true, 204), "");
    EXPECT_EQ(pdf_.ErrNumber(), 53);
    EXPECT_EQ(pdf_.ErrSource(), "Pagora.AddFont");
    pdf_.SetFont("Arial", 12);
    pdf_.DrawText(10, 20, "Still archived");
    pdf_.EndPage();
    pdf_.EndDoc();
    const auto verdict = Preflight();
    EXPECT_EQ(verdict.status, 0) << verdict.out;
}

#ifndef _WIN32
// The host's font file is read as a caller's file is: a pipe in its place is refused at once
// rather than waited on, a folder or a device too, each with its number, and the document then
// claims no archive.
TEST_F(PdfaDocument, AHostFontFileThatCannotBeReadIsRefusedWithItsNumber) {
    const std::string fifo = dir_.File("font-pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string empty = dir_.File("empty.ttf");
    testing_support::WriteFileBytes(empty, "");
    const struct {
        const char* what;
        std::string path;
        int number;
    } cases[] = {
        {"a pipe", fifo, 75},          {"a folder", dir_.Path().string(), 75},
        {"a device", "/dev/zero", 75}, {"nothing", dir_.File("absent.ttf"), 53},
        {"an empty file", empty, 321},
    };
    int written = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Pagora pdf(std::make_shared<HostWithoutFamily>("Arial", c.path));
        const std::string path = dir_.File("host-font-" + std::to_string(++written) + ".pdf");
        pdf.SetPDFa(true);
        pdf.BeginDoc(path);
        pdf.BeginPage();
        pdf.SetFont("Arial", 12);
        pdf.DrawText(10, 20, "Kerbolt");
        EXPECT_EQ(pdf.ErrNumber(), c.number) << pdf.ErrDescription();
        EXPECT_EQ(pdf.ErrSource(), "Pagora.SetFont");
        pdf.EndPage();
        pdf.EndDoc();
        EXPECT_EQ(testing_support::ReadFileBytes(path).find("pdfaid"), std::string::npos);
    }
}
#endif

// The packet knows where it put its claim: blanked there, nothing of the claim is left and the
// lines around it stay whole. A packet that claims nothing says so.
TEST_F(PdfaDocument, ThePacketKnowsWhereItsClaimStands) {
    pdf_.SetPDFa(true);
    pagora::detail::XmpPacket packet = pagora::detail::BuildXmpMetadata(Writer());
    ASSERT_GT(packet.claim_length, 0U);
    const std::string claim = packet.text.substr(packet.claim_at, packet.claim_length);
    EXPECT_EQ(claim.find("  <rdf:Description rdf:about='' xmlns:pdfaid="), 0U) << claim;
    EXPECT_TRUE(claim.ends_with("</rdf:Description>")) << claim;
    packet.text.replace(packet.claim_at, packet.claim_length, packet.claim_length, ' ');
    EXPECT_EQ(packet.text.find("pdfaid"), std::string::npos);
    EXPECT_NE(packet.text.find("</rdf:Description>\n" + std::string(packet.claim_length, ' ') +
                               "\n</rdf:RDF>"),
              std::string::npos);
    pdf_.SetPDFa(false);
    EXPECT_EQ(pagora::detail::BuildXmpMetadata(Writer()).claim_length, 0U);
}

// A cause found after the packet went out (the page size is written after it) blanks the claim
// where the packet writer put it: the file keeps its offsets, and the packet its other lines.
KERBOLT_TEST_LABEL(oracle, "PdfaDocument.AClaimDroppedAfterThePacketWentOutIsBlankedInTheFile");
TEST_F(PdfaDocument, AClaimDroppedAfterThePacketWentOutIsBlankedInTheFile) {
    pdf_.SetPDFa(true);
    pdf_.SetPaperSize(255, 40000.5f, 200);
    pdf_.BeginDoc(Path());
    pdf_.BeginPage();
    pdf_.DrawLine(10, 10, 100, 10);
    pdf_.EndPage();
    pdf_.EndDoc();
    EXPECT_EQ(pdf_.ErrNumber(), 5);
    EXPECT_EQ(pdf_.ErrSource(), "Pagora.EndDoc");
    ExpectValidPdf();
    const std::string bytes = Bytes();
    EXPECT_EQ(bytes.find("pdfaid"), std::string::npos);
    EXPECT_NE(bytes.find("</xmp:CreatorTool>\n  </rdf:Description>\n   "), std::string::npos);
}

TEST_F(PdfaDocument, TheMetadataPacketIsWrappedForArchiveReaders) {
    pdf_.SetPDFa(true);
    const std::string packet = pagora::detail::BuildXmpMetadata(Writer()).text;
    EXPECT_EQ(packet.find("<?xpacket begin="), 0U);
    EXPECT_NE(packet.find("\n<x:xmpmeta xmlns:x='adobe:ns:meta/'>\n<rdf:RDF "), std::string::npos);
    EXPECT_NE(packet.find("</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end='r'?>"), std::string::npos);
    EXPECT_EQ(packet.find(" about="), std::string::npos); // every description says rdf:about
    EXPECT_NE(packet.find("<pdfaid:part>1</pdfaid:part>"), std::string::npos);
    // Outside PDF/A the packet keeps its form and claims nothing.
    pdf_.SetPDFa(false);
    const std::string plain = pagora::detail::BuildXmpMetadata(Writer()).text;
    EXPECT_EQ(plain.find("xmpmeta"), std::string::npos);
    EXPECT_EQ(plain.find("pdfaid"), std::string::npos);
}

} // namespace
