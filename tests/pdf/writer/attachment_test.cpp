#include "tests/pdf/writer/writer_fixture.h"
#include "tests/support/pdf_inspect.h"
#include "tests/support/test_labels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using testing_support::RunCommand;
using testing_support::WriteFileBytes;

// Bytes that every filter must carry unchanged: all byte values, the PDF delimiters, CR and LF.
std::string SampleBytes() {
    std::string bytes;
    for (int round = 0; round < 40; ++round) {
        for (int b = 0; b < 256; ++b)
            bytes += static_cast<char>((b * 7 + round) & 0xFF);
    }
    return bytes + "(\\)\r\n endstream";
}

class AttachmentTest : public writer_test::WriterTest {
protected:
    // Each attachment as "name|description|sha256 of its bytes", in name order, read by pikepdf.
    std::string ReadAttachments(const std::string& password = "") const {
        return testing_support::InspectPdf(Path(), "attachments", {}, password).out;
    }
    static std::string Sha256(const std::string& path) {
        const auto out = RunCommand("sha256sum '" + path + "'").out;
        return out.substr(0, out.find(' '));
    }
    void WriteDocument(int compression) {
        pdf_.SetCompression(0, 0, compression);
        pdf_.BeginDoc(Path());
        pdf_.BeginPage();
        std::string zeta_name = "zeta (final).bin";
        EXPECT_TRUE(pdf_.AddAttach(zeta_, zeta_name, "Sample \\ data"));
        std::string alpha_name;
        EXPECT_TRUE(pdf_.AddAttach(alpha_, alpha_name));
        EXPECT_EQ(alpha_name, "alpha.txt"); // the folder is not part of the name
        pdf_.EndPage();
        pdf_.EndDoc();
    }
    std::string Expected() const {
        return "alpha.txt||" + Sha256(alpha_) + "\nzeta (final).bin|Sample \\ data|" +
               Sha256(zeta_) + "\n";
    }

    void SetUp() override {
        WriteFileBytes(zeta_, SampleBytes());
        WriteFileBytes(alpha_, "plain text\n");
    }
    std::string zeta_ = dir_.File("zeta.bin");
    std::string alpha_ = dir_.File("alpha.txt");
};

// Without filters, with deflate and with deflate behind ASCII85 the files come back byte for
// byte, and the name tree lists them in name order whatever the call order was.
KERBOLT_TEST_LABEL(oracle, "AttachmentTest.FilesComeBackUnchangedUnderEveryFilter");
TEST_F(AttachmentTest, FilesComeBackUnchangedUnderEveryFilter) {
    for (const int compression : {0, 2 | 0x900, 2 | 8 | 0x600}) {
        SCOPED_TRACE(compression);
        pdf_.Abort();
        WriteDocument(compression);
        EXPECT_EQ(pdf_.ErrNumber(), 0) << pdf_.ErrDescription();
        EXPECT_EQ(ReadAttachments(), Expected());
        EXPECT_EQ(Bytes().substr(0, 8), "%PDF-1.4");
        ExpectValidPdf();
    }
    // The second command-line reader agrees on the bytes of one of them.
    const std::string out = dir_.File("extracted.bin");
    EXPECT_EQ(Run("qpdf --show-attachment='zeta (final).bin' %f > '" + out + "'").status, 0);
    EXPECT_EQ(Sha256(out), Sha256(zeta_));
}

// A file larger than the pieces it is coded in (deflate codes a megabyte at a time, the other
// stages 64 KB) comes back byte for byte under each encoder alone, under the longest chain, and
// enciphered; qpdf extracts it (run-length decoding is among its specialized filters) and finds
// the file sound.
KERBOLT_TEST_LABEL(oracle, "AttachmentTest.LargeFileComesBackUnderEveryEncoderAndCipher");
TEST_F(AttachmentTest, LargeFileComesBackUnderEveryEncoderAndCipher) {
    std::string large;
    for (int block = 0; large.size() < (std::size_t{5} << 19); ++block) {
        large += SampleBytes();
        large += std::string(static_cast<std::size_t>(block % 300), static_cast<char>(block));
    }
    WriteFileBytes(zeta_, large);
    struct Case {
        int compression;
        bool protect;
    };
    for (const Case c : {Case{1, false}, Case{2 | 0x300, false}, Case{4, false}, Case{8, false},
                         Case{16, false}, Case{1 | 2 | 8 | 16, false}, Case{2 | 8, true}}) {
        SCOPED_TRACE(c.compression);
        pdf_.Abort();
        if (c.protect) pdf_.SetProtection(0x1000, "owner", "user");
        WriteDocument(c.compression);
        EXPECT_EQ(pdf_.ErrNumber(), 0) << pdf_.ErrDescription();
        const std::string out = dir_.File("extracted.bin");
        const auto extract = Run("qpdf --password=user --decode-level=specialized "
                                 "--show-attachment='zeta (final).bin' %f > '" +
                                 out + "'");
        EXPECT_EQ(extract.status, 0) << extract.out;
        EXPECT_EQ(Sha256(out), Sha256(zeta_));
        const auto check = Run("qpdf --check --password=user %f 2>&1");
        EXPECT_EQ(check.status, 0) << check.out;
    }
}

