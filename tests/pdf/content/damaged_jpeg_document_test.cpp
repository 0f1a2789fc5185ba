// JPEG files damaged in one marker segment at a time, placed in a document: each is refused
// with nothing written, or the independent readers draw it without a complaint.
#include "pdf/writer/Pagora.h"
#include "pdf/writer/members.h"
#include "tests/pdf/content/raster_fixture.h"
#include "tests/pdf/content/rendering.h"
#include "tests/pdf/writer/writer_fixture.h"
#include "tests/support/pdf_inspect.h"
#include "tests/support/test_labels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using testing_support::ReadFileBytes;

// A marker segment of a file: where its marker begins and how many bytes it spans (the marker
// and the length field included). A scan header is one segment; its coded data is none.
struct MarkedSegment {
    std::size_t at = 0;
    std::size_t size = 0;
    int code = 0;
};

// The segments of a sound file, found by the format's plain layout: every segment after the
// start of the image has a length, and a scan's coded data ends at the first 0xFF that is not
// followed by a stuffed zero or a restart code.
std::vector<MarkedSegment> SegmentsOf(const std::string& file) {
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(file.at(at)); };
    std::vector<MarkedSegment> segments = {{0, 2, 0xD8}};
    std::size_t p = 2;
    while (p + 1 < file.size()) {
        const int code = byte(p + 1);
        if (code == 0xD9) {
            segments.push_back({p, 2, code});
            break;
        }
        const std::size_t size = 2 + (std::size_t{byte(p + 2)} << 8 | byte(p + 3));
        segments.push_back({p, size, code});
        p += size;
        if (code != 0xDA) continue;
        while (!(byte(p) == 0xFF && byte(p + 1) != 0 && (byte(p + 1) < 0xD0 || byte(p + 1) > 0xD7)))
            ++p;
    }
    return segments;
}

struct Variant {
    std::string what;
    std::string bytes;
};

// Each segment cut (the file ends inside it), left out, and with each of its first bytes
// (marker, length and the table or header fields) set to 0, to 0xFF and to another value.
std::vector<Variant> DamagedVariants(const std::string& name, const std::string& file) {
    std::vector<Variant> variants;
    for (const MarkedSegment& segment : SegmentsOf(file)) {
        const std::string where =
            name + " segment " + std::to_string(segment.code) + " at " + std::to_string(segment.at);
        variants.push_back({where + " cut", file.substr(0, segment.at + segment.size / 2)});
        variants.push_back({where + " left out",
                            file.substr(0, segment.at) + file.substr(segment.at + segment.size)});
        for (std::size_t i = 0; i < segment.size && i < 24; ++i) {
            const auto original = static_cast<unsigned char>(file[segment.at + i]);
            for (const unsigned value : {0x00u, 0xFFu, original ^ 0x41u}) {
                if (value == original) continue;
                std::string bytes = file;
                bytes[segment.at + i] = static_cast<char>(value);
                variants.push_back(
                    {where + " byte " + std::to_string(i) + " = " + std::to_string(value),
                     std::move(bytes)});
            }
        }
    }
    return variants;
}

KERBOLT_TEST_LABEL(oracle, "DamagedJpegDocuments.*");
class DamagedJpegDocuments : public writer_test::WriterTest {
protected:
    using Files = raster_test::RasterFiles;
    static void SetUpTestSuite() { Files::Make(); }
    static void TearDownTestSuite() { Files::Remove(); }
};

