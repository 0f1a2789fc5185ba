/*
 * Checks the JPEG reader by building byte streams from small segment helpers and comparing what
 * ReadJpeg returns: size, colour space, start offset, the inverted flag and an error number. Each
 * case begins with kStart and then varies one part: a frame, a table, a scan, coded data or the
 * end. Tail and kTail supply a minimal sound remainder of tables, one scan, kCoded and the end.
 * The fixture test reads sample files through RasterFixtures, and the other tests build every byte
 * themselves. Cases are table-driven, and each failure names its case by its description, code or
 * data size.
 */
#include "pdf/content/jpeg_reader.h"

#include "tests/pdf/content/raster_fixture.h"
#include "tests/support/test_labels.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using pagora::detail::JpegResult;
using pagora::detail::kRefusedSilently;
using pagora::detail::ReadJpeg;
using raster_test::AsBytes;

// Goes through AsBytes so that each case can hold any bytes in a std::string, embedded zeros
// included.
JpegResult Read(const std::string& bytes) {
    return ReadJpeg(AsBytes(bytes));
}

// Builds 0xFF, the marker code, then a big-endian length that counts its own two bytes but not the
// marker. A six-byte body gives length 8, written as bytes 0 and 8. Each byte keeps only the low
// eight bits of its value, so the tests keep bodies well under 64 KiB.
std::string Segment(int code, const std::string& body) {
    const std::size_t length = body.size() + 2;
    return std::string{'\xff', static_cast<char>(code), static_cast<char>(length >> 8),
                       static_cast<char>(length & 0xFF)} +
           body;
}

// A frame header: precision, height 8, width 8 (one block), the components (each numbered, not
// subsampled, with quantisation table 0).
std::string Frame(int code, int components, int precision = 8) {
    // Braced chars keep the embedded zeros of the two-byte height and width, which a plain string
    // literal would end at.
    std::string body = {static_cast<char>(precision), '\0', '\x08', '\0', '\x08',
                        static_cast<char>(components)};
    // Components are numbered from 1, so the identifiers that Scan writes for 1 to n match a frame
    // of at least n components.
    for (int c = 1; c <= components; ++c)
        body += {static_cast<char>(c), '\x11', '\0'};
    return Segment(code, body);
}

// A quantisation table segment: precision and slot, then the values.
std::string Quantisation(int precision_and_slot, std::size_t values = 64) {
    // The first byte is exactly what the caller passes, so the out-of-range slot and precision
    // cases only change this argument. A values count under 64 gives a table cut short.
    return Segment(0xDB, static_cast<char>(precision_and_slot) + std::string(values, '\x01'));
}

// A Huffman table segment: class and slot, the sixteen counts, then the values given.
std::string Huffman(int class_and_slot, const std::string& counts, std::size_t values) {
    // Counts shorter than sixteen are padded with zeros by the resize. The number of values
    // appended is independent of the counts, so a case can make them disagree.
    std::string body = static_cast<char>(class_and_slot) + counts;
    // Seventeen is the class-and-slot byte plus the sixteen counts; anything past that in counts
    // is cut.
    body.resize(17, '\0');
    return Segment(0xC4, body + std::string(values, '\0'));
}

// A scan header over components 1 to n, all with Huffman slots 0, with a spectral range and
// approximation (first, last, high and low bits).
std::string Scan(int components, int first = 0, int last = 63, int approximation = 0,
                 int tables = 0x00) {
    // Two bytes follow per component, its identifier and the table byte. The default 0x00 chooses
    // slot 0 for both Huffman classes, and 0x22 moves both to slot 2.
    std::string body = {static_cast<char>(components)};
    for (int c = 1; c <= components; ++c)
        body += {static_cast<char>(c), static_cast<char>(tables)};
    // The defaults 0, 63 and 0 describe a full sequential scan; progressive cases narrow the band
    // or set the approximation byte.
    body += {static_cast<char>(first), static_cast<char>(last), static_cast<char>(approximation)};
    return Segment(0xDA, body);
}

