// Every value the reader interprets, written in place, as a reference, as a reference to a
// reference, as references that come back on themselves, and as a real where a whole number
// belongs: each read as written in place, or refused with a numbered error that says what is
// wrong, by every operation that reads it; and what the import writes is a valid file.
#include "pdf/import/object_syntax.h"
#include "pdf/writer/Pagora.h"
#include "tests/pdf/import/made_files.h"
#include "tests/pdf/import/reader_corpus.h"
#include "tests/support/fixed_host.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_labels.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using made_files::Deflate;
using made_files::Objects;
using reader_testing::Check;
using reader_testing::PageText;
using reader_testing::QpdfContent;
using testing_support::ReadFileBytes;
using testing_support::RunCommand;
using testing_support::ShellQuoted;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// How a value is written where it belongs.
enum class Form { kDirect, kIndirect, kIndirectToIndirect, kLooping, kReal };

constexpr Form kForms[] = {Form::kDirect, Form::kIndirect, Form::kIndirectToIndirect,
                           Form::kLooping, Form::kReal};

const char* FormName(Form form) {
    switch (form) {
    case Form::kDirect:
        return "Direct";
    case Form::kIndirect:
        return "Indirect";
    case Form::kIndirectToIndirect:
        return "IndirectToIndirect";
    case Form::kLooping:
        return "Looping";
    case Form::kReal:
        return "Real";
    }
    return "";
}

std::string Ref(int number) {
    return std::to_string(number) + " 0 R";
}

// The text written where the value belongs, the objects it needs added from number 20 on; real
// is the value written as a real (the form kReal).
std::string Place(Form form, const std::string& value, const std::string& real, Objects& objects) {
    switch (form) {
    case Form::kDirect:
        return value;
    case Form::kIndirect:
        objects[20] = value;
        return Ref(20);
    case Form::kIndirectToIndirect:
        objects[20] = Ref(21);
        objects[21] = value;
        return Ref(20);
    case Form::kLooping:
        objects[20] = Ref(21);
        objects[21] = Ref(20);
        return Ref(20);
    case Form::kReal:
        return real;
    }
    return value;
}

const std::string kText = [] {
    std::string content;
    for (int i = 0; i < 4; ++i) {
        content += "BT /F1 12 Tf 20 " + std::to_string(150 - 20 * i) + " Td (Resolved line " +
                   std::to_string(i) + ") Tj ET\n";
    }
    while (content.size() % 16 != 0)
        content += '\n';
    return content;
}();

// The parts of the one page every case reads: a 300 x 200 page turned by 90 degrees.
struct PageParts {
    std::string kids = "[3 0 R]";
    std::string count = "1";
    std::string box = "[0 0 300 200]";
    std::string rotate = "90";
    std::string contents = "5 0 R";
    std::string stream_entries = "/Filter /FlateDecode";
    std::string data = Deflate(kText);
    std::string length; // empty: the data's size
};

Objects PageObjects(const PageParts& p) {
    const std::string length = p.length.empty() ? std::to_string(p.data.size()) : p.length;
    return {
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids " + p.kids + " /Count " + p.count + " >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox " + p.box + " /Rotate " + p.rotate +
                " /Resources << /Font << /F1 4 0 R >> >> /Contents " + p.contents + " >>"},
        {4, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
        {5, "<< " + p.stream_entries + " /Length " + length + " >>\nstream\n" + p.data +
                "\nendstream"},
    };
}

std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string hex;
    for (const char c : bytes) {
        hex += digits[(static_cast<unsigned char>(c) >> 4) & 15];
        hex += digits[static_cast<unsigned char>(c) & 15];
    }
    return hex + ">";
}

// What each operation gives: 0 the page as written in place, else the error it raises (GetInfo
// records it and counts no page).
struct Expect {
    int info = 0;
    int page = 0;    // GetInfoPage
    int content = 0; // GetContentPage
    int import = 0;  // ImportPage
};

// Where a kind of value is read, and so which operations a bad value stops.
enum class ReadBy { kNobody, kGetInfo, kPageQuery, kContent };

Expect Failing(ReadBy by, int error) {
    switch (by) {
    case ReadBy::kNobody:
        return {};
    case ReadBy::kGetInfo:
        return {error, 0, 0, 0};
    case ReadBy::kPageQuery:
        return {0, error, 0, error};
    case ReadBy::kContent:
        return {0, 0, error, error};
    }
    return {};
}