// In a protected document the names, descriptions and bytes are all decrypted correctly: the
// name tree's keys are encrypted with the key of the object that holds them.
KERBOLT_TEST_LABEL(oracle, "AttachmentTest.ProtectedDocumentDecryptsNamesAndBytes");
TEST_F(AttachmentTest, ProtectedDocumentDecryptsNamesAndBytes) {
    for (const int mode : {0, 0x1000}) {
        SCOPED_TRACE(mode);
        pdf_.Abort();
        pdf_.SetProtection(mode, "owner", "user");
        WriteDocument(2);
        EXPECT_EQ(ReadAttachments("user"), Expected());
        const auto check = Run("qpdf --check --password=user %f 2>&1");
        EXPECT_EQ(check.status, 0) << check.out;
    }
}

KERBOLT_TEST_LABEL(oracle, "AttachmentTest.FailuresAreRecordedAndWriteNothing");
TEST_F(AttachmentTest, FailuresAreRecordedAndWriteNothing) {
    pdf_.BeginDoc(Path());
    pdf_.BeginPage();
    const int objects_before = Writer().last_object_number;
    const std::string missing = dir_.File("missing.bin");
    std::string name;
    EXPECT_FALSE(pdf_.AddAttach(missing, name));
    EXPECT_EQ(pdf_.ErrNumber(), 53);
    EXPECT_EQ(pdf_.ErrSource(), "Pagora.AddAttach");
    EXPECT_EQ(pdf_.ErrDescription(), "File not found - " + missing);
    EXPECT_EQ(name, "");
    // A folder exists but cannot be read as a file.
    EXPECT_FALSE(pdf_.AddAttach(dir_.Path().string()));
    EXPECT_EQ(pdf_.ErrNumber(), 75);
    EXPECT_EQ(Writer().last_object_number, objects_before);
    pdf_.EndPage();
    pdf_.EndDoc();
    EXPECT_EQ(testing_support::InspectPdf(Path(), "attachment-count").out, "0\n");
    EXPECT_EQ(Bytes().substr(0, 8), "%PDF-1.3");
    ExpectValidPdf();
}

