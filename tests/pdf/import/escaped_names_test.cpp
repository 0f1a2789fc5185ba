// A name is what it decodes to: every key and name value the reader interprets, written plain and
// with a "#xx" escape (in the trailer, the catalog, page tree nodes, pages, streams, filters and
// their parameters, object and cross-reference streams, the document information), read through
// GetInfo, GetInfoPage, GetContentPage and ImportPage as qpdf (through pikepdf) reads the same
// file; and the import of the pages written in names every reader takes.
#include "pdf/import/object_syntax.h"
#include "pdf/import/scanner.h"
#include "pdf/writer/Pagora.h"
#include "tests/pdf/import/made_files.h"
#include "tests/pdf/import/reader_corpus.h"
#include "tests/support/fixed_host.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_labels.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testing_support::RunCommand;
using testing_support::ShellQuoted;

// ---- The names a file is written in -----------------------------------------------------------

// How a layout writes a name: "/" and the name, escaped or not.
using Namer = std::function<std::string(const std::string&)>;

// The name with one of its bytes (the middle one) written as "#xx" in lower case.
std::string EscapedName(const std::string& name) {
    const std::size_t at = name.size() / 2;
    char escape[4];
    std::snprintf(escape, sizeof escape, "#%02x", static_cast<unsigned char>(name[at]));
    return "/" + name.substr(0, at) + escape + name.substr(at + 1);
}

// Escapes `escaped` wherever the layout writes it ("*": every name), and notes every name the
// layout writes.
Namer NamerFor(const std::string& escaped, std::set<std::string>* written = nullptr) {
    return [escaped, written](const std::string& name) {
        if (written != nullptr) written->insert(name);
        return escaped == "*" || escaped == name ? EscapedName(name) : "/" + name;
    };
}

// ---- Stream encodings ---------------------------------------------------------------------------

std::string HexEncode(const std::string& data) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (const char c : data) {
        out += kDigits[static_cast<unsigned char>(c) >> 4];
        out += kDigits[static_cast<unsigned char>(c) & 15];
    }
    return out + ">";
}

std::string Ascii85Encode(const std::string& data) {
    std::string out;
    for (std::size_t i = 0; i < data.size(); i += 4) {
        const std::size_t n = std::min<std::size_t>(4, data.size() - i);
        std::uint32_t value = 0;
        for (std::size_t k = 0; k < 4; ++k)
            value = value << 8 | (k < n ? static_cast<unsigned char>(data[i + k]) : 0u);
        char digits[5];
        for (int k = 4; k >= 0; --k) {
            digits[k] = static_cast<char>('!' + value % 85);
            value /= 85;
        }
        out.append(digits, n + 1);
    }
    return out + "~>";
}

std::string RunLengthEncode(const std::string& data) {
    std::string out;
    for (std::size_t i = 0; i < data.size(); i += 128) {
        const std::size_t n = std::min<std::size_t>(128, data.size() - i);
        out += static_cast<char>(n - 1);
        out += data.substr(i, n);
    }
    return out + static_cast<char>(128);
}

// The content of the pages: text in the font the resources name, and a filled box, so that a
// page that lost its content or its font renders differently. Rows of 8 bytes for the predictor.
std::string PageContent(int part) {
    std::string content =
        part == 1 ? "BT /F1 24 Tf 30 120 Td (Escaped) Tj ET" : "0 0 1 rg 30 30 120 60 re f";
    if (part == 3) content = "0 1 0 rg 160 30 60 60 re f";
    content += " ";
    while (content.size() % 8 != 0)
        content += ' ';
    return content;
}

// A stream whose Length is written as given.
std::string StreamOf(const Namer& n, const std::string& entries, const std::string& data,
                     const std::string& length) {
    return "<< " + entries + " " + n("Length") + " " + length + " >>\nstream\n" + data +
           "\nendstream";
}

std::string Resources(const Namer& n) {
    return n("Font") + " << " + n("F1") + " 8 0 R >>";
}

std::string Font(const Namer& n) {
    return "<< " + n("Type") + " " + n("Font") + " " + n("Subtype") + " " + n("Type1") + " " +
           n("BaseFont") + " " + n("Helvetica") + " >>";
}

