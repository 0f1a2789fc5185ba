// Texts given in the code page of a non-Western charset reach readers as the characters the
// caller meant in every text string the writer writes: notes, form fields (names, values,
// options, tooltips, button labels), bookmarks, document properties and attachment
// descriptions. Plain text keeps its bytes.
#include "pdf/writer/Pagora.h"
#include "pdf/writer/writer.h"
#include "tests/pdf/writer/writer_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_labels.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using pagora::Pagora;

// The UTF-16BE form of a text string, as an independent reading of the code page gives it.
std::string Utf16(const std::u16string& text) {
    std::string out = "\xFE\xFF";
    for (const char16_t unit : text) {
        out += static_cast<char>(unit >> 8);
        out += static_cast<char>(unit & 0xFF);
    }
    return out;
}

// The literal the writer writes for a caller's text in an unprotected document, and the one the
// bytes of a text string give: the escaping maps one to one, so the text strings are equal when
// the literals are.
std::string WrittenTextString(std::string_view text, int charset, bool ascii_only = false) {
    pagora::detail::WriterState s;
    std::string literal;
    pagora::detail::AppendTextString(s, literal, text, charset, ascii_only);
    return literal;
}
std::string Literal(const std::string& bytes) {
    return "(" + pagora::detail::EscapeString(bytes) + ")";
}

TEST(WrittenTextString, KeepsPlainBytesAndWritesOtherTextAsUtf16) {
    const struct {
        std::string text;
        int charset;
        std::string expected;
    } cases[] = {
        // ASCII and Latin-1 letters mean the same in PDFDocEncoding: their bytes stay.
        {"Plain (text) 123", 0, "Plain (text) 123"},
        {"Caf\xE9 \xFC\xDF", 0, "Caf\xE9 \xFC\xDF"},
        {"", 204, ""},
        {"abc", 204, "abc"},
        {"a\tb\r\nc", 161, "a\tb\r\nc"},
        // Cyrillic and Greek letters share their bytes with Latin-1 letters.
        {"\xC7\xE0\xEC\xE5\xF2\xEA\xE0", 204, Utf16(u"Заметка")},
        {"\xD3\xE7\xEC\xE5\xDF\xF9\xF3\xE7", 161, Utf16(u"Σημείωση")},
        {"\xD8iz", 238, Utf16(u"Řiz")},
        {"\xDE\xFE", 162, Utf16(u"Şş")},
        {"\xC0\xE0", 186, Utf16(u"Ąą")},
        // A Western text with a mark PDFDocEncoding holds at another code (euro, quotes,
        // dashes) or not at all (no-break space, soft hyphen).
        {"5 \x80", 0, Utf16(u"5 €")},
        {"\x93q\x94 \x96", 0, Utf16(u"“q” –")},
        {"a\xA0"
         "b\xAD",
         0, Utf16(u"a\u00A0b\u00AD")},
        // Bytes PDFDocEncoding reads as accents, and the codes it leaves undefined: DEL in
        // every charset, the controls other than tab, LF and CR.
        {"\x18\x7F", 0, Utf16(u"\u0018\u007F")},
        {"a\x7F", 161, Utf16(u"a\u007F")},
        {"a\x7F", 204, Utf16(u"a\u007F")},
        {"a\x01", 0, Utf16(u"a\u0001")},
        {std::string("a\0", 2), 0, Utf16(std::u16string(u"a\0", 2))},
        {"a\x0B", 238, Utf16(u"a\u000B")},
        // Plain bytes that would be read as a byte-order mark.
        {"\xFE\xFFx", 0, Utf16(u"þÿx")},
        {"\xEF\xBB\xBFx", 0, Utf16(u"ï»¿x")},
        // A code the code page leaves undefined.
        {"\x98", 204, Utf16(u"\uFFFD")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WrittenTextString(c.text, c.charset), Literal(c.expected)) << c.text;
    }
    // Archival document information: only printable ASCII stays, control characters go.
    EXPECT_EQ(WrittenTextString("Caf\xE9", 0, true), Literal(Utf16(u"Café")));
    EXPECT_EQ(WrittenTextString("a\x01"
                                "b",
                                0, true),
              Literal(Utf16(u"ab")));
    EXPECT_EQ(WrittenTextString("a\tb", 0, true), Literal("a\tb"));
    // DEL is no printable character: the archival form is UTF-16 too, as its metadata has it.
    for (const int charset : {0, 161, 162, 186, 204, 238})
        EXPECT_EQ(WrittenTextString("a\x7F", charset, true), Literal(Utf16(u"a\u007F"))) << charset;
}