// The coded data of one scan of the test frames: with the tables below every block codes as
// one bit per coefficient band (a zero difference, an end of block), so one byte holds a
// scan of up to four blocks.
const std::string kCoded = std::string(1, '\0');

const std::string kStart = std::string("\xff\xd8", 2);
const std::string kEnd = "\xff\xd9";
// The tables a sequential scan of the test frames needs (quantisation slot 0, DC and AC Huffman
// slot 0), then a scan over three components and the end.
const std::string kTables =
    Quantisation(0x00) + Huffman(0x00, "\x01", 1) + Huffman(0x10, "\x01", 1);
// The component count must match the frame, which is why one- and four-component frames call
// Tail(1) or Tail(4) and not kTail.
std::string Tail(int components = 3) {
    return kTables + Scan(components) + kCoded + kEnd;
}
// Initialised after kTables and kCoded because definitions in one file are initialised in order;
// moving it above them would read empty strings.
const std::string kTail = Tail();

// Only renames RasterFixtures so that these tests can load sample files with Bytes.
class JpegFixtures : public raster_test::RasterFixtures {};

KERBOLT_TEST_LABEL(oracle, "JpegFixtures.*");
// start is the offset where the picture begins in the data. junk.jpg expects 21, so the reader
// reports that offset rather than assuming the picture starts at byte 0.
TEST_F(JpegFixtures, TheFrameHeaderGivesSizeAndColourSpace) {
    const struct {
        const char* name;
        int width, height;
        const char* space;
        std::size_t start;
    } cases[] = {
        {"rgb.jpg", 24, 16, "DeviceRGB", 0},         {"grey.jpg", 17, 9, "DeviceGray", 0},
        {"progressive.jpg", 32, 24, "DeviceRGB", 0}, {"cyan.jpg", 8, 8, "DeviceCMYK", 0},
        {"junk.jpg", 24, 16, "DeviceRGB", 21},
    };
    for (const auto& c : cases) {
        // Stops at the first file that fails, since its size and space would be meaningless next
        // to an error.
        const JpegResult result = Read(Bytes(c.name));
        ASSERT_EQ(result.error, 0) << c.name;
        EXPECT_EQ(result.width, c.width) << c.name;
        EXPECT_EQ(result.height, c.height) << c.name;
        EXPECT_EQ(result.colour_space, c.space) << c.name;
        EXPECT_EQ(result.start, c.start) << c.name;
    }
    // The encoder marks its CMYK samples as inverted.
    EXPECT_TRUE(Read(Bytes("cyan.jpg")).inverted);
    EXPECT_FALSE(Read(Bytes("rgb.jpg")).inverted);
}