#ifndef _WIN32
// The file is coded through a file in the system's temporary folder, which it leaves empty; a
// temporary folder that does not exist fails the attachment, recorded, with nothing written.
KERBOLT_LINUX_ONLY("AttachmentTest.CodingGoesThroughTheTemporaryFolderAndLeavesItEmpty");
TEST_F(AttachmentTest, CodingGoesThroughTheTemporaryFolderAndLeavesItEmpty) {
    const char* saved = std::getenv("TMPDIR");
    const std::string saved_value = saved != nullptr ? saved : "";
    const std::filesystem::path folder = dir_.Path() / "coding";
    std::filesystem::create_directory(folder);
    pdf_.SetCompression(0, 0, 2);
    pdf_.BeginDoc(Path());
    pdf_.BeginPage();
    setenv("TMPDIR", folder.c_str(), 1);
    EXPECT_TRUE(pdf_.AddAttach(zeta_));
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    const int objects = Writer().last_object_number;
    setenv("TMPDIR", (folder / "missing").c_str(), 1);
    EXPECT_FALSE(pdf_.AddAttach(alpha_));
    EXPECT_NE(pdf_.ErrNumber(), 0);
    EXPECT_EQ(pdf_.ErrSource(), "Pagora.AddAttach");
    EXPECT_EQ(Writer().last_object_number, objects);
    if (saved != nullptr) {
        setenv("TMPDIR", saved_value.c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }
    pdf_.EndPage();
    pdf_.EndDoc();
    const std::string bytes = Bytes();
    EXPECT_NE(bytes.find("/Type /EmbeddedFile"), std::string::npos);
    EXPECT_EQ(bytes.find("/Type /EmbeddedFile", bytes.find("/Type /EmbeddedFile") + 1),
              std::string::npos);
}
#endif

// An attachment is listed under the characters of its name: one given in the code page of each
// charset, one taken from a path in UTF-8 (a character beyond the basic plane included), each
// read back exactly by pikepdf and poppler; /F holds the name in PDFDocEncoding for readers that
// know no /UF. Files of one name are all listed: each gets a key of its own in the name tree, a
// number after the name where no other file of the document is called so. A file attachment
// annotation names its file alike.
KERBOLT_TEST_LABEL(oracle, "AttachmentTest.NamesInEveryCharsetAndUtf8ReadBackExactly");
TEST_F(AttachmentTest, NamesInEveryCharsetAndUtf8ReadBackExactly) {
    const struct {
        int charset;
        std::string name; // UTF-8
    } given[] = {
        {0, "\u201CNotiz\u201D \u20AC5.txt"},
        {161, "Σημείωση.txt"},
        {162, "Ağaç ş.txt"},
        {186, "Ąžuolas.txt"},
        {204, "Заметка.txt"},
        {238, "Řeřicha.txt"},
        {0, "same.txt"},
        {0, "same.txt"},
        {0, "same.txt (2)"},
        {204, "same.txt"},
    };
    const std::string from_path = dir_.File("Файл 😀.txt");
    WriteFileBytes(from_path, "from a path\n");
    pdf_.BeginDoc(Path());
    pdf_.BeginPage();
    for (const auto& file : given) {
        pdf_.SetFont("Arial", 10, 0, file.charset);
        std::string name = pagora::Pagora::FromUtf8(file.name, file.charset);
        EXPECT_TRUE(pdf_.AddAttach(alpha_, name)) << file.name;
    }
    std::string name;
    EXPECT_TRUE(pdf_.AddAttach(from_path, name));
    EXPECT_EQ(name, "Файл 😀.txt"); // the caller sees the path's own bytes
    std::string content = from_path;
    pdf_.DrawPlaceHolder(content, 512, 50, 50, 10, 10);
    pdf_.EndPage();
    pdf_.EndDoc();
    ASSERT_EQ(pdf_.ErrNumber(), 0) << pdf_.ErrDescription();
    ExpectValidPdf();

    const auto read = testing_support::InspectPdf(Path(), "attachment-names");
    ASSERT_EQ(read.status, 0) << read.out;
    const auto lines = testing_support::Lines(read.out);
    const auto has = [&lines](const std::string& prefix) {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.starts_with(prefix); });
    };
    for (const std::string& key_and_name :
         {"“Notiz” €5.txt|“Notiz” €5.txt|", "Σημείωση.txt|Σημείωση.txt|", "Ağaç ş.txt|Ağaç ş.txt|",
          "Ąžuolas.txt|Ąžuolas.txt|", "Заметка.txt|Заметка.txt|", "Řeřicha.txt|Řeřicha.txt|",
          "same.txt|same.txt|", "same.txt (2)|same.txt (2)|", "same.txt (3)|same.txt|",
          "same.txt (4)|same.txt|", "Файл 😀.txt|Файл 😀.txt|", "annotation|Файл 😀.txt|"}) {
        EXPECT_TRUE(has(key_and_name)) << key_and_name << "\n" << read.out;
    }
    EXPECT_EQ(lines.size(), 12u) << read.out;
    // /F in PDFDocEncoding: its quotes and euro sign at their codes there, "_" for a character
    // it lacks.
    EXPECT_TRUE(has("“Notiz” €5.txt|“Notiz” €5.txt|8d4e6f74697a8e20a0352e747874")) << read.out;
    EXPECT_TRUE(has("Заметка.txt|Заметка.txt|5f5f5f5f5f5f5f2e747874")) << read.out;

    const auto listed = Run("pdfdetach -enc UTF-8 -list %f 2>&1");
    EXPECT_EQ(listed.status, 0) << listed.out;
    for (const std::string& shown :
         {": “Notiz” €5.txt\n", ": Σημείωση.txt\n", ": Ağaç ş.txt\n", ": Ąžuolas.txt\n",
          ": Заметка.txt\n", ": Řeřicha.txt\n", ": same.txt (2)\n",
          // pdfdetach writes each half of a surrogate pair on its own: the name beyond the basic
          // plane is read exactly by pikepdf above.
          ": Файл "}) {
        EXPECT_NE(listed.out.find(shown), std::string::npos) << shown << listed.out;
    }
    // Every file of one name is listed: three "same.txt" beside the one named with a number.
    EXPECT_EQ(testing_support::Count(listed.out, ": same.txt\n"), 3u) << listed.out;
}

TEST_F(AttachmentTest, NoOpenDocumentIsRecorded) {
    EXPECT_FALSE(pdf_.AddAttach(alpha_));
    EXPECT_EQ(pdf_.ErrNumber(), 52);
}

KERBOLT_TEST_LABEL(oracle, "AttachmentTest.PdfaModeAttachesNothing");
TEST_F(AttachmentTest, PdfaModeAttachesNothing) {
    pdf_.SetPDFa(true);
    pdf_.BeginDoc(Path());
    pdf_.BeginPage();
    std::string name;
    EXPECT_FALSE(pdf_.AddAttach(alpha_, name));
    EXPECT_EQ(name, "");
    // The caller learns why nothing was attached.
    EXPECT_EQ(pdf_.ErrNumber(), 5);
    EXPECT_NE(pdf_.ErrDescription().find("PDF/A"), std::string::npos) << pdf_.ErrDescription();
    pdf_.EndPage();
    pdf_.EndDoc();
    EXPECT_EQ(Bytes().find("/EmbeddedFile"), std::string::npos);
    ExpectValidPdf();
}

} // namespace
