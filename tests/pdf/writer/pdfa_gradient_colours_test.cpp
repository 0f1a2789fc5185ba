// An archival document writes CMYK colours in RGB. A gradient between CMYK colours is painted,
// at each point, in the colour a flat fill of the CMYK colour there gets: both renderers draw it
// as they draw the gradient written in CMYK, within what they differ by on flat colours.
#include "pdf/writer/Pagora.h"
#include "tests/support/fixed_host.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_labels.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using pagora::Pagora;
using testing_support::RunCommand;
using testing_support::ShellQuoted;

using Cmyk = std::array<double, 4>; // percentages

struct Gradient {
    Cmyk start;
    Cmyk end;
};

// Ends with black, alone or under other inks, fading to white, to other inks or to more black.
const Gradient kGradients[] = {
    {{0, 0, 0, 0}, {0, 0, 0, 100}},       {{0, 0, 0, 0}, {100, 0, 0, 100}},
    {{20, 30, 40, 50}, {60, 10, 0, 0}},   {{0, 100, 0, 20}, {0, 0, 100, 80}},
    {{10, 10, 10, 10}, {50, 50, 50, 50}}, {{0, 0, 0, 40}, {80, 40, 0, 0}},
};

// Where along each gradient the colours are compared.
constexpr double kStops[] = {0.25, 0.5, 0.75};

constexpr int kWidth = 200; // points: a pixel each at 72 dpi
constexpr int kRow = 120;   // each gradient's band, its flat samples below it

std::string ColourText(const Cmyk& c) {
    std::ostringstream text;
    text << "@" << c[0] << ";" << c[1] << ";" << c[2] << ";" << c[3];
    return text.str();
}

Cmyk Between(const Gradient& g, double t) {
    Cmyk c{};
    for (std::size_t i = 0; i < 4; ++i)
        c[i] = g.start[i] + (g.end[i] - g.start[i]) * t;
    return c;
}

// Each gradient across a band, and under it at each stop a flat fill of the CMYK colour there.
void WriteGradients(const std::string& path, bool archival) {
    Pagora pdf(testing_support::MakeFixedHost());
    pdf.SetPDFa(archival);
    pdf.BeginDoc(path);
    pdf.BeginPage();
    int index = 0;
    for (const Gradient& g : kGradients) {
        const std::string name = "G" + std::to_string(index);
        const float top = static_cast<float>(kRow * index++);
        pdf.AddGradient(name, 0, ColourText(g.start), ColourText(g.end), 0, top, kWidth, top);
        pdf.SetColorFill(name);
        pdf.DrawRect(0, top, kWidth, 50, 5);
        for (const double t : kStops) {
            pdf.SetColorFill(ColourText(Between(g, t)));
            pdf.DrawRect(static_cast<float>(t * kWidth - 5), top + 60, 10, 50, 5);
        }
    }
    pdf.EndDoc();
    ASSERT_EQ(pdf.ErrNumber(), 0) << pdf.ErrDescription();
}

// A page rendered in RGB at 72 dpi, as a pixmap (P6).
struct Pixmap {
    int width = 0;
    std::string pixels;
    std::array<int, 3> At(int x, int y) const {
        const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
        return {static_cast<unsigned char>(pixels[at]), static_cast<unsigned char>(pixels[at + 1]),
                static_cast<unsigned char>(pixels[at + 2])};
    }
};

Pixmap Render(const std::string& command) {
    const std::string out = RunCommand(command).out;
    std::istringstream in(out);
    std::string magic;
    int width = 0, height = 0, depth = 0;
    in >> magic >> width >> height >> depth;
    in.get();
    Pixmap map;
    map.width = width;
    map.pixels = out.substr(static_cast<std::size_t>(in.tellg()));
    EXPECT_EQ(magic, "P6");
    EXPECT_EQ(map.pixels.size(), static_cast<std::size_t>(width) * height * 3);
    return map;
}

// One point of a gradient, in each channel: the RGB gradient paints the converted colour of the
// CMYK point, and it departs from the CMYK gradient as the flat colour departs from its CMYK
// fill, no further.
void ExpectChannels(const std::array<int, 3>& gradient, const std::array<int, 3>& flat,
                    const std::array<int, 3>& plain_gradient,
                    const std::array<int, 3>& plain_flat) {
    for (std::size_t c = 0; c < 3; ++c) {
        EXPECT_LE(std::abs(gradient[c] - flat[c]), 3) << "channel " << c;
        EXPECT_LE(std::abs((gradient[c] - plain_gradient[c]) - (flat[c] - plain_flat[c])), 4)
            << "channel " << c;
    }
}

// At each stop of each gradient, in one renderer's pixmaps of the archival and the plain page.
void ExpectGradientsLikeTheirFlats(const std::string& renderer, const Pixmap& a, const Pixmap& p) {
    for (std::size_t g = 0; g < std::size(kGradients); ++g) {
        const int top = kRow * static_cast<int>(g);
        for (const double t : kStops) {
            const int x = static_cast<int>(t * kWidth);
            const auto gradient = a.At(x, top + 25);
            const auto flat = a.At(x, top + 85);
            const auto plain_gradient = p.At(x, top + 25);
            const auto plain_flat = p.At(x, top + 85);
            SCOPED_TRACE(renderer + " gradient " + std::to_string(g) + " at " + std::to_string(t));
            ExpectChannels(gradient, flat, plain_gradient, plain_flat);
        }
    }
}

KERBOLT_TEST_LABEL(oracle, "PdfaGradientColours.*");
TEST(PdfaGradientColours, AGradientBetweenCmykColoursIsPaintedAsItsFlatColours) {
    testing_support::TempDir dir;
    const std::string archival = dir.File("archival.pdf");
    const std::string plain = dir.File("plain.pdf");
    WriteGradients(archival, true);
    WriteGradients(plain, false);
    const std::pair<const char*, std::string> renderers[] = {
        {"poppler", "pdftoppm -r 72 -singlefile "},
        {"mupdf", "mutool draw -q -r 72 -c rgb -F pnm -o - "},
    };
    for (const auto& [name, command] : renderers) {
        const Pixmap a = Render(command + ShellQuoted(archival));
        const Pixmap p = Render(command + ShellQuoted(plain));
        if (!a.pixels.empty() && !p.pixels.empty()) ExpectGradientsLikeTheirFlats(name, a, p);
    }
}

} // namespace