// For 0xC2 the scan string holds a DC scan, its coded byte and then an AC scan. A single full-band
// scan is refused in a progressive frame.
TEST(JpegReader, OnlyFrameHeadersOfDrawableProcessesAreTaken) {
    for (const int code : {0xC0, 0xC1, 0xC2}) {
        // A Huffman table (C4) before it looks like a frame header but is passed over; fill
        // bytes may precede a marker.
        const std::string scan = code == 0xC2 ? Scan(1, 0, 0) + kCoded + Scan(1, 1, 63) : Scan(1);
        // kTables defines DC slot 0 again after the extra table, and error 0 shows that a later
        // definition of a slot is accepted.
        const JpegResult result = Read(kStart + Huffman(0x00, "\x01\x01", 2) + "\xff\xff" +
                                       Frame(code, 1) + kTables + scan + kCoded + kEnd);
        EXPECT_EQ(result.error, 0) << code;
        EXPECT_EQ(result.width, 8);
        EXPECT_EQ(result.height, 8);
        EXPECT_EQ(result.colour_space, "DeviceGray");
    }
    // Lossless, hierarchical, arithmetic-coded and the successor format's frames, and samples
    // of 12 or 16 bits, would be declared as 8-bit DCT data no PDF reader draws.
    for (const int code : {0xC3, 0xC5, 0xC6, 0xC7, 0xC9, 0xCA, 0xCB, 0xCD, 0xCE, 0xCF, 0xF7})
        EXPECT_EQ(Read(kStart + Frame(code, 1) + Tail(1)).error, 5) << code;
    // Together with the loop above, this shows that only precision 8 passes: 12, 16 and 2 all give
    // 5.
    for (const int precision : {12, 16, 2})
        EXPECT_EQ(Read(kStart + Frame(0xC0, 1, precision) + Tail(1)).error, 5) << precision;
    // Arithmetic conditioning, or the reserved extension, before a Huffman frame.
    EXPECT_EQ(
        Read(kStart + Segment(0xCC, std::string("\0\x10", 2)) + Frame(0xC0, 1) + Tail(1)).error, 5);
    // The reserved segment is refused even though the frame after it is an accepted Huffman frame,
    // so the check happens as segments are met.
    EXPECT_EQ(Read(kStart + Segment(0xC8, "x") + Frame(0xC0, 1) + Tail(1)).error, 5);

    // An APP14 segment whose body is "Adobe" followed by seven zero bytes.
    const std::string adobe = Segment(0xEE, "Adobe" + std::string(7, '\0'));
    // It is honoured only before the frame. In the next line the same segment after the frame
    // leaves inverted false.
    EXPECT_TRUE(Read(kStart + adobe + Frame(0xC0, 4) + Tail(4)).inverted);
    EXPECT_FALSE(Read(kStart + Frame(0xC0, 4) + adobe + Tail(4)).inverted);
}

// Empty data and a lone 0xFF give 53, and two- or five-component frames give 5. Data with no frame
// at all, whether a start and an application segment, runs of 0xFF or zeros, is refused with
// kRefusedSilently. The last two cases show that damage inside a started picture gives 9 instead.
TEST(JpegReader, RefusesDataWithoutAUsableFrameHeader) {
    const struct {
        std::string data;
        int error;
    } cases[] = {
        {"", 53},
        {"\xff", 53},
        {kStart + Frame(0xC0, 2) + kTail, 5},
        {kStart + Frame(0xC0, 5) + kTail, 5},
        {kStart + Segment(0xC0, std::string("\x08\0\0\x01\0\x03", 6) + std::string(9, '\0')) +
             kTail,
         5},
        {kStart + Segment(0xE0, std::string(20, 'x')) + kEnd, kRefusedSilently},
        {kStart + Segment(0xE0, std::string(20, 'x')), kRefusedSilently},
        {std::string(40, '\xff'), kRefusedSilently},
        {std::string(13, '\0'), kRefusedSilently},
        // A frame header cut short, and a segment length that jumps past the end: a damaged
        // picture, not data of another kind.
        {kStart + Segment(0xE0, "x") + Frame(0xC0, 1).substr(0, 8) + "\0\0", 9},
        {kStart + "\xff\xe0\xff\xff" + std::string(30, '\0'), 9},
    };
    // The data size, not the data, is streamed into the message, because the bytes are mostly
    // unprintable.
    for (const auto& c : cases)
        EXPECT_EQ(Read(c.data).error, c.error) << c.data.size();
}