std::string Information(const Namer& n, const std::string& title) {
    return "<< " + n("Title") + " (" + title + ") " + n("Author") + " (An author) " + n("Subject") +
           " (A subject) " + n("Creator") + " (A creator) " + n("Producer") + " (A producer) >>";
}

std::string PredictedFlate(const std::string& data) {
    return made_files::Deflate(made_files::PngRows(data, 8, 1, {2}));
}

std::string PredictorParms(const Namer& n) {
    return "<< " + n("Predictor") + " 12 " + n("Colors") + " 1 " + n("BitsPerComponent") + " 8 " +
           n("Columns") + " 8 >>";
}

constexpr const char* kTitle = "Escaped names, updated";

// ---- Layout 1: a classic table updated once, one page of three content streams under every
// abbreviated filter name, its box, turn and resources inherited from the root node.
std::string ClassicLayout(const Namer& n) {
    made_files::Objects o;
    o[1] = "<< " + n("Type") + " " + n("Catalog") + " " + n("Pages") + " 2 0 R >>";
    o[2] = "<< " + n("Type") + " " + n("Pages") + " " + n("Kids") + " [3 0 R] " + n("Count") +
           " 1 " + n("MediaBox") + " [0 0 300 200] " + n("Rotate") + " 90 " + n("Resources") +
           " << " + Resources(n) + " >> >>";
    o[3] = "<< " + n("Type") + " " + n("Pages") + " " + n("Parent") + " 2 0 R " + n("Kids") +
           " [4 0 R] " + n("Count") + " 1 >>";
    o[4] = "<< " + n("Type") + " " + n("Page") + " " + n("Parent") + " 3 0 R " + n("CropBox") +
           " [0 0 300 200] " + n("Contents") + " [5 0 R 6 0 R 7 0 R] >>";
    const std::string first = HexEncode(PredictedFlate(PageContent(1)));
    o[5] = StreamOf(n,
                    n("Filter") + " [" + n("AHx") + " " + n("FlateDecode") + "] " +
                        n("DecodeParms") + " [null " + PredictorParms(n) + "]",
                    first, "9 0 R");
    const std::string second = Ascii85Encode(made_files::LzwEncode(PageContent(2), false));
    o[6] = StreamOf(n,
                    n("Filter") + " [" + n("A85") + " " + n("LZW") + "] " + n("DecodeParms") +
                        " [null << " + n("EarlyChange") + " 0 >>]",
                    second, std::to_string(second.size()));
    const std::string third = RunLengthEncode(PageContent(3));
    o[7] = StreamOf(n, n("Filter") + " [" + n("RL") + "]", third, std::to_string(third.size()));
    o[8] = Font(n);
    o[9] = std::to_string(first.size());
    o[10] = Information(n, "Escaped names");

    std::string out = "%PDF-1.4\n";
    const auto offsets = made_files::AppendObjects(out, o);
    const std::size_t xref = out.size();
    const std::string id = "<00112233445566778899aabbccddeeff>";
    out += "xref\n0 11\n" + made_files::TableEntries(offsets, 11);
    out += "trailer\n<< " + n("Size") + " 11 " + n("Root") + " 1 0 R " + n("Info") + " 10 0 R " +
           n("ID") + " [" + id + id + "] >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    // The update: the information rewritten, its section naming the one before.
    const std::size_t info = out.size();
    out += "10 0 obj\n" + Information(n, kTitle) + "\nendobj\n";
    const std::size_t update = out.size();
    char entry[32];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n\r\n", info);
    out += "xref\n10 1\n" + std::string(entry) + "trailer\n<< " + n("Size") + " 11 " + n("Root") +
           " 1 0 R " + n("Info") + " 10 0 R " + n("Prev") + " " + std::to_string(xref) +
           " >>\nstartxref\n" + std::to_string(update) + "\n%%EOF\n";
    return out;
}

// ---- Layout 2: cross-reference streams (the newer naming the older) and object streams (one
// extending the other), two pages: one of a single stream, copied by the import as stored with
// its filters, one of two streams under the filters' full names.

