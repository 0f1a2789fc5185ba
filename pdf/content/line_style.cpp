// Line width, caps and joins, dash patterns, opacity and blend modes.
#include "pdf/content/content.h"

#include "pdf/content/number_parsing.h"
#include "pdf/writer/writer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>

namespace pagora {

namespace detail {

namespace {

// Indexed by the blend number after BlendStateLine clamps it to 0..15; the chosen name follows /BM
// in the state dictionary, so 0 gives /Normal and 15 gives /Luminosity.
constexpr std::array<std::string_view, 16> kBlendModes{
    "Normal",     "Multiply",   "Screen",    "Overlay",   "Darken",     "Lighten",
    "ColorDodge", "ColorBurn",  "HardLight", "SoftLight", "Difference", "Exclusion",
    "Hue",        "Saturation", "Color",     "Luminosity"};

// A dash list of fixed lengths in user units, separated by single blanks.
std::string NamedDashList(const Pagora::Members& m, std::initializer_list<float> lengths) {
    // The lengths are joined with single blanks and no leading or trailing blank, so {0.1, 0.05}
    // becomes the two formatted lengths with one blank between them.
    std::string list;
    for (const float length : lengths) {
        if (!list.empty()) list += ' ';
        list += FormatUnits(m.writer, length);
    }
    return list;
}

// One transparency state of the document: written once per value; the line naming it.
std::string TransparencyLine(Pagora::Members& m, bool& exists, const std::string& name,
                             const std::string& dictionary) {
    // The name is written with the resource prefix. The substr below drops the three characters "
    // gs" to reuse the bare name in the resource entry.
    std::string line = FormatName(m.writer.resource_prefix + name) + " gs";
    // The exists flag makes sure each value's dictionary is written once. Later calls only return
    // the line, but they still require the version every time.
    if (!exists) {
        const int number = BeginIndirectObject(m.writer, 0);
        WriteFileLine(m.writer, dictionary);
        EndIndirectObject(m.writer);
        exists = true;
        m.writer.ext_gstate_resources +=
            line.substr(0, line.size() - 3) + " " + std::to_string(number) + " 0 R ";
    }
    RequireVersion(m.writer, 1);
    return line;
}

} // namespace

std::string OpacityStateLine(Pagora::Members& m, Opacity which, int32_t value) {
    // The clamp keeps v between 0 and 100, so it is a valid position in the state arrays. For
    // example, 150 becomes 100 (opacity 1) and -5 becomes 0; 50 writes 0.5.
    const int32_t v = std::clamp<int32_t>(value, 0, 100);
    ContentState& c = m.content;
    const std::string a = FormatReal(m.writer, static_cast<float>(v / 100.0));
    const std::string fill = " /ca " + a;
    const std::string line = " /CA " + a;
    // kBoth writes both /ca (fill) and /CA (stroke) under GS_ names. kFill writes /ca under GSF_,
    // and any other kind writes /CA under GSL_. The value is part of the name (GSF_50), so each
    // kind and value gets its own object.
    const auto [states, name, keys] =
        which == Opacity::kBoth   ? std::tuple{&c.alpha_states, "GS_", fill + line}
        : which == Opacity::kFill ? std::tuple{&c.alpha_fill_states, "GSF_", fill}
                                  : std::tuple{&c.alpha_line_states, "GSL_", line};
    return TransparencyLine(m, (*states)[static_cast<size_t>(v)], name + std::to_string(v),
                            "<</Type /ExtGState" + keys + " /BM /Normal >>");
}

std::string BlendStateLine(Pagora::Members& m, int32_t mode) {
    // Out-of-range modes go to the nearest end: 20 gives 15 (Luminosity) and -3 gives 0 (Normal).
    const int32_t v = std::clamp<int32_t>(mode, 0, 15);
    return TransparencyLine(
        m, m.content.blend_states[static_cast<size_t>(v)], "GSB_" + std::to_string(v),
        "<</Type /ExtGState /BM /" + std::string(kBlendModes[static_cast<size_t>(v)]) + " >>");
}

namespace {

// An opacity chosen by the caller: written, and kept as the state in force; an alpha state sets
// the blend mode back to Normal.
void UseOpacity(Pagora::Members& m, Opacity which, int16_t value) {
    // In archival mode nothing is written and the kept style is left unchanged.
    if (m.writer.pdfa_mode) return;
    WriteContent(m.writer, OpacityStateLine(m, which, value));
    StyleState& style = m.content.style;
    // The same clamp as OpacityStateLine, so the kept value matches the written one. kFill keeps
    // only the fill alpha, kLine only the line alpha, and kBoth keeps both.
    const int32_t v = std::clamp<int32_t>(value, 0, 100);
    if (which != Opacity::kLine) style.alpha_fill = v;
    if (which != Opacity::kFill) style.alpha_line = v;
    // Every alpha dictionary carries /BM /Normal, so using one also resets the kept blend mode.
    style.blend = 0;
}

} // namespace

void ApplyLineWidth(Pagora::Members& m, float width) {
    // A negative width is ignored; one that is no number or no length a page can hold is
    // refused before it is written or kept.
    if (width < 0 && std::isfinite(width)) return;
    const float points = PointLength(width, m.writer.scale_factor, "SetLineWidth");
    const std::string line = FormatReal(m.writer, points) + " w";
    m.content.kept.line_width = points;
    WriteContent(m.writer, line);
}

} // namespace detail

void Pagora::SetLineWidth(float Width) try { detail::ApplyLineWidth(*m_, Width); } catch (...) {
    detail::RethrowFailure("SetLineWidth");
}

void Pagora::SetLineStyle(int32_t Style, float MiterLimit) try {
    // Halves go to the even neighbour (1.5 to 2, 2.5 to 2).
    const auto cap = static_cast<int32_t>(std::nearbyint((Style & 0x70) / 32.0));
    // The join comes from bits 0 to 2 divided by 2: 3 gives 1.5 and rounds to 2, and 5 gives 2.5,
    // which also rounds to 2.
    const auto join = static_cast<int32_t>(std::nearbyint((Style & 7) / 2.0));
    std::string miter;
    // A miter limit below 1, or NaN, writes no M operator and leaves the kept miter as it was.
    if (MiterLimit >= 1) miter = detail::FormatReal(m_->writer, MiterLimit) + " M";
    const std::string cap_line = std::to_string(cap) + " J";
    const std::string join_line = std::to_string(join) + " j";
    detail::WriteContent(m_->writer, cap_line);
    detail::WriteContent(m_->writer, join_line);
    if (!miter.empty()) detail::WriteContent(m_->writer, miter);
    detail::StyleState& style = m_->content.style;
    // Values equal to the PDF initial state are kept as empty strings: cap 0, join 0, and miter
    // limit 10.
    style.cap = cap == 0 ? std::string() : cap_line;
    style.join = join == 0 ? std::string() : join_line;
    if (!miter.empty()) style.miter = MiterLimit == 10 ? std::string() : miter;
} catch (...) {
    detail::RethrowFailure("SetLineStyle");
}

void Pagora::SetDash(std::string_view Pattern, float Phase) try {
    // Trimming and upper-casing let the named patterns match without regard to case.
    const std::string name = detail::TrimmedUpper(Pattern);
    std::string list;
    if (name.empty() || name == "SOLID") {
        Phase = 0;
    } else if (name == "DASH") {
        list = detail::NamedDashList(*m_, {1.0f / 10});
    } else if (name == "DOT") {
        list = detail::NamedDashList(*m_, {1.0f / 20});
    } else if (name == "DASHDOT") {
        list = detail::NamedDashList(*m_, {1.0f / 10, 1.0f / 20, 1.0f / 20, 1.0f / 20});
    } else if (name == "DASHDOTDOT") {
        list = detail::NamedDashList(
            *m_, {1.0f / 10, 1.0f / 20, 1.0f / 20, 1.0f / 20, 1.0f / 20, 1.0f / 20});
    } else {
        bool any_length = false;
        // A custom pattern is a list of numbers separated by semicolons. A part with no readable
        // number counts as 0. Each length starts with a blank, so "3;2" writes "[ 3 2 ] phase d"
        // in formatted units.
        for (const std::string& part : detail::SplitText(name, ";")) {
            const auto length = static_cast<float>(detail::ReadNumber(part));
            any_length = any_length || length != 0;
            list += " " + detail::FormatUnits(m_->writer, length);
        }
        // A dash list of zero lengths alone is not a Pattern a reader can draw: a line whose
        // lengths are all missing or zero is drawn solid.
        if (!any_length) {
            list.clear();
            Phase = 0;
        }
    }
    const std::string phase_text = detail::FormatUnits(m_->writer, Phase);
    const std::string line = "[" + list + " ] " + phase_text + " d";
    detail::WriteContent(m_->writer, line);
    // The kept dash is empty only for a solid line with zero phase; in every other case the whole
    // written line is kept.
    m_->content.style.dash = list.empty() && Phase == 0 ? std::string() : line;
} catch (...) {
    detail::RethrowFailure("SetDash");
}

void Pagora::SetAlpha(int16_t Value) try {
    detail::UseOpacity(*m_, detail::Opacity::kBoth, Value);
} catch (...) {
    detail::RethrowFailure("SetAlpha");
}

void Pagora::SetAlphaFill(int16_t Value) try {
    detail::UseOpacity(*m_, detail::Opacity::kFill, Value);
} catch (...) {
    detail::RethrowFailure("SetAlphaFill");
}

void Pagora::SetAlphaLine(int16_t Value) try {
    detail::UseOpacity(*m_, detail::Opacity::kLine, Value);
} catch (...) {
    detail::RethrowFailure("SetAlphaLine");
}

void Pagora::SetBlend(int32_t Mode) try {
    // In archival mode no blend state is written or kept.
    if (m_->writer.pdfa_mode) return;
    detail::WriteContent(m_->writer, detail::BlendStateLine(*m_, Mode));
    // The kept mode is clamped the same way as the written one, so both stay between 0 and 15.
    m_->content.style.blend = std::clamp<int32_t>(Mode, 0, 15);
} catch (...) {
    detail::RethrowFailure("SetBlend");
}

} // namespace pagora