// Each case places one bad table before or after the frame, then kTail, so that a failure comes
// from that table alone.
TEST(JpegReader, DamagedTablesAreRefused) {
    const std::string frame = Frame(0xC0, 3);
    const std::string q = Quantisation(0x00);
    // Counts of 0, 2 and 1 add up to three, matching the three values, so this AC table is sound.
    const std::string h = Huffman(0x10, std::string("\0\x02\x01", 3), 3);
    const struct {
        const char* what;
        std::string data;
        int error;
    } cases[] = {
        {"sound tables before and after the frame", kStart + q + frame + h + kTail, 0},
        {"two tables in one segment, 16-bit values",
         kStart +
             Segment(0xDB, "\x10" + std::string(128, '\x01') + "\x01" + std::string(64, '\x01')) +
             frame + kTail,
         0},
        {"a full code space but the all-ones code",
         kStart + frame + Huffman(0x00, "\x01\x01\x01", 3) + kTail, 0},
        {"a quantisation slot past 3", kStart + Quantisation(0x04) + frame + kTail, 9},
        {"a quantisation precision past 16 bits", kStart + Quantisation(0x20) + frame + kTail, 9},
        {"a quantisation table cut short", kStart + Quantisation(0x00, 40) + frame + kTail, 9},
        {"an empty quantisation segment", kStart + Segment(0xDB, "") + frame + kTail, 9},
        {"Huffman counts past the values",
         kStart + frame + Huffman(0x00, std::string("\0\x02\x03", 3), 4) + kTail, 9},
        {"more Huffman codes than their lengths hold",
         kStart + frame + Huffman(0x00, "\x02", 2) + kTail, 9},
        {"more than 256 Huffman values",
         kStart + Huffman(0x01, std::string(8, '\0') + std::string(8, '\x30'), 384) + frame + kTail,
         9},
        {"a Huffman class past AC", kStart + Huffman(0x20, "\x01", 1) + frame + kTail, 9},
        {"a Huffman slot past 3", kStart + frame + Huffman(0x04, "\x01", 1) + kTail, 9},
        {"a frame naming quantisation slot 4",
         kStart + Segment(0xC0, std::string("\x08\0\x01\0\x01\x01\x01\x11\x04", 9)) + Tail(1), 9},
        {"a frame longer than its components",
         kStart + Segment(0xC0, std::string("\x08\0\x01\0\x01\x01\x01\x11\0\0", 10)) + Tail(1), 9},
        {"a table segment running past the end",
         kStart + frame + "\xff\xc4\x7f\xff" + std::string(40, '\0') + "\xff\xd9", 9},
        // What follows the end of the picture is no part of it.
        {"a damaged table after the end", kStart + q + frame + kTail + Quantisation(0x09), 0},
        {"a damaged table between scans",
         kStart + frame + kTables + Scan(1) + kCoded + Quantisation(0x09) + Scan(3) + kCoded + kEnd,
         9},
        {"a DC table value past 15",
         kStart + frame + Segment(0xC4, std::string("\0\x01", 2) + std::string(15, '\0') + "\x10") +
             kTail,
         9},
    };
    // The case description names the failure, since the data itself is not readable.
    for (const auto& c : cases)
        EXPECT_EQ(Read(c.data).error, c.error) << c.what;
}

// A frame header over components given as identifier, sampling and quantisation slot.
std::string FrameOf(int code, const std::string& components) {
    // The component count is the string length divided by three, so each component must be given
    // as exactly three bytes.
    return Segment(code, std::string("\x08\0\x08\0\x08", 5) +
                             static_cast<char>(components.size() / 3) + components);
}