// Rows of a cross-reference stream (W [1 4 2]), PNG Up-predicted for Columns 7 and compressed.
struct Row {
    int type;
    std::uint64_t field2;
    int field3;
};
std::string XrefRows(const std::vector<Row>& rows) {
    std::string data;
    for (const Row& r : rows) {
        data += static_cast<char>(r.type);
        for (int shift = 24; shift >= 0; shift -= 8)
            data += static_cast<char>((r.field2 >> shift) & 0xFF);
        data += static_cast<char>((r.field3 >> 8) & 0xFF);
        data += static_cast<char>(r.field3 & 0xFF);
    }
    return made_files::Deflate(made_files::PngRows(data, 7, 1, {2}));
}

std::string XrefStream(const Namer& n, int number, const std::string& index, int size,
                       const std::string& more, const std::vector<Row>& rows) {
    const std::string data = XrefRows(rows);
    return std::to_string(number) + " 0 obj\n" +
           StreamOf(n,
                    n("Type") + " " + n("XRef") + " " + n("Size") + " " + std::to_string(size) +
                        " " + n("W") + " [1 4 2] " + n("Index") + " " + index + " " + n("Root") +
                        " 1 0 R " + n("Info") + " 10 0 R " + n("Filter") + " " + n("FlateDecode") +
                        " " + n("DecodeParms") + " << " + n("Predictor") + " 12 " + n("Columns") +
                        " 7 >> " + more,
                    data, std::to_string(data.size())) +
           "\nendobj\n";
}

std::string ObjectStreamOf(const Namer& n, const std::vector<std::pair<int, std::string>>& held,
                           const std::string& more) {
    std::string header, body;
    for (const auto& [number, text] : held) {
        header += std::to_string(number) + " " + std::to_string(body.size()) + " ";
        body += text + "\n";
    }
    const std::string data = made_files::Deflate(header + body);
    return StreamOf(n,
                    n("Type") + " " + n("ObjStm") + " " + n("N") + " " +
                        std::to_string(held.size()) + " " + n("First") + " " +
                        std::to_string(header.size()) + " " + n("Filter") + " " + n("FlateDecode") +
                        " " + more,
                    data, std::to_string(data.size()));
}

std::string StreamsLayout(const Namer& n) {
    const std::string catalog =
        "<< " + n("Type") + " " + n("Catalog") + " " + n("Pages") + " 2 0 R >>";
    const std::string root = "<< " + n("Type") + " " + n("Pages") + " " + n("Kids") +
                             " [3 0 R 13 0 R] " + n("Count") + " 2 " + n("Resources") + " << " +
                             Resources(n) + " >> >>";
    const std::string page_one = "<< " + n("Type") + " " + n("Page") + " " + n("Parent") +
                                 " 2 0 R " + n("MediaBox") + " [0 0 300 200] " + n("Rotate") +
                                 " 90 " + n("Contents") + " 5 0 R >>";
    made_files::Objects o;
    o[3] = page_one;
    const std::string data = HexEncode(PredictedFlate(PageContent(1) + PageContent(2)));
    o[5] = StreamOf(n,
                    n("Filter") + " [" + n("ASCIIHexDecode") + " " + n("Fl") + "] " +
                        n("DecodeParms") + " [null " + PredictorParms(n) + "]",
                    data, std::to_string(data.size()));
    const std::string lzw = Ascii85Encode(made_files::LzwEncode(PageContent(2), true));
    o[6] = StreamOf(n, n("Filter") + " [" + n("ASCII85Decode") + " " + n("LZWDecode") + "]", lzw,
                    std::to_string(lzw.size()));
    const std::string runs = RunLengthEncode(PageContent(3));
    o[7] = StreamOf(n, n("Filter") + " " + n("RunLengthDecode"), runs, std::to_string(runs.size()));
    o[13] = "<< " + n("Type") + " " + n("Page") + " " + n("Parent") + " 2 0 R " + n("MediaBox") +
            " [0 0 300 200] " + n("Rotate") + " 90 " + n("Contents") + " [6 0 R 7 0 R] >>";
    o[12] = ObjectStreamOf(n, {{8, Font(n)}, {10, Information(n, "Escaped names")}}, "");
    o[11] = ObjectStreamOf(n, {{1, catalog}, {2, root}}, n("Extends") + " 12 0 R");

    std::string out = "%PDF-1.5\n";
    const auto offsets = made_files::AppendObjects(out, o);
    const int size = 15;
    const std::size_t older = out.size();
    std::vector<Row> rows;
    for (int number = 0; number < size; ++number) {
        if (number == 1 || number == 2) {
            rows.push_back({2, 11, number - 1});
        } else if (number == 8 || number == 10) {
            rows.push_back({2, 12, number == 8 ? 0 : 1});
        } else if (number == 14) {
            rows.push_back({1, older, 0});
        } else if (const auto at = offsets.find(number); at != offsets.end()) {
            rows.push_back({1, at->second, 0});
        } else {
            rows.push_back({0, 0, 0});
        }
    }
    out += XrefStream(n, 14, "[0 15]", size, "", rows);
    out += "startxref\n" + std::to_string(older) + "\n%%EOF\n";
    // The update: the information rewritten in the file, in a stream naming the one before.
    const std::size_t info = out.size();
    out += "10 0 obj\n" + Information(n, kTitle) + "\nendobj\n";
    const std::size_t newer = out.size();
    out += XrefStream(n, 15, "[10 1 15 1]", size + 1, n("Prev") + " " + std::to_string(older),
                      {{1, info, 0}, {1, newer, 0}});
    out += "startxref\n" + std::to_string(newer) + "\n%%EOF\n";
    return out;
}