struct Kind {
    const char* name;
    ReadBy read_by;
    int real_error;         // what a real where the value is read gives (0: read as its number)
    int indirect_error = 0; // values that must stand in place refuse a reference
    // The file with the value in the form given.
    std::function<std::string(Form)> file;
};

struct Case {
    std::string name;
    std::string file;
    Expect expect;
};

// A page file whose one part is the value of a kind in the form given, written where "{}" stands
// in the part's text.
std::function<std::string(Form)> PagePart(std::string PageParts::*part, std::string text,
                                          std::string value, std::string real,
                                          std::function<void(PageParts&)> setup = {}) {
    return [=](Form form) {
        PageParts parts;
        if (setup) setup(parts);
        Objects extra;
        std::string written = text;
        written.replace(written.find("{}"), 2, Place(form, value, real, extra));
        parts.*part = written;
        Objects objects = PageObjects(parts);
        objects.insert(extra.begin(), extra.end());
        return made_files::ClassicFile(objects);
    };
}

// The page and its font inside an object stream whose N and First are written as given.
std::string ObjectStreamFile(Form form, bool n_key) {
    Objects objects = PageObjects({});
    const std::string page = objects[3];
    const std::string font = objects[4];
    objects.erase(3);
    objects.erase(4);
    const std::string header = "3 0 4 " + std::to_string(page.size() + 1) + " ";
    const std::string body = page + "\n" + font + "\n";
    Objects extra;
    const std::string n = n_key ? Place(form, "2", "2.0", extra) : "2";
    const std::string first = n_key ? std::to_string(header.size())
                                    : Place(form, std::to_string(header.size()),
                                            std::to_string(header.size()) + ".0", extra);
    objects[9] =
        made_files::Stream("/Type /ObjStm /N " + n + " /First " + first + " /Filter /FlateDecode",
                           Deflate(header + body));
    objects.insert(extra.begin(), extra.end());
    return made_files::StreamIndexedFile(objects, {{3, {9, 0}}, {4, {9, 1}}});
}

// A file indexed by a cross-reference stream whose W or Index is written as given.
std::string IndexFile(Form form, bool widths) {
    // Objects 1 to 5, 20 and 21, and the stream's own 22.
    const std::string direct = widths ? "[1 4 2]" : "[0 23]";
    const std::string real = widths ? "[1 4.0 2]" : "[0 23.0]";
    Objects extra;
    const std::string value = Place(form, direct, real, extra);
    Objects objects = PageObjects({});
    objects[20] = extra.contains(20) ? extra[20] : "null";
    objects[21] = extra.contains(21) ? extra[21] : "null";
    std::string file = made_files::StreamIndexedFile(objects, {}, widths ? "" : "/Index " + value,
                                                     [](const std::string& rows) { return rows; });
    if (widths) file.replace(file.find("/W [1 4 2]"), 10, "/W " + value);
    return file;
}

// The page file updated once (object 5 rewritten), the update's Prev written as given.
std::string UpdateFile(Form form) {
    std::string file = made_files::ClassicFile(PageObjects({}));
    const std::string previous = file.substr(file.rfind("startxref\n") + 10);
    const std::string offset = previous.substr(0, previous.find('\n'));
    Objects extra;
    const std::string prev = Place(form, offset, offset + ".0", extra);
    std::string entries;
    for (const auto& [number, body] : extra) {
        char entry[32];
        std::snprintf(entry, sizeof entry, "%010zu 00000 n\r\n", file.size());
        file += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
        entries += std::to_string(number) + " 1\n" + entry;
    }
    const std::string content = made_files::Stream("/Filter /FlateDecode", Deflate(kText));
    char entry[32];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n\r\n", file.size());
    file += "5 0 obj\n" + content + "\nendobj\n";
    const std::size_t xref = file.size();
    file += "xref\n5 1\n" + std::string(entry) + entries +
            "trailer\n<< /Size 22 /Root 1 0 R /Prev " + prev + " >>\nstartxref\n" +
            std::to_string(xref) + "\n%%EOF\n";
    return file;
}