// Every case expects 0 or 9, so the reader walks all scans and segments up to the end marker
// rather than stopping at the frame.
TEST(JpegReader, EveryScanAndSegmentToTheEndIsChecked) {
    // The sequential and progressive frames share three components, so scans over components 1 to
    // 3 fit both.
    const std::string frame = Frame(0xC0, 3);
    const std::string progressive = Frame(0xC2, 3);
    const std::string q = Quantisation(0x00);
    const std::string dc = Huffman(0x00, "\x01", 1);
    const std::string ac = Huffman(0x10, "\x01", 1);
    // A scan over the three components and its coded data.
    const std::string scan = Scan(3) + kCoded;
    const struct {
        const char* what;
        std::string data;
        int error;
    } cases[] = {
        {"a sound sequential picture", kStart + frame + kTables + scan + kEnd, 0},
        {"one scan per component", kStart + frame + kTables + Scan(1) + kCoded + kEnd, 9},
        {"a restart interval", kStart + Segment(0xDD, std::string("\0\x04", 2)) + frame + kTail, 0},
        {"a restart interval of three bytes",
         kStart + Segment(0xDD, std::string("\0\0\x04", 3)) + frame + kTail, 9},
        {"comments and application data between scans",
         kStart + frame + kTables + Scan(1) + kCoded + Segment(0xFE, "note") +
             Segment(0xE1, "Exif") + scan + kEnd,
         0},
        {"fill bytes before the end", kStart + frame + kTables + scan + "\xff\xff" + kEnd, 0},
        {"a scan before the frame", kStart + kTables + scan + frame + kEnd, 9},
        {"no end of the picture", kStart + frame + kTables + scan, 9},
        {"coded data cut after a marker's first byte", kStart + frame + kTables + scan + "\xff", 9},
        {"a picture without a scan", kStart + frame + kTables + kEnd, 9},
        {"bytes between segments", kStart + q + "x" + frame + kTail, 9},
        {"a second start of image", kStart + kStart + frame + kTail, 9},
        {"a restart marker outside a scan", kStart + frame + "\xff\xd3" + kTail, 9},
        {"a reserved marker", kStart + frame + "\xff\x02" + kTail, 9},
        {"an unknown extension", kStart + frame + Segment(0xF3, "x") + kTail, 9},
        {"a second frame", kStart + frame + kTables + scan + frame + scan + kEnd, 9},
        {"a segment shorter than its length field", kStart + frame + "\xff\xfe\0\x01" + kTail, 9},
        {"a scan of no components",
         kStart + frame + kTables + Segment(0xDA, std::string("\0\0\x3f\0", 4)) + kCoded + kEnd, 9},
        {"a scan of five components", kStart + frame + kTables + Scan(5) + kCoded + kEnd, 9},
        {"a scan longer than its components",
         kStart + frame + kTables + Segment(0xDA, std::string("\x01\x01\0\0\x3f\0\0", 7)) + kCoded +
             kEnd,
         9},
        {"a scan naming a component twice",
         kStart + frame + kTables + Segment(0xDA, std::string("\x02\x01\0\x01\0\0\x3f\0", 8)) +
             kCoded + scan + kEnd,
         9},
        {"a scan naming no component of the frame",
         kStart + frame + kTables + Segment(0xDA, std::string("\x01\x09\0\0\x3f\0", 6)) + kCoded +
             scan + kEnd,
         9},
        {"an undefined quantisation table", kStart + frame + dc + ac + Scan(3) + kCoded + q + kEnd,
         9},
        {"an undefined DC table", kStart + frame + q + ac + scan + kEnd, 9},
        {"an undefined AC table", kStart + frame + q + dc + scan + kEnd, 9},
        {"a table defined only after the scan", kStart + frame + q + dc + scan + ac + kEnd, 9},
        {"Huffman slot 2 in a baseline frame",
         kStart + frame + q + Huffman(0x02, "\x01", 1) + Huffman(0x12, "\x01", 1) +
             Scan(3, 0, 63, 0, 0x22) + kCoded + kEnd,
         9},
        {"Huffman slot 2 in an extended frame",
         kStart + Frame(0xC1, 3) + q + Huffman(0x02, "\x01", 1) + Huffman(0x12, "\x01", 1) +
             Scan(3, 0, 63, 0, 0x22) + kCoded + kEnd,
         0},
        {"a sequential scan of part of the spectrum",
         kStart + frame + kTables + Scan(3, 0, 5) + kCoded + kEnd, 9},
        {"a sequential scan with approximation",
         kStart + frame + kTables + Scan(3, 0, 63, 0x01) + kCoded + kEnd, 9},
        {"progressive DC, then AC per component",
         kStart + progressive + kTables + Scan(3, 0, 0) + kCoded + Scan(1, 1, 63) + kCoded +
             Segment(0xDA, std::string("\x01\x02\0\x01\x3f\0", 6)) + kCoded +
             Segment(0xDA, std::string("\x01\x03\0\x01\x3f\0", 6)) + kCoded + kEnd,
         0},
        {"a DC refinement needs no Huffman table",
         kStart + progressive + q + dc + Scan(3, 0, 0, 0x01) + kCoded +
             Segment(0xDA, std::string("\x03\x01\x33\x02\x33\x03\x33\0\0\x10", 10)) + kCoded + kEnd,
         0},
        {"a progressive DC scan reaching into AC",
         kStart + progressive + kTables + Scan(3, 0, 5) + kCoded + kEnd, 9},
        {"a progressive AC scan of three components",
         kStart + progressive + kTables + Scan(3, 0, 0) + kCoded + Scan(3, 1, 63) + kCoded + kEnd,
         9},
        {"a progressive AC band ending before it starts",
         kStart + progressive + kTables + Scan(3, 0, 0) + kCoded + Scan(1, 9, 8) + kCoded + kEnd,
         9},
        {"a progressive AC band past 63",
         kStart + progressive + kTables + Scan(3, 0, 0) + kCoded + Scan(1, 1, 64) + kCoded + kEnd,
         9},
        {"a refinement skipping a bit",
         kStart + progressive + kTables + Scan(3, 0, 0, 0x02) + kCoded + Scan(3, 0, 0, 0x20) +
             kCoded + kEnd,
         9},
        {"a point transform past 13",
         kStart + progressive + kTables + Scan(3, 0, 0, 0x0E) + kCoded + kEnd, 9},
        {"sampling factors of 0",
         kStart + FrameOf(0xC0, std::string("\x01\x01\0", 3)) + kTables + Scan(1) + kCoded + kEnd,
         9},
        {"sampling factors of 5",
         kStart + FrameOf(0xC0, std::string("\x01\x15\0", 3)) + kTables + Scan(1) + kCoded + kEnd,
         9},
        {"two components of one identifier",
         kStart + FrameOf(0xC0, std::string("\x01\x11\0\x01\x11\0\x03\x11\0", 9)) + kTail, 9},
        {"ten blocks to an interleaved unit",
         kStart + FrameOf(0xC0, std::string("\x01\x42\0\x02\x11\0\x03\x11\0", 9)) + kTables + scan +
             std::string(2, '\0') + kEnd,
         0},
        {"eleven blocks to an interleaved unit",
         kStart + FrameOf(0xC0, std::string("\x01\x33\0\x02\x11\0\x03\x11\0", 9)) + kTail, 9},
        {"sixteen blocks, scanned one component at a time",
         kStart + FrameOf(0xC0, std::string("\x01\x44\0", 3)) + kTables + Scan(1) + kCoded + kEnd,
         0},
    };
    // Each case stands alone; Read keeps no state between calls.
    for (const auto& c : cases)
        EXPECT_EQ(Read(c.data).error, c.error) << c.what;
}