// ---- Layout 3: a hybrid file, a classic table whose trailer names with XRefStm the stream that
// lists the page tree's root, held in an object stream.
std::string HybridLayout(const Namer& n) {
    made_files::Objects o;
    o[1] = "<< " + n("Type") + " " + n("Catalog") + " " + n("Pages") + " 2 0 R >>";
    o[3] = "<< " + n("Type") + " " + n("Page") + " " + n("Parent") + " 2 0 R " + n("MediaBox") +
           " [0 0 300 200] " + n("Rotate") + " 90 " + n("Contents") + " 5 0 R >>";
    const std::string data = made_files::Deflate(PageContent(1) + PageContent(2));
    o[5] = StreamOf(n, n("Filter") + " " + n("FlateDecode"), data, std::to_string(data.size()));
    o[8] = Font(n);
    o[10] = Information(n, kTitle);
    o[11] = ObjectStreamOf(
        n,
        {{2, "<< " + n("Type") + " " + n("Pages") + " " + n("Kids") + " [3 0 R] " + n("Count") +
                 " 1 " + n("Resources") + " << " + Resources(n) + " >> >>"}},
        "");
    std::string out = "%PDF-1.5\n";
    const auto offsets = made_files::AppendObjects(out, o);
    const std::size_t stream = out.size();
    out += XrefStream(n, 12, "[2 1]", 13, "", {{2, 11, 0}});
    const std::size_t xref = out.size();
    auto listed = offsets;
    listed[12] = stream;
    out += "xref\n0 13\n" + made_files::TableEntries(listed, 13);
    out += "trailer\n<< " + n("Size") + " 13 " + n("Root") + " 1 0 R " + n("Info") + " 10 0 R " +
           n("XRefStm") + " " + std::to_string(stream) + " >>\nstartxref\n" + std::to_string(xref) +
           "\n%%EOF\n";
    return out;
}

struct Layout {
    const char* name;
    std::string (*build)(const Namer&);
};
const Layout kLayouts[] = {
    {"classic", ClassicLayout}, {"streams", StreamsLayout}, {"hybrid", HybridLayout}};

// ---- What the readers make of a file ------------------------------------------------------------

std::string Hex(const std::string& bytes) {
    return HexEncode(bytes).substr(0, bytes.size() * 2);
}

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// The reading of a file as one line per page after a line of the document, in the form the
// oracle script prints; the import's forms in a second text.
struct Reading {
    std::string document;
    std::string imported;
};