std::vector<Kind> Kinds() {
    const std::string rows = made_files::PngRows(kText, 16, 1, {2});
    auto predicted = [rows](PageParts& p) { p.data = Deflate(rows); };
    return {
        {"Filter", ReadBy::kContent, 0, 0,
         PagePart(&PageParts::stream_entries, "/Filter {}", "/FlateDecode", "/FlateDecode")},
        {"FilterElement", ReadBy::kContent, 0, 0,
         PagePart(&PageParts::stream_entries, "/Filter [/ASCIIHexDecode {}]", "/FlateDecode",
                  "/FlateDecode", [](PageParts& p) { p.data = Hex(Deflate(kText)); })},
        {"DecodeParms", ReadBy::kContent, 0, 0,
         PagePart(&PageParts::stream_entries, "/Filter /FlateDecode /DecodeParms {}",
                  "<< /Predictor 12 /Columns 16 >>", "<< /Predictor 12.0 /Columns 16.0 >>",
                  predicted)},
        {"DecodeParmsElement", ReadBy::kContent, 0, 0,
         PagePart(&PageParts::stream_entries, "/Filter [/FlateDecode] /DecodeParms [{}]",
                  "<< /Predictor 12 /Columns 16 >>", "<< /Predictor 12 /Columns 16.0 >>",
                  predicted)},
        {"DecodeParmsColumns", ReadBy::kContent, 0, 0,
         PagePart(&PageParts::stream_entries,
                  "/Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns {} >>", "16", "16.0",
                  predicted)},
        {"Length", ReadBy::kContent, 13, 0,
         PagePart(&PageParts::length, "{}", std::to_string(Deflate(kText).size()),
                  std::to_string(Deflate(kText).size()) + ".0")},
        {"Rotate", ReadBy::kPageQuery, 0, 0, PagePart(&PageParts::rotate, "{}", "90", "90.0")},
        {"MediaBox", ReadBy::kPageQuery, 0, 0,
         PagePart(&PageParts::box, "{}", "[0 0 300 200]", "[0.0 0.0 300.0 200.0]")},
        {"MediaBoxElement", ReadBy::kPageQuery, 0, 0,
         PagePart(&PageParts::box, "[0 0 {} 200]", "300", "300.0")},
        {"Count", ReadBy::kNobody, 0, 0, PagePart(&PageParts::count, "{}", "1", "1.0")},
        {"Kids", ReadBy::kGetInfo, 321, 0,
         PagePart(&PageParts::kids, "{}", "[3 0 R]", "[3.0 0 R]")},
        {"KidsElement", ReadBy::kGetInfo, 321, 0,
         PagePart(&PageParts::kids, "[{}]", "3 0 R", "3.0 0 R")},
        {"Contents", ReadBy::kContent, 321, 0,
         PagePart(&PageParts::contents, "{}", "5 0 R", "5.0 0 R")},
        {"N", ReadBy::kGetInfo, 13, 0, [](Form form) { return ObjectStreamFile(form, true); }},
        {"First", ReadBy::kGetInfo, 13, 0, [](Form form) { return ObjectStreamFile(form, false); }},
        {"W", ReadBy::kGetInfo, 13, 321, [](Form form) { return IndexFile(form, true); }},
        {"Index", ReadBy::kGetInfo, 13, 321, [](Form form) { return IndexFile(form, false); }},
        {"Prev", ReadBy::kGetInfo, 13, 321, [](Form form) { return UpdateFile(form); }},
    };
}

std::vector<Case> Cases() {
    std::vector<Case> cases;
    for (const Kind& kind : Kinds()) {
        for (const Form form : kForms) {
            Case c{std::string(kind.name) + FormName(form), kind.file(form), {}};
            if (form == Form::kLooping) {
                c.expect = Failing(kind.read_by, 321);
            } else if (form == Form::kReal) {
                c.expect = Failing(kind.read_by, kind.real_error);
            } else if (form != Form::kDirect) {
                c.expect = Failing(kind.read_by, kind.indirect_error);
            }
            cases.push_back(std::move(c));
        }
    }
    // A value that names itself, as the shortest loop.
    PageParts itself;
    itself.stream_entries = "/Filter /FlateDecode /DecodeParms 20 0 R";
    Objects objects = PageObjects(itself);
    objects[20] = "20 0 R";
    cases.push_back({"DecodeParmsNamesItself", made_files::ClassicFile(objects),
                     Failing(ReadBy::kContent, 321)});
    // A section whose Prev is its own offset.
    std::string file = UpdateFile(Form::kDirect);
    const std::size_t xref = file.rfind("\nxref\n") + 1;
    const std::size_t prev = file.rfind("/Prev ") + 6;
    file.replace(prev, file.find(' ', prev) - prev, std::to_string(xref));
    cases.push_back({"PrevNamesItself", file, Failing(ReadBy::kGetInfo, 321)});
    // An object stream whose N counts fewer objects than its header lists: the header is read.
    file = ObjectStreamFile(Form::kDirect, true);
    file.replace(file.find("/N 2"), 4, "/N 1");
    cases.push_back({"ObjectStreamListsMoreThanN", file, {}});
    return cases;
}