// The frame is one component 16 wide, so the scan must decode exactly two blocks and stop, with no
// data missing or left over.
TEST(JpegReader, CodedDataMustDecodeToTheLastUnitAndEndThere) {
    // One component of two blocks, 16 by 8.
    const std::string frame = Segment(0xC0, std::string("\x08\0\x08\0\x10\x01\x01\x11\0", 9));
    // A DC table whose one code is followed by fifteen raw bits: a block of a zero code, fifteen
    // ones and an end of block fills a byte with 0xFF, which the data stuffs with a zero.
    const std::string fifteen =
        Segment(0xC4, std::string("\0\x01", 2) + std::string(15, '\0') + "\x0f");
    const std::string tables = Quantisation(0x00) + fifteen + Huffman(0x10, "\x01", 1);
    // The restart segment goes before the frame, so cases with and without an interval differ only
    // in these bytes and the data.
    const auto coded = [&](const std::string& restart, const std::string& data) {
        return kStart + restart + frame + tables + Scan(1) + data + kEnd;
    };
    // An interval of one unit requires a restart marker after each block. The marker must be 0xD0
    // first, so 0xD1 there is out of turn.
    const std::string every_unit = Segment(0xDD, std::string("\0\x01", 2));
    const std::string two = std::string("\x7f\xff\0\x3f\xff\0\x80", 7);
    // One block plus the stuffed zero and a final byte for the end-of-block bit and padding, coded
    // so that it can stand between restarts.
    const std::string unit = std::string("\x7f\xff\0\0", 4);
    const struct {
        const char* what;
        std::string data;
        int error;
    } cases[] = {
        {"two stuffed blocks", coded("", two), 0},
        {"a restart between the units", coded(every_unit, unit + "\xff\xd0" + unit), 0},
        {"fill bytes before the restart", coded(every_unit, unit + "\xff\xff\xd0" + unit), 0},
        {"a restart out of turn", coded(every_unit, unit + "\xff\xd1" + unit), 9},
        {"no restart where the interval puts one", coded(every_unit, unit + unit), 9},
        {"a restart the interval does not call for", coded("", unit + "\xff\xd0" + unit), 9},
        {"an unstuffed 0xFF", coded("", std::string("\x7f\xff\x3f\xff\0\x80", 6)), 9},
        {"data ending before the last unit", coded("", two.substr(0, 6)), 9},
        {"no data", coded("", ""), 9},
        {"a byte past the last unit", coded("", two + std::string(1, '\0')), 9},
        {"a code no table holds", coded("", std::string("\x80\0\0\0", 4)), 9},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Read(c.data).error, c.error) << c.what;
}