Reading OurReading(const std::string& source, const std::string& output) {
    pagora::Pagora pdf(testing_support::MakeFixedHost());
    Reading r;
    std::string title, subject, author;
    const std::int32_t pages = pdf.GetInfo(source, &title, &subject, &author);
    r.document = "pages=" + std::to_string(pages) + " title=" + title + " author=" + author +
                 " subject=" + subject + "\n";
    if (pdf.ErrNumber() != 0) r.document += "error " + pdf.ErrDescription() + "\n";
    for (std::int32_t page = 1; page <= pages; ++page) {
        float width = 0, height = 0;
        std::int16_t rotate = 0;
        pdf.GetInfoPage(source, page, &width, &height, &rotate);
        r.document += "size=" + Number(width) + "x" + Number(height) +
                      " rotate=" + std::to_string(rotate) +
                      " content=" + Hex(pdf.GetContentPage(source, page)) + "\n";
        if (pdf.ErrNumber() != 0) r.document += "error " + pdf.ErrDescription() + "\n";
    }
    pdf.BeginDoc(output);
    for (std::int32_t page = 1; page <= pages; ++page) {
        pdf.BeginPage();
        pdf.ImportPage(source, page, 0, 0);
        pdf.EndPage();
    }
    pdf.EndDoc();
    r.imported = pdf.ErrNumber() == 0 ? "" : "error " + pdf.ErrDescription() + "\n";
    return r;
}

// pikepdf (qpdf) reads the sources and the imports: for a source the same lines as OurReading
// gives, and the forms its import must hold (each page's streams decoded, several joined with a
// line feed); for an import its check's findings, and each page's form decoded with the filters
// the form names.
constexpr const char* kOracle = R"(import pikepdf, sys
every = pikepdf.StreamDecodeLevel.specialized
def inherited(node, key):
    for _ in range(64):
        if node is None: return None
        if key in node: return node[key]
        node = node.get('/Parent')
def source(path):
    pdf = pikepdf.open(path)
    info = pdf.docinfo
    out = 'pages=%d title=%s author=%s subject=%s\n' % (len(pdf.pages),
        str(info.get('/Title', '')), str(info.get('/Author', '')), str(info.get('/Subject', '')))
    forms = 'problems=0\n'
    for page in pdf.pages:
        box = [float(x) for x in inherited(page.obj, '/MediaBox')]
        contents = page.obj.Contents
        streams = list(contents) if isinstance(contents, pikepdf.Array) else [contents]
        parts = [s.read_bytes(decode_level=every) for s in streams]
        data = b''.join(parts).replace(b'\r\n', b'\n')
        out += 'size=%gx%g rotate=%d content=%s\n' % (box[2] - box[0], box[3] - box[1],
            int(inherited(page.obj, '/Rotate') or 0), data.hex())
        forms += 'form=%s\n' % b'\n'.join(parts).hex()
    return out + '--\n' + forms
def imported(path):
    pdf = pikepdf.open(path)
    out = 'problems=%d\n' % len(pdf.check())
    forms = {}
    for page in pdf.pages:
        forms.update(dict(page.obj.Resources.XObject.items()))
    for name in sorted(forms):
        form = forms[name]
        written = [form.get(k) for k in ('/Filter', '/DecodeParms')]
        out += 'form=%s filter=%s\n' % (form.read_bytes(decode_level=every).hex(),
            ' '.join('-' if o is None else o.unparse().decode() for o in written))
    return out
for one, two in zip(sys.argv[1::2], sys.argv[2::2]):
    sys.stdout.write(source(one) + '--\n' + imported(two) + '==\n')
)";

// The oracle's readings of the files, in the order given: the document, the forms its import
// must hold and the forms it holds.
struct OracleReading {
    std::string document;
    std::string expected_forms;
    std::string imported;
};

std::vector<OracleReading>
OracleReadings(const testing_support::TempDir& dir,
               const std::vector<std::pair<std::string, std::string>>& files) {
    const std::string script = dir.File("oracle.py");
    testing_support::WriteFileBytes(script, kOracle);
    std::string command = "/usr/bin/python3 " + ShellQuoted(script);
    for (const auto& [source, output] : files)
        command += " " + ShellQuoted(source) + " " + ShellQuoted(output);
    const std::string out = RunCommand(command + " 2>&1").out;
    std::vector<OracleReading> readings;
    std::size_t pos = 0;
    for (std::size_t end; (end = out.find("==\n", pos)) != std::string::npos; pos = end + 3) {
        const std::string one = out.substr(pos, end - pos);
        const std::size_t first = one.find("--\n");
        const std::size_t second = one.find("--\n", first + 3);
        readings.push_back({one.substr(0, first), one.substr(first + 3, second - first - 3),
                            one.substr(second + 3)});
    }
    EXPECT_EQ(readings.size(), files.size()) << out;
    return readings;
}