int ErrorOf(const std::function<void()>& run) {
    try {
        run();
    } catch (const pagora::PdfError& error) {
        EXPECT_NE(error.Description().find(" - "), std::string::npos)
            << "says what is wrong: " << error.Description();
        return error.Number();
    }
    return 0;
}

// Imports page 1 on a page of its own; the error raised, if any.
int ImportInto(const std::string& source, const std::string& out) {
    pagora::Pagora pdf(testing_support::MakeFixedHost());
    pdf.BeginDoc(out);
    pdf.BeginPage();
    const int error = ErrorOf([&] { pdf.ImportPage(source, 1, 0, 0); });
    pdf.EndPage();
    pdf.EndDoc();
    return error;
}

class ResolvedValues : public testing::TestWithParam<Case> {};

TEST_P(ResolvedValues, ReadAsWrittenInPlaceOrRefusedByNumber) {
    const Case& c = GetParam();
    TempDir dir;
    const std::string source = dir.File("source.pdf");
    WriteFileBytes(source, c.file);
    pagora::Pagora pdf(testing_support::MakeFixedHost());
    const int pages = pdf.GetInfo(source);
    if (c.expect.info != 0) {
        EXPECT_EQ(pages, 0);
        EXPECT_EQ(pdf.ErrNumber(), c.expect.info) << pdf.ErrDescription();
        EXPECT_NE(pdf.ErrDescription().find(" - "), std::string::npos) << pdf.ErrDescription();
        return;
    }
    ASSERT_EQ(pages, 1) << pdf.ErrDescription();
    EXPECT_EQ(pdf.ErrNumber(), 0) << pdf.ErrDescription();
    float width = 0, height = 0;
    std::int16_t rotate = 0;
    EXPECT_EQ(ErrorOf([&] { pdf.GetInfoPage(source, 1, &width, &height, &rotate); }),
              c.expect.page);
    if (c.expect.page == 0) {
        EXPECT_FLOAT_EQ(width, 300.0f);
        EXPECT_FLOAT_EQ(height, 200.0f);
        EXPECT_EQ(rotate, 90);
    }
    std::string content;
    EXPECT_EQ(ErrorOf([&] { content = pdf.GetContentPage(source, 1); }), c.expect.content);
    if (c.expect.content == 0) EXPECT_EQ(content, kText);
    const std::string out = dir.File("out.pdf");
    EXPECT_EQ(ImportInto(source, out), c.expect.import);
    if (c.expect.import != 0) return;
    // The form names its filter and parameters in place, never by the source's numbers, and in
    // one form: a single filter's name with its dictionary.
    const std::string written = ReadFileBytes(out);
    const std::size_t form = written.find("/Subtype /Form");
    ASSERT_NE(form, std::string::npos);
    const std::string head = written.substr(form, written.find("stream", form) - form);
    auto line = [&head](const std::string& key) {
        const std::size_t at = head.find(key);
        return at == std::string::npos ? std::string() : head.substr(at, head.find('\n', at) - at);
    };
    EXPECT_EQ(line("/Filter ").find(" R"), std::string::npos) << head;
    EXPECT_EQ(line("/DecodeParms ").find(" R"), std::string::npos) << head;
    if (line("/Filter ").starts_with("/Filter /") && !line("/DecodeParms ").empty()) {
        EXPECT_TRUE(line("/DecodeParms ").starts_with("/DecodeParms <<")) << head;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ResolvedValues, testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

// qpdf reads what this reader reads the same, and every import, refused or not, leaves a file
// that passes its check.
KERBOLT_TEST_LABEL(oracle, "ResolvedValues.QpdfReadsTheSame");
TEST(ResolvedValues, QpdfReadsTheSame) {
    TempDir dir;
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        const std::string source = dir.File("source.pdf");
        WriteFileBytes(source, c.file);
        const std::string out = dir.File("out.pdf");
        const int error = ImportInto(source, out);
        EXPECT_EQ(Check(out).status, 0) << Check(out).out;
        if (c.expect.info != 0 || c.expect.content != 0) continue;
        // qpdf takes an object whose whole value is a reference for its first number, with a
        // warning, where this reader follows the reference: the indirect-to-indirect forms, and
        // the indirect forms of a page's content and of a page in Kids, whose object is itself a
        // reference to a stream or a page.
        const bool qpdf_takes_a_number =
            c.name.find(FormName(Form::kIndirectToIndirect)) != std::string::npos ||
            c.name == "ContentsIndirect" || c.name == "KidsElementIndirect";
        if (!qpdf_takes_a_number && c.name.find(FormName(Form::kReal)) == std::string::npos) {
            EXPECT_EQ(QpdfContent(source, 1), kText);
        }
        if (error != 0) continue;
        EXPECT_NE(PageText(out, 1).find("Resolved line 3"), std::string::npos);
    }
}

} // namespace

