// The artwork of line-oriented EPS and Illustrator files as content lines: a pure converter over
// the file's bytes. It is no PostScript interpreter: it takes the lines of the drawing section
// that end in one of a fixed set of operators (operands first, one operator last), the form in
// which drawing programs write their artwork, and skips everything else.
#pragma once

#include "pdf/content/converted_lines.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace pagora::detail {

struct EpsDrawing {
    // 0 when the drawing can be placed; otherwise the run-time error number and nothing is to be
    // written: 5 no bounding box with four numbers, 11 a bounding box of zero width or height.
    int error = 0;
    // The last bounding box with four numbers: lower-left corner, width and height in points.
    double x0 = 0, y0 = 0, width = 0, height = 0;
    // The converted lines, each preceded by CR, in PostScript's upward space of the box. A path
    // left open by the file is ended ("n"), so the lines always form whole path objects. Numbers
    // are copied as written, but for whole numbers beyond 32 bits, which get a decimal sign.
    std::string content;
    // Whether any path is painted: without, nothing of the drawing would show.
    bool painted = false;
    // Why the drawing cannot be read to its end, empty when it can: no line marks its end (then
    // nothing is converted), or the PostScript section a DOS binary header gives runs past the
    // end of the file.
    std::string cut;
    // The lines of the drawing section that the converter could not draw (PostScript it does not
    // know, text, images, custom colours, lines it cannot read), and the first few of their
    // operators, distinct, separated by ", " ("data" for a token too long to be one). Comments
    // and the operators that mark groups, layers, locks, overprinting and guides draw nothing
    // and are not counted.
    std::size_t skipped_lines = 0;
    std::string skipped_operators;
};

// Converts the lines from the drawing section's start (after the last "%%EndSetup", else the last
// "%%EndProlog", else the last "%%BoundingBox:" before the end, else the first line) to its end
// (the last "%%PageTrailer", else the last "%%Trailer", else the last line beginning with
// "showpage" after any blanks; without any of them nothing is converted). The operands of the
// colour operators are taken into 0..1. LF, CR LF and a lone CR end lines. A file with a DOS binary
// header is read from its PostScript section. Nothing is read outside the span; the work is linear
// in its size.
EpsDrawing ConvertEps(std::span<const std::uint8_t> data);
// The same with the lines handed to lines as the walk makes them (drained between lines),
// instead of to the drawing's own content (which stays empty). With until_painted the walk stops
// after the first line that paints: enough to tell whether the drawing shows.
EpsDrawing ConvertEps(std::span<const std::uint8_t> data, ConvertedLines& lines,
                      bool until_painted = false);

} // namespace pagora::detail