// The form lines without their filters (what the filters are is compared on its own).
std::string FormContents(const std::string& imported) {
    std::string out;
    std::istringstream lines(imported);
    for (std::string line; std::getline(lines, line);)
        out += line.substr(0, line.find(" filter=")) + "\n";
    return out;
}

class EscapedNames : public testing::TestWithParam<Layout> {
protected:
    testing_support::TempDir dir_;
};

TEST_P(EscapedNames, EveryNameReadsAsItDecodes) {
    const Layout layout = GetParam();
    // The table: every name the layout writes, each escaped on its own, then all at once.
    std::set<std::string> written;
    const std::string plain = layout.build(NamerFor("", &written));
    std::vector<std::string> cases{""};
    cases.insert(cases.end(), written.begin(), written.end());
    cases.push_back("*");

    std::vector<std::pair<std::string, std::string>> files;
    std::vector<Reading> ours;
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const std::string source = dir_.File("source" + std::to_string(k) + ".pdf");
        const std::string output = dir_.File("import" + std::to_string(k) + ".pdf");
        const std::string bytes = layout.build(NamerFor(cases[k]));
        ASSERT_TRUE(cases[k].empty() || bytes != plain) << cases[k] << " is not written";
        testing_support::WriteFileBytes(source, bytes);
        ours.push_back(OurReading(source, output));
        files.emplace_back(source, output);
    }
    const std::vector<OracleReading> oracle = OracleReadings(dir_, files);
    ASSERT_EQ(oracle.size(), cases.size());
    for (std::size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(std::string(layout.name) + ", escaped: " +
                     (cases[k].empty()  ? "none"
                      : cases[k] == "*" ? "all"
                                        : cases[k]));
        // qpdf reads every spelling alike, and so does this reader.
        EXPECT_EQ(oracle[k].document, oracle[0].document);
        EXPECT_EQ(ours[k].document, oracle[k].document);
        // The import copies what the page holds, in names every reader takes.
        EXPECT_EQ(ours[k].imported, "");
        EXPECT_EQ(FormContents(oracle[k].imported), oracle[k].expected_forms);
        EXPECT_EQ(oracle[k].imported, oracle[0].imported);
    }
    EXPECT_NE(oracle[0].document.find(std::string("title=") + kTitle), std::string::npos)
        << oracle[0].document;

    // The pages imported from the file written in escapes alone show what the plain file's do.
    for (const std::size_t k : {std::size_t{0}, cases.size() - 1}) {
        const auto image =
            reader_testing::Render(files[k].second, 1, dir_.File("page" + std::to_string(k)));
        std::size_t dark = 0;
        for (const char c : image.pixels)
            dark += static_cast<unsigned char>(c) < 128 ? 1 : 0;
        EXPECT_GT(dark, 100u) << "import " << k << " renders blank";
    }
}

KERBOLT_TEST_LABEL(oracle, "Layouts/EscapedNames.*");
INSTANTIATE_TEST_SUITE_P(Layouts, EscapedNames, testing::ValuesIn(kLayouts),
                         [](const testing::TestParamInfo<Layout>& info) {
                             return std::string(info.param.name);
                         });

// The trailer's Encrypt read as it decodes: a file that names its encryption in an escape is
// refused as encrypted, as the plain one is.
TEST(EscapedNames, EncryptionIsSeenInEitherSpelling) {
    testing_support::TempDir dir;
    for (const std::string& escaped : {std::string(), std::string("Encrypt")}) {
        SCOPED_TRACE(escaped.empty() ? "plain" : "escaped");
        const Namer n = NamerFor(escaped);
        made_files::Objects o;
        o[1] = "<< /Type /Catalog /Pages 2 0 R >>";
        o[2] = "<< /Type /Pages /Kids [] /Count 0 >>";
        o[3] = "<< /Filter /Standard /V 1 /R 2 /O <00> /U <00> /P -4 >>";
        const std::string source = dir.File("encrypted.pdf");
        testing_support::WriteFileBytes(
            source, made_files::ClassicFile(o, "/Root 1 0 R " + n("Encrypt") + " 3 0 R"));
        pagora::Pagora pdf(testing_support::MakeFixedHost());
        bool encrypted = false;
        EXPECT_EQ(pdf.GetInfo(source, nullptr, nullptr, nullptr, &encrypted), 0);
        EXPECT_TRUE(encrypted);
        EXPECT_EQ(pdf.ErrNumber(), 321);
    }
}