namespace {

// ---- An index of millions of entries --------------------------------------------------------

// A zlib stream of `blocks` times 65,536 copies of row: one block compressed once and repeated
// (a fully flushed block ends on a byte and reaches back into nothing before it), so that a
// stream of millions of rows costs the test no more than one block.
std::string RepeatedRows(const std::string& row, std::size_t blocks) {
    std::string plain;
    for (int i = 0; i < 65536; ++i)
        plain += row;
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    std::string block(plain.size() + 1024, '\0');
    z.next_in = reinterpret_cast<Bytef*>(plain.data());
    z.avail_in = static_cast<uInt>(plain.size());
    z.next_out = reinterpret_cast<Bytef*>(block.data());
    z.avail_out = static_cast<uInt>(block.size());
    deflate(&z, Z_FULL_FLUSH);
    block.resize(block.size() - z.avail_out);
    deflateEnd(&z);
    const uLong one =
        adler32(1, reinterpret_cast<const Bytef*>(plain.data()), static_cast<uInt>(plain.size()));
    uLong sum = adler32(0, nullptr, 0);
    std::string out = "\x78\xDA";
    for (std::size_t i = 0; i < blocks; ++i) {
        out += block;
        sum = adler32_combine(sum, one, static_cast<z_off_t>(plain.size()));
    }
    out += std::string("\x03\x00", 2); // the last block, empty
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((sum >> shift) & 0xFF);
    return out;
}

// The page in a classic table (objects 1 to 5), updated by a cross-reference stream that lists
// every other number a document may hold (6 to 8,388,607) in rows of the widths given, each
// row as given: free entries, or entries in use that nothing reads.
std::string MillionsOfEntries(const std::string& widths, const std::string& row) {
    std::string file = made_files::ClassicFile(PageObjects({}));
    file.erase(file.rfind("startxref"));
    const std::size_t table = file.rfind("xref\n");
    const std::size_t at = file.size();
    file += "6 0 obj\n" +
            made_files::Stream("/Type /XRef /Size 8388608 /Index [6 8388602] /W " + widths +
                                   " /Root 1 0 R /Prev " + std::to_string(table) +
                                   " /Filter /FlateDecode",
                               RepeatedRows(row, 128)) +
            "\nendobj\nstartxref\n" + std::to_string(at) + "\n%%EOF\n";
    return file;
}

struct Millions {
    const char* name;
    std::string widths;
    std::string row;
};

const Millions kMillions[] = {
    {"Free", "[1 0 0]", std::string(1, '\0')},
    {"InUse", "[1 4 0]", std::string("\x01\x00\x00\x00\x09", 5)},
};

class IndexOfMillions : public testing::TestWithParam<Millions> {};

// A stream of kilobytes that lists every number a document may hold is read whole: the index
// keeps a bit for each free number and a few bytes for each object in use, and the rows are
// never held.
TEST_P(IndexOfMillions, IsReadWhole) {
    TempDir dir;
    const std::string source = dir.File("millions.pdf");
    WriteFileBytes(source, MillionsOfEntries(GetParam().widths, GetParam().row));
    pagora::Pagora pdf(testing_support::MakeFixedHost());
    ASSERT_EQ(pdf.GetInfo(source), 1) << pdf.ErrDescription();
    EXPECT_EQ(pdf.ErrNumber(), 0) << pdf.ErrDescription();
    EXPECT_EQ(pdf.GetContentPage(source, 1), kText);
    EXPECT_EQ(ImportInto(source, dir.File("out.pdf")), 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, IndexOfMillions, testing::ValuesIn(kMillions),
                         [](const auto& info) { return std::string(info.param.name); });

KERBOLT_TEST_LABEL(oracle, "IndexOfMillions.QpdfReadsItToo");
TEST(IndexOfMillions, QpdfReadsItToo) {
    TempDir dir;
    for (const Millions& c : kMillions) {
        SCOPED_TRACE(c.name);
        const std::string source = dir.File("millions.pdf");
        WriteFileBytes(source, MillionsOfEntries(c.widths, c.row));
        EXPECT_EQ(RunCommand("qpdf --show-npages " + ShellQuoted(source) + " 2>/dev/null").out,
                  "1\n");
    }
}

} // namespace
