// Current position, last drawn box, the drawing-state stack and coordinate transformations.
#include "pdf/content/content.h"

#include "pdf/writer/writer.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>
#include <vector>

namespace pagora {

namespace detail {

namespace {

constexpr double kRadiansPerDegree = 0.0174532925199433;

// The rotation matrix line, or nothing when the angle, rounded to whole degrees, is a multiple of
// a full turn.
std::string RotationLine(const Pagora::Members& m, float angle, std::string_view operation) {
    const double whole = std::nearbyint(static_cast<double>(angle));
    if (!(std::fabs(whole) <= std::numeric_limits<int32_t>::max())) RaiseError(6, operation);
    if (static_cast<int32_t>(whole) % 360 == 0) return {};
    const double r = angle * kRadiansPerDegree;
    const float c = static_cast<float>(std::cos(r));
    const float s = static_cast<float>(std::sin(r));
    // Each number is formatted once: a circle of text writes a line per character. Rounding and
    // writing are symmetric about 0, so -s reads as s with its sign turned, and a value that
    // rounds to 0 reads "0" either way.
    std::string cosine;
    AppendReal(cosine, m.writer, c);
    std::string sine;
    AppendReal(sine, m.writer, s);
    std::string line;
    line.reserve(2 * (cosine.size() + sine.size()) + 12);
    line += cosine;
    line += ' ';
    if (sine == "0") {
        line += '0';
    } else if (sine.front() == '-') {
        line.append(sine, 1);
    } else {
        line += '-';
        line += sine;
    }
    line += ' ';
    line += sine;
    line += ' ';
    line += cosine;
    line += " 0 0 cm";
    return line;
}

} // namespace

void MoveContentSpace(Pagora::Members& m, std::string_view line) {
    WriterState& s = m.writer;
    const Container where = CurrentContainer(s);
    if (where == Container::kNone) return;
    // The numbers as written, so that the copies of patterns undo what the reader does.
    SpaceMatrix by{};
    const char* at = line.data();
    const char* const end = at + line.size();
    for (double& number : by) {
        while (at != end && *at == ' ')
            ++at;
        const auto read = std::from_chars(at, end, number);
        if (read.ec != std::errc()) return;
        at = read.ptr;
    }
    // The new transformation comes before the one in force.
    SpaceMatrix& moved = ContentMoved(s, where);
    moved = Concatenated(by, moved);
}

void SetLastBounds(Pagora::Members& m, float x1, float y1, float x2, float y2) {
    ContentState& c = m.content;
    c.kept.last_box_x1 = x1;
    c.kept.last_box_y1 = y1;
    c.kept.last_box_x2 = x2;
    c.kept.last_box_y2 = y2;
}

void SetPosition(Pagora::Members& m, float x, float y) {
    const float scale = m.writer.scale_factor;
    m.content.current_x = x * scale;
    m.content.current_y = y * scale;
}

bool CompleteBox(double natural_width, double natural_height, double k, float& width,
                 float& height) {
    if (width == 0 && height == 0) {
        width = static_cast<float>(natural_width / k);
        height = static_cast<float>(natural_height / k);
    } else if (width == 0) {
        width = static_cast<float>(height * natural_width / natural_height);
    } else if (height == 0) {
        height = static_cast<float>(width * natural_height / natural_width);
    } else {
        return false;
    }
    return true;
}

DrawingState SaveDrawingState(const ContentState& c) {
    DrawingState saved;
    saved.style = c.style;
    saved.fill_color = c.fill_color;
    saved.fill_pattern_color = c.kept.fill_pattern_color;
    saved.fill_color_chosen = c.fill_color_chosen;
    saved.line_color = c.line_color;
    saved.line_pattern_color = c.kept.line_pattern_color;
    saved.text_color = c.text_color;
    saved.text_pattern_color = c.kept.text_pattern_color;
    saved.no_fill = c.no_fill;
    saved.no_stroke = c.no_stroke;
    saved.no_text_color = c.no_text_color;
    saved.line_width = c.kept.line_width;
    return saved;
}

void RestoreDrawingState(ContentState& c, const DrawingState& saved) {
    c.line_color = saved.line_color;
    c.kept.line_pattern_color = saved.line_pattern_color;
    c.no_stroke = saved.no_stroke;
    c.fill_color = saved.fill_color;
    c.kept.fill_pattern_color = saved.fill_pattern_color;
    c.fill_color_chosen = saved.fill_color_chosen;
    c.no_fill = saved.no_fill;
    c.text_color = saved.text_color;
    c.kept.text_pattern_color = saved.text_pattern_color;
    c.no_text_color = saved.no_text_color;
    c.kept.line_width = saved.line_width;
    c.style = saved.style;
}

void PushGraphicState(Pagora::Members& m) {
    ContentState& c = m.content;
    GraphicStateRecord& saved = AppendRecord(c.state_stack, m.writer.memory_factor);
    saved.scale_factor = m.writer.scale_factor;
    saved.current_x = m.content.current_x;
    saved.current_y = m.content.current_y;
    saved.colours = SaveDrawingState(c);
    saved.moved_in = CurrentContainer(m.writer);
    if (saved.moved_in != Container::kNone) saved.moved = ContentMoved(m.writer, saved.moved_in);
    const FontSelection font = CurrentFontSelection(m);
    saved.font_family = font.family;
    saved.font_style = font.style;
    saved.font_size = font.size;
    saved.font_encoding = font.encoding;
}

void PopGraphicState(Pagora::Members& m) {
    ContentState& c = m.content;
    if (c.state_stack.empty()) return;
    const GraphicStateRecord& saved = c.state_stack.back();
    m.content.current_x = saved.current_x;
    m.content.current_y = saved.current_y;
    m.writer.scale_factor = saved.scale_factor;
    // The style stays as the content holds it: only a "Q" (EndSpace) gives the saved one back.
    const StyleState style = c.style;
    RestoreDrawingState(c, saved.colours);
    c.style = style;
    // The colours and the width are written again after the "Q", which may have restored others.
    WriteColorLine(m, c.line_color, c.kept.line_pattern_color);
    WriteColorFill(m, c.fill_color, c.kept.fill_pattern_color);
    ApplyLineWidth(m, saved.colours.line_width / m.writer.scale_factor);
    // A state saved before any font was chosen has no font to select again; selecting an empty
    // family would register a nameless font.
    if (!saved.font_family.empty())
        ReselectFont(m,
                     {saved.font_family, saved.font_style, saved.font_size, saved.font_encoding});
    c.state_stack.pop_back();
}

namespace {

// Whether the lines written bring the drawing state in force (from the one every content stream
// begins with) or take it back to that one.
enum class Toward : std::uint8_t { kInForce, kDefault };

// The colours and the width of the one list below.
template <typename Write>
void WritePaint(Pagora::Members& m, Container where, bool colours, bool in_force,
                const Write& write) {
    ContentState& c = m.content;
    const auto colour = [&](const std::string& color, const std::string& pattern_color, bool fill) {
        if (!colours || color.empty() || color == "#0 0 0") return;
        if (!in_force) {
            write(fill ? "0 0 0 rg" : "0 0 0 RG");
            return;
        }
        // A pattern in force is painted there (a plain colour is found as none).
        NotePatternUseIn(m.writer, color, where);
        write(ColorOperator(m, color, pattern_color, fill));
    };
    colour(c.fill_color, c.kept.fill_pattern_color, true);
    colour(c.line_color, c.kept.line_pattern_color, false);
    if (c.kept.line_width != 1)
        write(in_force ? FormatReal(m.writer, c.kept.line_width) + " w" : "1 w");
}

// The transparency of the one list below. An alpha state sets the blend mode back to Normal:
// the blend comes after it, and one state with both opacities full takes all three back.
template <typename Write>
void WriteTransparency(Pagora::Members& m, bool in_force, const Write& write) {
    const StyleState& style = m.content.style;
    const bool fill_alpha = style.alpha_fill != 100;
    const bool line_alpha = style.alpha_line != 100;
    if (!in_force) {
        if (fill_alpha || line_alpha || style.blend != 0)
            write(OpacityStateLine(m, Opacity::kBoth, 100));
        return;
    }
    if (fill_alpha && style.alpha_fill == style.alpha_line) {
        write(OpacityStateLine(m, Opacity::kBoth, style.alpha_fill));
    } else {
        if (fill_alpha) write(OpacityStateLine(m, Opacity::kFill, style.alpha_fill));
        if (line_alpha) write(OpacityStateLine(m, Opacity::kLine, style.alpha_line));
    }
    if (style.blend != 0) write(BlendStateLine(m, style.blend));
}

// The one list of the drawing state: writes, with write, a line for each setting in force that is
// not what a fresh content stream begins with, each pattern noted as painted in where; with
// colours false (an uncoloured cell), no colour.
template <typename Write>
void WriteDrawingState(Pagora::Members& m, Container where, bool colours, Toward toward,
                       const Write& write) {
    const bool in_force = toward == Toward::kInForce;
    WritePaint(m, where, colours, in_force, write);
    const StyleState& style = m.content.style;
    const auto line = [&](const std::string& set, const char* fresh) {
        if (!set.empty()) write(in_force ? set : fresh);
    };
    line(style.cap, "0 J");
    line(style.join, "0 j");
    line(style.miter, "10 M");
    line(style.dash, "[ ] 0 d");
    WriteTransparency(m, in_force, write);
    if (style.text_mode != 0) write(in_force ? std::to_string(style.text_mode) + " Tr" : "0 Tr");
    const auto text = [&](float value, float fresh, const char* op) {
        if (value != fresh) write(FormatReal(m.writer, in_force ? value : fresh) + op);
    };
    text(style.char_spacing, 0, " Tc");
    text(style.word_spacing, 0, " Tw");
    text(style.horizontal_scaling, 100, " Tz");
}

// Whether colours may be written in the content open for drawing: not in an uncoloured cell.
bool ColoursAllowed(const WriterState& s, Container where) {
    return !(where == Container::kTiling && s.tiling_uncoloured);
}

} // namespace

void StartPageState(Pagora::Members& m) {
    ContentState& c = m.content;
    WriterState& s = m.writer;
    // A "q" of an earlier page is closed by the end of that page's content, never by a "Q" here.
    c.page_serial += 1;
    s.page_moved = kUnmoved;
    // While a reusable object or a tiling cell is recorded, the state in force is the
    // container's; the page's own is the one saved where the outermost of them began.
    DrawingState* const page_state = !s.in_object   ? (s.in_tiling ? &c.outside_tiling : nullptr)
                                     : !s.in_tiling ? &c.outside_object
                                     : s.tiling_innermost ? &c.outside_object
                                                          : &c.outside_tiling;
    DrawingState recording;
    if (page_state != nullptr) {
        recording = SaveDrawingState(c);
        RestoreDrawingState(c, *page_state);
    }
    // Every page begins the style afresh; the colours and the width go on from the last page.
    c.style = {};
    // The opening state belongs to the page's own stream: it is not a drawing, so ContentBuffer
    // does not choose it.
    WriteDrawingState(m, Container::kPage, true, Toward::kInForce, [&](const std::string& line) {
        s.page_content += '\r';
        s.page_content += line;
    });
    if (page_state != nullptr) {
        *page_state = SaveDrawingState(c);
        RestoreDrawingState(c, recording);
    }
}

void StartContainerState(Pagora::Members& m) {
    // An object's stream would start from whatever state the page painting it is in, and a
    // cell's from a fresh one; either begins in the state its recording begins in, which every
    // drawing in it, and every state saved in it and given back, takes as its own. Painting an
    // object takes the state back to a fresh one first (StateResetText), so that the object
    // looks alike wherever it is painted. An uncoloured cell carries no colour.
    const Container where = CurrentContainer(m.writer);
    // A pattern in force that paints the object now recorded cannot be its state: the object
    // starts in black there instead.
    ContentState& c = m.content;
    if (where == Container::kObject) {
        if (PatternPaintsOpenObject(m.writer, c.fill_color)) {
            c.fill_color = "#0 0 0";
            c.kept.fill_pattern_color.clear();
        }
        if (PatternPaintsOpenObject(m.writer, c.line_color)) {
            c.line_color = "#0 0 0";
            c.kept.line_pattern_color.clear();
        }
    }
    WriteDrawingState(m, where, ColoursAllowed(m.writer, where), Toward::kInForce,
                      [&](const std::string& line) { WriteContent(m.writer, line); });
}

std::string StateResetText(Pagora::Members& m) {
    const Container where = CurrentContainer(m.writer);
    std::string text;
    if (where == Container::kNone) return text; // nothing is written
    WriteDrawingState(m, where, ColoursAllowed(m.writer, where), Toward::kDefault,
                      [&](const std::string& line) {
                          text += line;
                          text += ' ';
                      });
    return text;
}

} // namespace detail

void Pagora::SetXY(float X, float Y) try { detail::SetPosition(*m_, X, Y); } catch (...) {
    detail::RethrowFailure("SetXY");
}

void Pagora::AxisRotation(float Angle) try {
    const std::string line = detail::RotationLine(*m_, Angle, "AxisRotation");
    if (line.empty()) return;
    detail::WriteContent(m_->writer, line);
    detail::MoveContentSpace(*m_, line);
} catch (...) {
    detail::RethrowFailure("AxisRotation");
}

void Pagora::AxisScaling(float ScaleX, float ScaleY) try {
    const std::string line = detail::FormatReal(m_->writer, ScaleX) + " 0 0 " +
                             detail::FormatReal(m_->writer, ScaleY) + " 0 0 cm";
    detail::WriteContent(m_->writer, line);
    detail::MoveContentSpace(*m_, line);
} catch (...) {
    detail::RethrowFailure("AxisScaling");
}

void Pagora::AxisSkewing(float AngleX, float AngleY) try {
    const float tan_x = static_cast<float>(std::tan(AngleX * detail::kRadiansPerDegree));
    const float tan_y = static_cast<float>(std::tan(AngleY * detail::kRadiansPerDegree));
    const std::string line = "1 " + detail::FormatReal(m_->writer, tan_x) + " " +
                             detail::FormatReal(m_->writer, tan_y) + " 1 0 0 cm";
    detail::WriteContent(m_->writer, line);
    detail::MoveContentSpace(*m_, line);
} catch (...) {
    detail::RethrowFailure("AxisSkewing");
}

void Pagora::AxisTranslation(float TranslateX, float TranslateY) try {
    const std::string line = "1 0 0 1 " + detail::FormatUnits(m_->writer, TranslateX) + " " +
                             detail::FormatUnits(m_->writer, TranslateY) + " cm";
    detail::WriteContent(m_->writer, line);
    detail::MoveContentSpace(*m_, line);
    detail::SetPosition(*m_, 0, 0);
} catch (...) {
    detail::RethrowFailure("AxisTranslation");
}

void Pagora::BeginSpace(float NewX, float NewY, float ScaleX, float ScaleY, float Angle) try {
    // Every line is formatted before anything changes, so that a value that cannot be written
    // leaves neither a saved state nor an unbalanced "q" behind.
    std::string matrix;
    if (ScaleX != 1 || ScaleY != 1 || NewX != 0 || NewY != 0) {
        // Written straight into one buffer: a circle of text writes a line per character.
        const detail::WriterState& s = m_->writer;
        matrix.reserve(48);
        detail::AppendReal(matrix, s, ScaleX);
        matrix += " 0 0 ";
        detail::AppendReal(matrix, s, ScaleY);
        matrix += ' ';
        detail::AppendUnits(matrix, s, NewX);
        matrix += ' ';
        detail::AppendUnits(matrix, s, NewY);
        matrix += " cm";
    }
    std::string rotation;
    if (Angle != 0) rotation = detail::RotationLine(*m_, Angle, "BeginSpace");
    detail::PushGraphicState(*m_);
    detail::WriteContent(m_->writer, "q");
    m_->content.open_spaces.push_back(m_->content.page_serial);
    for (const std::string* line : {&matrix, &rotation}) {
        if (line->empty()) continue;
        detail::WriteContent(m_->writer, *line);
        detail::MoveContentSpace(*m_, *line);
    }
    detail::SetPosition(*m_, 0, 0);
} catch (...) {
    detail::RethrowFailure("BeginSpace");
}

void Pagora::EndSpace() try {
    // An unmatched "Q" would close a state the page never saved, and readers then drop what
    // follows; without an open BeginSpace there is nothing to end.
    std::vector<std::uint32_t>& open = m_->content.open_spaces;
    if (open.empty()) return;
    const bool same_page = open.back() == m_->content.page_serial;
    open.pop_back();
    if (same_page) {
        detail::WriteContent(m_->writer, "Q");
        // The "Q" gives back the style saved with the "q"; PopGraphicState keeps the one in force.
        if (!m_->content.state_stack.empty())
            m_->content.style = m_->content.state_stack.back().colours.style;
        // The content stands again where it stood at the "q".
        const auto& saved = m_->content.state_stack;
        const detail::Container where = detail::CurrentContainer(m_->writer);
        if (!saved.empty() && where != detail::Container::kNone && saved.back().moved_in == where)
            detail::ContentMoved(m_->writer, where) = saved.back().moved;
    }
    detail::PopGraphicState(*m_);
} catch (...) {
    detail::RethrowFailure("EndSpace");
}

} // namespace pagora