// ---- The name reader itself --------------------------------------------------------------------

// A name's escapes decoded, a "#" without two hexadecimal digits after it standing for itself,
// and the one written form every spelling gives.
TEST(NameReader, DecodesEscapesAndWritesOneForm) {
    struct Case {
        const char* written;
        const char* bytes;
        const char* canonical;
    };
    const Case cases[] = {
        {"/Kids", "Kids", "/Kids"},
        {"/K#69ds", "Kids", "/Kids"},
        {"/K#69#64s", "Kids", "/Kids"},
        {"/Fl#61teDecode", "FlateDecode", "/FlateDecode"},
        {"/A#20B", "A B", "/A#20B"},
        {"/a#2fb", "a/b", "/a#2Fb"},
        {"/A#23", "A#", "/A#23"},
        {"/A#", "A#", "/A#23"},
        {"/A#4", "A#4", "/A#234"},
        {"/A#zz", "A#zz", "/A#23zz"},
        {"/A#4g", "A#4g", "/A#234g"},
        {"/", "", "/"},
        {"/\xC3\xA9", "\xC3\xA9", "/#C3#A9"},
    };
    for (const Case& c : cases) {
        const std::string text = std::string(c.written) + " 1";
        const pagora::detail::NameRead name = pagora::detail::ReadName(text, 0);
        EXPECT_EQ(name.bytes, c.bytes) << c.written;
        EXPECT_EQ(name.end, std::string(c.written).size()) << c.written;
        std::size_t end = 0;
        EXPECT_EQ(pagora::detail::CanonicalName(text, 0, end), c.canonical) << c.written;
        // The written form reads back as the same bytes.
        EXPECT_EQ(pagora::detail::ReadName(std::string(c.canonical), 0).bytes, c.bytes);
    }
}

// Every reader of object text sees the decoded name: the dictionary walk, its entries, a name
// value, the value parser, the tokens, the key search; the text the reader hands on holds each
// name in its one form.
TEST(NameReader, EveryReaderOfTextSeesTheDecodedName) {
    using namespace pagora::detail;
    const std::string text = "<< /T#79pe /Pag#65 /K#69ds [1 0 R] /A#20B 2 /L#65ngth 5 >>";
    EXPECT_TRUE(FindDictKey(text, "Kids"));
    EXPECT_TRUE(FindDictKey(text, "A B"));
    EXPECT_FALSE(FindDictKey(text, "K#69ds"));
    EXPECT_EQ(DictValue(text, "Length"), "5");
    EXPECT_EQ(NameAt(text, *FindDictKey(text, "Type")), "/Page");
    std::vector<std::string> keys;
    for (const DictEntry& entry : DictEntries(text))
        keys.push_back(entry.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"Type", "Kids", "A B", "Length"}));
    EXPECT_EQ(ParsedValueAt(text, 11), "/Page");
    EXPECT_EQ(NormaliseObjectText(text), "<< /Type /Page /Kids [1 0 R] /A#20B 2 /Length 5 >>");
    // A "#" in a string or a comment is no escape.
    EXPECT_EQ(NormaliseObjectText("<< /A (/B#41) /C <2F> >> % /D#41\n"),
              "<< /A (/B#41) /C <2F> >> ");
    ScanState scan;
    ScanSetSource(scan, text);
    std::int32_t start = 0;
    ASSERT_TRUE(FindKey(scan, "Length ", start));
    EXPECT_EQ(ReadNumberToken(scan), 5);
    ScanSetPos(scan, 0);
    ASSERT_TRUE(FindKey(scan, "Type", start));
    EXPECT_EQ(ReadToken(scan).text, "/Page");
    ScanSetPos(scan, 0);
    ASSERT_TRUE(FindKey(scan, "Ty", start)); // a prefix of the decoded name: after its "#79"
    EXPECT_EQ(scan.pos, 8);
    EXPECT_EQ(ReadTokens("/F#31 12 Tf").front().text, "/F1");
}

} // namespace
