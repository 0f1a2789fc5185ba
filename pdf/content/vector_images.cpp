// EPS, Illustrator and metafile drawings placed by DrawImage: the file read, the converter's
// lines put into the box the caller asked for.
#include "pdf/content/vector_images.h"

#include "pdf/content/content.h"
#include "pdf/content/converted_lines.h"
#include "pdf/content/eps_converter.h"
#include "pdf/content/image.h"
#include "pdf/content/wmf_converter.h"
#include "pdf/writer/pdfa_rules.h"
#include "pdf/writer/writer.h"

#include <array>
#include <cmath>
#include <limits>
#include <new>
#include <string>
#include <vector>

namespace pagora::detail {

namespace {

constexpr std::string_view kOperation = "DrawImage";

// Converted drawings grow to a few times the size of their file, all of it page content: a
// drawing file larger than this is refused (error 7) before it is read.
constexpr std::uint64_t kMaxDrawingBytes = 64u * 1024 * 1024;

std::vector<std::uint8_t> ReadDrawingFile(const std::string& name) {
    return ReadCallerFile(name, kMaxDrawingBytes, kOperation);
}

// a / b, with division by 0 refused: 0 / 0 as an overflow, anything else over 0 as a division
// by zero.
double Divide(double a, double b) {
    if (b == 0) RaiseError(a == 0 ? kErrOverflow : kErrDivisionByZero, kOperation);
    return a / b;
}

// A value as the single-precision number the content writes; one beyond its range overflows.
float ToFloat(double value) {
    if (!(std::fabs(value) <= std::numeric_limits<float>::max())) {
        RaiseError(kErrOverflow, kOperation);
    }
    return static_cast<float>(value);
}

struct Box {
    double width, height;
};

// The drawn size in user units for a natural size (in the drawing's own units): the caller's
// size, one of them derived from the other, or 20/72 of the natural size taken as points.
Box DrawnSize(const WriterState& s, double natural_width, double natural_height, float width,
              float height) {
    const double k = s.scale_factor;
    if (width == 0 && height == 0) {
        return {natural_width * 20 / (k * 72), natural_height * 20 / (k * 72)};
    }
    if (width == 0) return {Divide(natural_width * height, natural_height), height};
    if (height == 0) return {width, Divide(natural_height * width, natural_width)};
    return {width, height};
}

// The matrix that scales the natural size to the drawn one and puts the origin at x, y.
std::string PlacementMatrix(const WriterState& s, double natural_width, double natural_height,
                            float x, float y, float width, float height) {
    const Box box = DrawnSize(s, natural_width, natural_height, width, height);
    const double k = s.scale_factor;
    const float sx = ToFloat(Divide(box.width * k, natural_width));
    const float sy = ToFloat(Divide(box.height * k, natural_height));
    return FormatReal(s, sx) + " 0 0 " + FormatReal(s, sy) + " " + FormatUnits(s, x) + " " +
           FormatUnits(s, y) + " cm";
}

void RecordFailure(WriterState& s, int number, std::string_view name) {
    RecordError(s, PdfError(number, "", ErrorText(number)), kOperation, name);
}

// The converters keep to the subset of each format that drawing programs write their artwork
// in. A file of which nothing of that subset can be drawn is refused (error 321, nothing
// written); one drawn without some of its content records the same error, saying what is
// missing, so that a caller never takes a partial drawing for the whole.
[[noreturn]] void RefuseDrawing(const std::string& skipped) {
    std::string description = ErrorText(kErrInvalidFileFormat) + " (nothing it can draw";
    if (!skipped.empty()) description += "; " + skipped;
    RaiseError(kErrInvalidFileFormat, kOperation, description + ")");
}

// A drawing that cannot be read to its end (a file cut short, a size past its end) is refused
// whole, nothing of it written, and the error says where it stops: drawn in part, it would pass
// for the whole drawing.
void RefuseIfCut(const std::string& cut) {
    if (cut.empty()) return;
    RaiseError(kErrInvalidFileFormat, kOperation,
               ErrorText(kErrInvalidFileFormat) + " (cut short: " + cut + ")");
}

// What a converter passed over, as the error tells it ("3 lines of PostScript it does not
// draw: x, Tf"); empty for nothing.
std::string SkippedText(std::size_t count, std::string_view one, std::string_view many,
                        std::string_view of, const std::string& names) {
    if (count == 0) return {};
    return std::to_string(count) + " " + std::string(count == 1 ? one : many) + std::string(of) +
           " it does not draw: " + names;
}

void RecordPartialDrawing(WriterState& s, const std::string& name, const std::string& skipped) {
    const std::string description =
        ErrorText(kErrInvalidFileFormat) + " (drawn without " + skipped + ")";
    RecordError(s, PdfError(kErrInvalidFileFormat, "", description), kOperation, name);
}

// Runs a conversion; a failure is recorded for the file and never reaches the caller.
template <typename Body> void Converting(WriterState& s, const std::string& name, Body&& body) {
    try {
        body();
    } catch (const PdfError& error) {
        RecordError(s, error, kOperation, name);
    } catch (const std::bad_alloc&) {
        RecordFailure(s, kErrOutOfMemory, name);
    }
}

} // namespace

// A converter's lines reach the content in pieces of this size, and a page's content goes to its
// temporary file a piece at a time, so that a drawing of many megabytes is never held whole.
constexpr std::size_t kLinesPiece = std::size_t{64} << 10;

// Whether the drawing shows, found by a walk that keeps none of its lines: a drawing refused
// leaves nothing in the content, and one drawn is then converted straight into it.
template <typename Drawing, typename Convert> Drawing CheckDrawing(Convert&& convert) {
    std::string scratch;
    ConvertedLines lines(scratch, 1, [&] { scratch.clear(); });
    return convert(lines);
}

// Lines for the open container: the page's go to its pieces as they fill up.
ConvertedLines ContentLines(WriterState& s, std::string& text) {
    ConvertedLines lines(text);
    if (&text == &s.page_content) {
        lines.drain_at = kPageContentPiece + 1;
        lines.drain = [&s] { SpillFullPageContent(s); };
    }
    return lines;
}

void DrawEpsImage(Pagora::Members& m, std::string_view file_name, float x, float y, float width,
                  float height) {
    WriterState& s = m.writer;
    const std::string name(file_name);
    Converting(s, name, [&] {
        const std::vector<std::uint8_t> bytes = ReadDrawingFile(name);
        const auto check = CheckDrawing<EpsDrawing>(
            [&](ConvertedLines& lines) { return ConvertEps(bytes, lines, true); });
        if (check.error != 0) RaiseError(check.error, kOperation);
        RefuseIfCut(check.cut);
        // A drawing of which nothing shows is refused rather than placed as an empty box; the
        // error says why when nothing was passed over.
        if (!check.painted) {
            const std::string skipped = SkippedText(check.skipped_lines, "line", "lines",
                                                    " of PostScript", check.skipped_operators);
            RefuseDrawing(skipped.empty() ? "no path painted" : skipped);
        }
        // The box's upper-left corner goes to x, y, and PostScript's upward y axis is turned
        // into the content's downward one.
        std::string head = "q\r";
        head += PlacementMatrix(s, check.width, check.height, x, y, width, height);
        head += "\r1 0 0 -1 " + FormatReal(s, ToFloat(-check.x0)) + " " +
                FormatReal(s, ToFloat(check.height + check.y0)) + " cm";
        const ContentMark mark = MarkContent(s);
        try {
            WriteContent(s, head);
            std::string* const target = ContentBuffer(s);
            std::string piece;
            ConvertedLines lines(piece, kLinesPiece, [&] {
                // Converted lines are whole operations: a piece of them
                // is rewritten for an archival document as the whole.
                if (target != nullptr) {
                    *target += s.pdfa_mode ? PdfaRgbContent(s, piece) : piece;
                    SpillFullPageContent(s);
                }
                piece.clear();
            });
            const EpsDrawing drawing = ConvertEps(bytes, lines);
            lines.drain();
            if (target != nullptr) *target += "\rQ";
            const std::string skipped = SkippedText(drawing.skipped_lines, "line", "lines",
                                                    " of PostScript", drawing.skipped_operators);
            if (!skipped.empty()) RecordPartialDrawing(s, name, skipped);
        } catch (...) {
            RestoreContent(s, mark);
            throw;
        }
    });
}

namespace {

// Of two failures the later one is kept, as the walk met them; a drawing without either names
// what it left out.
void ReportWmf(WriterState& s, const std::string& name, const WmfDrawing& drawing,
               int transform_error, const std::string& skipped) {
    if (drawing.error != 0 && (transform_error == 0 || drawing.error_after_start)) {
        RecordFailure(s, drawing.error, name);
    } else if (transform_error != 0) {
        RecordFailure(s, transform_error, name);
    } else if (!skipped.empty()) {
        RecordPartialDrawing(s, name, skipped);
    }
}

} // namespace

void DrawWmfImage(Pagora::Members& m, std::string_view file_name, float x, float y, float width,
                  float height) {
    WriterState& s = m.writer;
    const std::string name(file_name);
    Converting(s, name, [&] {
        std::array<std::string, 256> components;
        for (std::size_t i = 0; i < components.size(); ++i) {
            components[i] = ColorComponentText(m, static_cast<std::uint8_t>(i));
        }
        const std::vector<std::uint8_t> bytes = ReadDrawingFile(name);
        const auto check = CheckDrawing<WmfDrawing>(
            [&](ConvertedLines& lines) { return ConvertWmf(bytes, components, lines, true); });
        if (check.error == kErrFileNotFound) RaiseError(check.error, kOperation);
        RefuseIfCut(check.cut);
        if (!check.painted) {
            // A damaged file keeps the error the walk met.
            if (check.error != 0) RaiseError(check.error, kOperation);
            RefuseDrawing(
                SkippedText(check.skipped_records, "record", "records", "", check.skipped_kinds));
        }
        // The drawing is converted straight into the content, between its "q" and "Q", not
        // through copies that a drawing of many megabytes would hold at once; a drawing that
        // fails on the way takes its lines back out.
        std::string scratch;
        std::string* const target = ContentBuffer(s) != nullptr ? ContentBuffer(s) : &scratch;
        const ContentMark mark = MarkContent(s);
        try {
            // Other containers hold the drawing whole: room for its lines at once (a record's
            // points take two to three times their bytes as text), as growing by doubling would
            // hold the old and the new room together.
            if (target != &s.page_content) target->reserve(target->size() + 3 * bytes.size() + 64);
            *target += "\rq";
            int transform_error = 0;
            if (check.has_window) {
                // The window origin lands on x, y and the extent on the drawn size. Both axes
                // point downwards already, so there is no flip.
                try {
                    *target +=
                        "\r" +
                        PlacementMatrix(s, check.extent_x, check.extent_y, x, y, width, height) +
                        "\r1 0 0 1 " + FormatReal(s, static_cast<float>(-check.origin_x)) + " " +
                        FormatReal(s, static_cast<float>(-check.origin_y)) + " cm";
                } catch (const PdfError& error) {
                    // Without a usable window the drawing stays in the file's own units.
                    transform_error = error.Number();
                }
            }
            ConvertedLines lines = ContentLines(s, *target);
            const WmfDrawing drawing = ConvertWmf(bytes, components, lines);
            *target += "\rQ";
            SpillFullPageContent(s);
            const std::string skipped = SkippedText(drawing.skipped_records, "record", "records",
                                                    "", drawing.skipped_kinds);
            ReportWmf(s, name, drawing, transform_error, skipped);
        } catch (...) {
            if (target == &scratch) throw;
            RestoreContent(s, mark);
            throw;
        }
    });
}

} // namespace pagora::detail