// A text given as characters (a file name read from a path) follows the same rule, and its
// PDFDocEncoding form gives each character PDFDocEncoding's own code.
TEST(WrittenTextString, UnicodeTextsFollowTheSameRule) {
    const struct {
        std::u32string text;
        std::string expected;
        std::string doc_encoding;
    } cases[] = {
        {U"notes (1).txt", "notes (1).txt", "notes (1).txt"},
        {U"Caf\u00E9.txt", "Caf\xE9.txt", "Caf\xE9.txt"},
        {U"\u20AC \u201Cq\u201D", Utf16(u"\u20AC \u201Cq\u201D"), "\xA0 \x8Dq\x8E"},
        {U"\u0417\u0430.txt", Utf16(u"\u0417\u0430.txt"), "__.txt"},
        {U"a\u007F", Utf16(u"a\u007F"), "a_"},
        {U"\U0001F600.txt", Utf16(u"\U0001F600.txt"), "_.txt"},
        {U"\u00FE\u00FFx", Utf16(u"\u00FE\u00FFx"), "\xFE\xFFx"},
        {U"\u02D8\u00AD", Utf16(u"\u02D8\u00AD"), "\x18_"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pagora::detail::UnicodeTextString(c.text), c.expected) << c.expected;
        EXPECT_EQ(pagora::detail::DocEncodingForm(c.text, '_'), c.doc_encoding) << c.expected;
    }
}

class TextStringCharsets : public writer_test::WriterTest {};