// A progressive frame with one component: a DC scan, a first AC scan with low bit 1, then a
// refining scan with high bit 1 and low bit 0.
TEST(JpegReader, ARefiningScanReadsABitForEveryCoefficientAlreadySet) {
    const std::string frame = Frame(0xC2, 1);
    // AC codes: 0 an end of band, 10 a coefficient of one bit.
    const std::string ac = Segment(0xC4, std::string("\x10\x01\x01", 3) + std::string(14, '\0') +
                                             std::string("\0\x01", 2));
    const std::string tables = Quantisation(0x00) + Huffman(0x00, "\x01", 1) + ac;
    // The first AC scan sets coefficients 1 to 9 (10 and a sign bit each), then ends the band.
    const std::string first = Scan(1, 0, 0) + kCoded + Scan(1, 1, 63, 0x01) + "\xb6\xdb\x6d\xa0";
    const auto refined = [&](const std::string& data) {
        return kStart + frame + tables + first + Scan(1, 1, 63, 0x10) + data + kEnd;
    };
    // The refinement: an end of band, then a correction bit for each of the nine.
    EXPECT_EQ(Read(refined(std::string(2, '\0'))).error, 0);
    EXPECT_EQ(Read(refined(std::string(1, '\0'))).error, 9);
    EXPECT_EQ(Read(refined(std::string(3, '\0'))).error, 9);
    // A refinement coding a coefficient of more than one bit.
    const std::string wide = Segment(0xC4, std::string("\x10\x01\x01", 3) + std::string(14, '\0') +
                                               std::string("\0\x02", 2));
    // A refinement may only code a coefficient of one bit, so the size-2 code under the 0x80 byte
    // is refused with 9.
    EXPECT_EQ(Read(kStart + frame + Quantisation(0x00) + Huffman(0x00, "\x01", 1) + wide +
                   Scan(1, 0, 0) + kCoded + Scan(1, 1, 63, 0x01) + std::string(1, '\0') +
                   Scan(1, 1, 63, 0x10) + std::string(1, '\x80') + kEnd)
                  .error,
              9);
}

} // namespace