TEST_F(DamagedJpegDocuments, EachIsRefusedOrDrawnWithoutAComplaint) {
    std::vector<Variant> variants;
    for (const char* name :
         {"progressive.jpg", "grey.jpg", "progressive_restart.jpg", "restart.jpg", "cyan.jpg"}) {
        const std::string file = ReadFileBytes(Files::File(name));
        ASSERT_GT(SegmentsOf(file).size(), 6u) << name;
        for (Variant& variant : DamagedVariants(name, file))
            variants.push_back(std::move(variant));
    }
    pdf_.BeginDoc(Path());
    auto& state = pagora::detail::StateOf(pdf_).writer;
    std::vector<std::string> placed;
    for (std::size_t i = 0; i < variants.size(); ++i) {
        const Variant& variant = variants[i];
        state.last_error_number = 0;
        const std::int64_t before = state.output_position;
        const std::string alias = "v" + std::to_string(i) + ".jpg";
        pdf_.AddImage(alias, {variant.bytes.begin(), variant.bytes.end()});
        const int error = pdf_.ErrNumber();
        if (error != 0) {
            // Refused, with nothing of it written: a damaged file (9), one no viewer draws (5),
            // a size past what the library places (7), or a cut before two bytes (53).
            EXPECT_TRUE(error == 9 || error == 5 || error == 7 || error == 53)
                << variant.what << ": " << error;
            EXPECT_EQ(state.output_position, before) << variant.what;
            continue;
        }
        pdf_.BeginPage();
        pdf_.DrawImage(alias, 0, 0, 32, 24);
        pdf_.EndPage();
        placed.push_back(variant.what);
    }
    // Every cut is refused; what is placed (damage in fields no decoder checks, such as
    // quantisation values or application data) is left to the readers below.
    for (const std::string& what : placed)
        EXPECT_EQ(what.find(" cut"), std::string::npos) << what;
    ASSERT_FALSE(placed.empty());
    pdf_.BeginPage();
    pdf_.EndPage();
    pdf_.EndDoc();

    const auto checked = Run("qpdf --check --decode-level=all %f 2>&1");
    EXPECT_EQ(checked.status, 0) << checked.out;
    EXPECT_EQ(checked.out.find("WARNING"), std::string::npos) << checked.out;
    const std::string mupdf = content_test::ErrorsOf("mutool draw -q -r 9 -o '" +
                                                     dir_.File("m%d.ppm") + "' '" + Path() + "'");
    const std::string poppler =
        content_test::ErrorsOf("pdftoppm -r 9 '" + Path() + "' '" + dir_.File("p") + "'");
    if (!mupdf.empty() || !poppler.empty()) {
        // Which pictures the readers complain about.
        for (std::size_t page = 1; page <= placed.size(); ++page) {
            const std::string n = std::to_string(page);
            const std::string one =
                content_test::ErrorsOf("mutool draw -q -r 9 -o /dev/null -F pnm '" + Path() + "' " +
                                       n) +
                content_test::ErrorsOf("pdftoppm -r 9 -f " + n + " -l " + n + " '" + Path() +
                                       "' '" + dir_.File("q") + "'");
            EXPECT_EQ(one, "") << placed[page - 1];
        }
    }
    EXPECT_EQ(mupdf, "");
    EXPECT_EQ(poppler, "");
}

TEST_F(DamagedJpegDocuments, ArithmeticCodingIsRefusedWithNothingWritten) {
    pdf_.BeginDoc(Path());
    pdf_.BeginPage();
    auto& state = pagora::detail::StateOf(pdf_).writer;
    for (const char* name : {"rgb.jpg", "progressive.jpg", "restart.jpg"}) {
        // The same picture recoded with arithmetic coding by an independent encoder.
        const std::string coded = dir_.File(std::string("arithmetic-") + name);
        const auto made = testing_support::RunCommand("jpegtran -arithmetic -outfile '" + coded +
                                                      "' '" + Files::File(name) + "' 2>&1");
        ASSERT_EQ(made.status, 0) << made.out;
        const std::int64_t before = state.output_position;
        state.last_error_number = 0;
        pdf_.DrawImage(coded, 0, 0, 20, 20);
        EXPECT_EQ(pdf_.ErrNumber(), 5) << name;
        EXPECT_EQ(state.output_position, before) << name;
        // The picture itself is sound: coded back with Huffman tables it is placed.
        const std::string huffman = dir_.File(std::string("huffman-") + name);
        ASSERT_EQ(testing_support::RunCommand("jpegtran -optimize -outfile '" + huffman + "' '" +
                                              coded + "' 2>&1")
                      .status,
                  0);
        state.last_error_number = 0;
        pdf_.DrawImage(huffman, 0, 0, 20, 20);
        EXPECT_EQ(pdf_.ErrNumber(), 0) << name;
    }
    pdf_.EndPage();
    pdf_.EndDoc();
    ExpectValidPdf();
}

} // namespace