// A Cyrillic and a Greek note, field, bookmark and attachment description, each given in its
// charset's code page under a font of that charset, and document properties given under the
// Cyrillic font: pikepdf and poppler read the caller's characters back.
KERBOLT_TEST_LABEL(oracle, "TextStringCharsets.*");
TEST_F(TextStringCharsets, NotesFieldsAndPropertiesReadBackInTheirCharacters) {
    const std::string attached = dir_.File("data.bin");
    std::ofstream(attached, std::ios::binary) << "bytes";
    const struct {
        int charset;
        std::string note, name, value, options, tooltip, bookmark, description;
    } scripts[] = {
        {204, "Заметка", "Поле", "Значение поля", "Один|Два", "Подсказка", "Глава", "Описание"},
        {161, "Σημείωση", "Πεδίο", "Τιμή πεδίου", "Ένα|Δύο", "Συμβουλή", "Κεφάλαιο", "Περιγραφή"},
    };
    pdf_.BeginDoc(Path());
    pdf_.SetFont("Arial", 12, 0, 204);
    pdf_.SetDocProperty(Pagora::FromUtf8("Заголовок", 204), Pagora::FromUtf8("Тема", 204),
                        Pagora::FromUtf8("Автор", 204));
    pdf_.SetLabel(1, Pagora::FromUtf8("Стр. ", 204));
    pdf_.BeginPage();
    float y = 20;
    for (const auto& s : scripts) {
        const auto in = [&s](const std::string& utf8) { return Pagora::FromUtf8(utf8, s.charset); };
        pdf_.SetFont("Arial", 12, 0, s.charset);
        pdf_.DrawNote(in(s.note), 10, y, 80, 20);
        pdf_.DrawField(in(s.name), 0, 100, y, 80, 20, in(s.value), 0, in(s.tooltip));
        pdf_.DrawField(in(s.name) + "2", 3, 200, y, 80, 20, in(s.options), 2);
        pdf_.DrawField(in(s.name) + "3", 5, 300, y, 80, 20, in(s.value));
        pdf_.AddBookmark(in(s.bookmark));
        std::string name = "data" + std::to_string(s.charset) + ".bin";
        EXPECT_TRUE(pdf_.AddAttach(attached, name, in(s.description)));
        pdf_.BeginLayer(in(s.bookmark) + " 1");
        pdf_.DrawText(10, y + 30, in(s.note));
        pdf_.EndLayer();
        y += 40;
    }
    pdf_.EndPage();
    pdf_.EndDoc();
    ASSERT_EQ(pdf_.ErrNumber(), 0) << pdf_.ErrDescription();
    ExpectValidPdf();

    const std::string script = R"PY(
import sys, pikepdf
pdf = pikepdf.open(sys.argv[1])
print("title", str(pdf.docinfo.Title))
print("subject", str(pdf.docinfo.Subject))
print("author", str(pdf.docinfo.Author))
for a in pdf.pages[0].Annots:
    if a.Subtype == "/FreeText":
        print("note", str(a.Contents))
    elif a.Subtype == "/Widget":
        parts = [str(a.T)]
        for key in ("/V", "/TU"):
            if key in a:
                parts.append(str(a[key]))
        if "/Opt" in a:
            parts.append("|".join(str(o) for o in a.Opt))
        if "/MK" in a and "/CA" in a.MK:
            parts.append(str(a.MK.CA))
        print("field", " ".join(parts))
with pdf.open_outline() as outline:
    for item in outline.root:
        for child in [item] + list(item.children):
            print("bookmark", child.title)
for group in pdf.Root.OCProperties.OCGs:
    print("layer", str(group.Name))
print("label", str(pdf.Root.PageLabels.Nums[1].P))
for name, spec in pdf.attachments.items():
    print("attachment", spec.description)
)PY";
    const std::string script_file = dir_.File("read.py");
    std::ofstream(script_file) << script;
    const auto read = Run("/usr/bin/python3 -W ignore '" + script_file + "' %f 2>&1");
    ASSERT_EQ(read.status, 0) << read.out;
    const std::string& out = read.out;
    for (const std::string& expected :
         {"title Заголовок", "subject Тема", "author Автор", "note Заметка", "bookmark Заголовок",
          "field Поле Значение поля Подсказка", "field Поле2 Два Один|Два",
          "field Поле3 Значение поля", "bookmark Глава", "attachment Описание", "layer Глава 1",
          "layer Κεφάλαιο 1", "label Стр. ", "note Σημείωση", "field Πεδίο Τιμή πεδίου Συμβουλή",
          "field Πεδίο2 Δύο Ένα|Δύο", "field Πεδίο3 Τιμή πεδίου", "bookmark Κεφάλαιο",
          "attachment Περιγραφή"}) {
        EXPECT_NE(out.find(expected + "\n"), std::string::npos) << expected << "\n" << out;
    }
    // poppler reads the document properties alike.
    const auto info = Run("pdfinfo -enc UTF-8 %f 2>&1");
    EXPECT_NE(info.out.find("Заголовок"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Тема"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Автор"), std::string::npos) << info.out;
}

// Plain Western text strings keep their bytes as they were written before.
TEST(TextStringBytes, PlainTextKeepsItsLiteral) {
    testing_support::TempDir dir;
    Pagora pdf;
    pdf.BeginDoc(dir.File("plain.pdf"));
    pdf.SetFont("Arial", 12);
    pdf.BeginPage();
    pdf.DrawNote("Caf\xE9 note", 10, 10, 80, 20);
    pdf.EndPage();
    pdf.EndDoc();
    std::ifstream in(dir.File("plain.pdf"), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(bytes.find("/Contents (Caf\xE9 note)"), std::string::npos);
}

} // namespace
