// Gradients and tiling patterns, registered as pattern resources that colour names refer to.
#include "pdf/content/content.h"
#include "pdf/content/number_parsing.h"
#include "pdf/writer/pdfa_rules.h"
#include "pdf/writer/writer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pagora {

namespace {

using detail::WriterState;

// One name is one pattern: a second entry under a name already given (in any letter case, by a
// gradient or a tiling, the one being drawn included) would make the document's pattern
// dictionary hold a key twice, which readers resolve as they please. It is refused.
void RefuseDefinedPattern(const WriterState& s, const std::string& alias,
                          std::string_view operation) {
    const bool defined =
        (s.in_tiling && s.tiling_alias == alias) ||
        detail::FindPattern(s, detail::FormatName(s.resource_prefix + alias)) != nullptr;
    if (defined) {
        detail::RaiseError(detail::kErrInvalidCall, operation,
                           "A pattern named " + alias + " is already defined");
    }
}

// The device space shared by both ends of a gradient.
std::string GradientSpace(const std::string& start, const std::string& end) {
    if (start.empty() || end.empty() || start[0] != end[0]) return {};
    switch (start[0]) {
    case '#':
        return "/DeviceRGB";
    case '@':
        return "/DeviceCMYK";
    case '%':
        return "/DeviceGray";
    default:
        return {};
    }
}

// The stops between which an archival gradient of CMYK ends is written in RGB.
constexpr int kConvertedPieces = 16;

// The colour a gradient between two CMYK colours ("@c m y k") has at t, in RGB as an archival
// document writes CMYK: the CMYK colour there converted, the way a reader paints the gradient
// written in CMYK (it finds the colour in that space, then shows it).
std::string ConvertedAt(const WriterState& s, const std::string& start, const std::string& end,
                        double t) {
    const std::vector<std::string> from = detail::SplitText(start.substr(1), " ");
    const std::vector<std::string> to = detail::SplitText(end.substr(1), " ");
    std::string cmyk = "@";
    for (std::size_t i = 0; i < 4; ++i) {
        const double a = detail::ReadNumber(from[i]);
        const double b = detail::ReadNumber(to[i]);
        cmyk += (i > 0 ? " " : "") + std::to_string(a + (b - a) * t);
    }
    return detail::ArchivalColor(s, cmyk);
}

// The shading's function from the start colour to the end colour, both in the written space. A
// gradient between CMYK colours written in RGB is no straight line between its RGB ends: the
// black multiplies the other inks, so the RGB colour of the CMYK halfway is darker than halfway
// between the RGB ends. It is written as straight pieces between the converted colours of close
// stops, each within a fraction of a level of the curve.
std::string GradientFunction(const WriterState& s, const std::string& start,
                             const std::string& end) {
    const std::string piece_head = "<< /FunctionType 2 /Domain [0.000 1.000] /C0 [";
    const auto piece = [&](const std::string& from, const std::string& to) {
        return piece_head + from.substr(1) + "] /C1 [" + to.substr(1) + "] /N 1 >>";
    };
    const std::string from = detail::ArchivalColor(s, start);
    const std::string to = detail::ArchivalColor(s, end);
    const bool converted = start[0] == '@' && end[0] == '@' && from[0] == '#' && to[0] == '#';
    if (!converted) {
        return "<< /FunctionType 3 /Domain [0.000 1.000] /Bounds [] /Encode [0 1 ] "
               "\r/Functions [\r" +
               piece(from, to) + "]\r>>";
    }
    std::string bounds, encode, functions;
    std::string before = from;
    for (int i = 1; i <= kConvertedPieces; ++i) {
        const double t = static_cast<double>(i) / kConvertedPieces;
        const std::string after = i == kConvertedPieces ? to : ConvertedAt(s, start, end, t);
        if (i < kConvertedPieces) bounds += (i > 1 ? " " : "") + std::to_string(t).substr(0, 6);
        encode += "0 1 ";
        functions += piece(before, after) + "\r";
        before = after;
    }
    return "<< /FunctionType 3 /Domain [0.000 1.000] /Bounds [" + bounds + "] /Encode [" + encode +
           "] \r/Functions [\r" + functions + "]\r>>";
}

} // namespace

void Pagora::AddGradient(const std::string& Alias, std::int32_t Style,
                         const std::string& StartColor, const std::string& EndColor, float XStart,
                         float YStart, float XEnd, float YEnd, float RStart, float REnd,
                         bool ExtendBefore, bool ExtendAfter) try {
    detail::RefuseNulName(Alias, "AddGradient");
    auto& s = m_->writer;
    const std::string alias = detail::TrimmedUpper(Alias);
    RefuseDefinedPattern(s, alias, "AddGradient");
    const std::string start = detail::ParseColor(*m_, StartColor, "AddGradient").color;
    const std::string end = detail::ParseColor(*m_, EndColor, "AddGradient").color;
    // A shading needs one device space for both ends; anything else would be unreadable.
    const std::string space =
        GradientSpace(detail::ArchivalColor(s, start), detail::ArchivalColor(s, end));
    if (space.empty()) detail::RaiseError(detail::kErrInvalidCall, "AddGradient");
    if (!s.output) detail::RaiseError(detail::kErrBadFileNumber, "AddGradient");
    // The object is written for the page's space wherever it is defined; a container of another
    // space paints with a copy under its own matrix (NotePatternUse).
    const auto u = [&](float v) { return detail::FormatUnits(s, v); };
    std::string coords;
    if (Style == 1) {
        coords = "/ShadingType 3 /Coords [" + u(XStart) + " " + u(YStart) + " " + u(RStart) + " " +
                 u(XEnd) + " " + u(YEnd) + " " + u(REnd) + "]";
    } else {
        coords = "/ShadingType 2 /Coords [" + u(XStart) + " " + u(YStart) + " " + u(XEnd) + " " +
                 u(YEnd) + "]";
    }
    const std::string_view head = "<</Type /Pattern /PatternType 2 /Matrix [";
    const std::string tail = "] /Shading <<\r\n/ColorSpace " + space + "\r" + coords +
                             "\r/Extend [" + detail::BoolToText(ExtendBefore) + " " +
                             detail::BoolToText(ExtendAfter) + "] \r/Function \r" +
                             GradientFunction(s, start, end) + "\r>>\r>>";
    detail::PatternRecord record =
        detail::NewPatternRecord(s, detail::FormatName(s.resource_prefix + alias), head, tail, "");
    record.page_height = s.page_height;
    const std::string matrix = " 1 0 0 -1 0 " + detail::FormatReal(s, s.page_height);
    const int n = detail::BeginIndirectObject(s, 0);
    detail::WriteFileLine(s, std::string(head) + matrix + tail);
    detail::EndIndirectObject(s);
    detail::RegisterPattern(s, std::move(record), n);
} catch (...) {
    detail::RethrowFailure("AddGradient");
}

void Pagora::BeginTiling(const std::string& Alias, float XMin, float YMin, float XMax, float YMax,
                         float XStep, float YStep, std::int32_t Style) try {
    detail::RefuseNulName(Alias, "BeginTiling");
    auto& s = m_->writer;
    // Cells do not nest: a second cell would end with the first one's EndTiling and leave its
    // alias undefined. The open cell stays as it is.
    if (s.in_tiling)
        detail::RaiseError(detail::kErrInvalidCall, "BeginTiling",
                           "A tiling pattern is already being recorded");
    // A step of 0 is no pattern a reader can paint, and a negative or endless one tiles
    // nothing the caller meant.
    if (!(XStep > 0) || !(YStep > 0) || !std::isfinite(XStep) || !std::isfinite(YStep))
        detail::RaiseError(detail::kErrOverflow, "BeginTiling");
    const auto u = [&](float v) { return detail::FormatUnits(s, v); };
    const std::string alias = detail::TrimmedUpper(Alias);
    RefuseDefinedPattern(s, alias, "BeginTiling");
    s.tiling_alias = alias;
    s.tiling_dictionary = std::string("<< /Type /Pattern /PatternType 1 /PaintType ") +
                          (Style == 0 ? "1" : "2") + "\r/TilingType 1\r/BBox [" + u(XMin) + " " +
                          u(YMin) + " " + u(XMax) + " " + u(YMax) + "]\r/Resources 3 0 R\r/XStep " +
                          u(XStep) + " /YStep " + u(YStep) + "\r/Matrix [1 0 0 1 0 0]";
    s.tiling_content.clear();
    s.tiling_flip = u(YMax + YMin);
    s.tiling_height = (YMax + YMin) * s.scale_factor;
    s.tiling_resources = {};
    // Flipped within the cell's box, so that content drawn downwards stands upright in the
    // tile: y becomes YMin + YMax - y, which maps the box onto itself wherever it lies (a
    // flip over its height alone would move a box away from the origin out of the cell).
    s.tiling_content += "\r1 0 0 -1 0 " + u(YMax + YMin) + " cm";
    s.tiling_moved = detail::kUnmoved;
    m_->content.outside_tiling = detail::SaveDrawingState(m_->content);
    s.in_tiling = true;
    s.tiling_innermost = true;
    // Any style but 0 declares the cell uncoloured, so its content must carry no colour.
    s.tiling_uncoloured = Style != 0;
    detail::StartContainerState(*m_);
} catch (...) {
    detail::RethrowFailure("BeginTiling");
}

void Pagora::EndTiling() try {
    auto& s = m_->writer;
    if (!s.in_tiling) return;
    if (!s.output) detail::RaiseError(detail::kErrBadFileNumber, "EndTiling");
    std::string data = std::move(s.tiling_content);
    s.tiling_content.clear();
    s.in_tiling = false;
    s.tiling_uncoloured = false;
    detail::RestoreDrawingState(m_->content, m_->content.outside_tiling);
    std::string dictionary = std::move(s.tiling_dictionary);
    // A cell that paints with patterns names them in resources of its own; the common ones
    // hold no patterns, and readers would find none.
    const int resources = detail::EndContainerResources(s, s.tiling_resources);
    if (resources != 0) {
        dictionary = detail::ReplaceText(dictionary, "/Resources 3 0 R",
                                         "/Resources " + std::to_string(resources) + " 0 R", 0, 1);
    }
    const std::size_t matrix = dictionary.rfind("/Matrix [") + 9;
    const std::string_view text = dictionary;
    detail::PatternRecord record = detail::NewPatternRecord(
        s, detail::FormatName(s.resource_prefix + s.tiling_alias), text.substr(0, matrix),
        text.substr(dictionary.find(']', matrix)), data);
    record.tiling = true;
    if (resources != 0) record.uses = static_cast<std::int32_t>(s.container_resources.size() - 1);
    const int n = detail::BeginIndirectObject(s, 0);
    detail::WriteFileLine(s, dictionary);
    detail::PdfaCheckContent(s, data);
    detail::WriteStream(s, data, 0, "", 0, detail::StreamKind::kContent);
    detail::EndIndirectObject(s);
    detail::RegisterPattern(s, std::move(record), n);
} catch (...) {
    detail::RethrowFailure("EndTiling");
}

namespace detail {

std::string_view PaintedAlias(std::string_view key) {
    return key.substr(0, key.find('\0'));
}

std::string ObjectResourceName(const WriterState& s, std::string_view key) {
    const std::size_t mark = key.find('\0');
    if (mark == std::string_view::npos) return FormatName(s.resource_prefix + std::string(key));
    return MovedCopyName(s, key.substr(0, mark), key.substr(mark + 1));
}

SpaceMatrix Concatenated(const SpaceMatrix& first, const SpaceMatrix& then) {
    return {first[0] * then[0] + first[1] * then[2],
            first[0] * then[1] + first[1] * then[3],
            first[2] * then[0] + first[3] * then[2],
            first[2] * then[1] + first[3] * then[3],
            first[4] * then[0] + first[5] * then[2] + then[4],
            first[4] * then[1] + first[5] * then[3] + then[5]};
}

SpaceMatrix& ContentMoved(WriterState& s, Container where) {
    switch (where) {
    case Container::kTiling:
        return s.tiling_moved;
    case Container::kObject:
        return s.object_moved;
    default:
        return s.page_moved;
    }
}

namespace {

// What the container's content had concatenated where it painted the object keyed so, null
// where it had not moved.
const SpaceMatrix* MoveOf(const ContainerResources& used, std::string_view key) {
    for (const auto& [moved_key, moved] : used.moves) {
        if (moved_key == key) return &moved;
    }
    return nullptr;
}

// The object an entry of ContainerResources::objects keyed so names: the object's own when it
// names no copy of its own.
int EntryObject(const WriterState& s, std::string_view key, int copy) {
    if (copy != 0) return copy;
    const auto found = s.form_object_index.find(std::string(PaintedAlias(key)));
    return found == s.form_object_index.end() ? 0 : s.form_objects[found->second].object_number;
}

// The space of the container given where it paints now: an overlay's is its page's as that page
// was ended, an object's the one it is recorded for.
PaintSpace SpaceOf(const WriterState& s, Container where) {
    switch (where) {
    case Container::kTiling:
        return {0, 0, s.tiling_height, s.tiling_moved};
    case Container::kObject: {
        const FormObjectRecord& open = s.form_objects.back();
        return {open.left, open.top, open.height, s.object_moved};
    }
    default:
        break;
    }
    if (s.overlay_open) {
        const PageRecord& page = PageAt(s, s.current_page);
        return {page.left, page.top, page.height, s.page_moved};
    }
    return {s.margin_left, s.margin_top, s.page_height, s.page_moved};
}

// The matrix that takes back `moved`, none for one that flattens everything (nothing painted
// under it shows).
bool Undo(const SpaceMatrix& moved, SpaceMatrix& undo) {
    const double det = moved[0] * moved[3] - moved[1] * moved[2];
    if (det == 0 || !std::isfinite(det)) return false;
    undo = {moved[3] / det,
            -moved[1] / det,
            -moved[2] / det,
            moved[0] / det,
            (moved[2] * moved[5] - moved[3] * moved[4]) / det,
            (moved[1] * moved[4] - moved[0] * moved[5]) / det};
    return true;
}

// The matrix of a pattern painted in an object whose content stands in the space given: an
// object is painted in that space moved to the margins and turned downwards, and the move is
// taken back. A gradient's points are measured from the top of the sheet, margins left out; a
// tiling's cells lie on the grid of the sheet's own space, and the turn is taken back too.
// Painted where the page's content moved, the pattern is moved back, so that it stays where the
// page's own patterns are (a pattern's matrix places it in the space the object is painted in).
std::string ObjectMatrix(const WriterState& s, const PatternRecord& pattern,
                         const PaintSpace& space) {
    const std::string left = FormatReal(s, -space.left);
    SpaceMatrix undo{};
    if (space.moved == kUnmoved || !Undo(space.moved, undo)) {
        if (pattern.tiling)
            return "1 0 0 -1 " + left + " " + FormatReal(s, space.height - space.top);
        return "1 0 0 1 " + left + " " + FormatReal(s, -space.top);
    }
    const double e = RoundValue(s, -space.left);
    const double f = RoundValue(s, pattern.tiling ? space.height - space.top : -space.top);
    const double d = pattern.tiling ? -1 : 1;
    // [1 0 0 d e f] followed by undo.
    const SpaceMatrix m{undo[0],
                        undo[1],
                        d * undo[2],
                        d * undo[3],
                        e * undo[0] + f * undo[2] + undo[4],
                        e * undo[1] + f * undo[3] + undo[5]};
    std::string text;
    for (const double number : m) {
        if (!text.empty()) text += ' ';
        AppendSignificant(text, static_cast<float>(number));
    }
    return text;
}

// The matrix under which a pattern written for the page lands, in the container's space, where
// the same drawing puts it on the page; empty where the pattern's own object serves. A
// gradient's points are measured from the top-left corner of the paper it is painted on, y
// downwards, margins left out: on a page of another height than the one it was written for it
// is turned over that page's height; in an object see ObjectMatrix; a tiling cell has no
// margins and turns its drawings within its box, and the gradient is turned with them. A cell's
// own space is the page's, and a tiling changes nothing there.
std::string VariantMatrix(const WriterState& s, const PatternRecord& pattern, Container where) {
    if (where == Container::kPage) {
        // A gradient is placed by the page it is painted on, whatever page it was defined on.
        const float height = SpaceOf(s, where).height;
        if (pattern.tiling || height == pattern.page_height) return {};
        return "1 0 0 -1 0 " + FormatReal(s, height);
    }
    if (where == Container::kTiling)
        return pattern.tiling ? std::string() : "1 0 0 -1 0 " + s.tiling_flip;
    return ObjectMatrix(s, pattern, SpaceOf(s, where));
}

// The name the pattern index finds a pattern by.
struct TokenOf {
    const WriterState& s;
    std::string_view operator()(std::size_t position) const { return s.patterns[position].Token(); }
};

// The key a copy is found by.
struct CopyKeyOf {
    const WriterState& s;
    std::string_view operator()(std::size_t position) const {
        const CopyRecord& copy = s.copies[position];
        return std::string_view(s.copy_keys).substr(copy.key_at, copy.key_size);
    }
};

// The object of the copy written under key, 0 for none yet.
int FindCopy(const WriterState& s, std::string_view key) {
    const std::size_t found = s.copy_index.Find(key, CopyKeyOf{s});
    return found == NameIndex::kNone ? 0 : s.copies[found].object;
}

void AddCopy(WriterState& s, std::string_view key, int object) {
    CopyRecord& copy = AppendRecord(s.copies, s.memory_factor);
    copy.key_at = s.copy_keys.size();
    copy.key_size = static_cast<std::uint32_t>(key.size());
    copy.object = object;
    s.copy_keys += key;
    s.copy_index.Add(key, s.copies.size() - 1, CopyKeyOf{s});
}

// The object of the pattern written under the matrix, written now when it is the first. Its
// key is "/", the pattern's position in patterns, a blank and the matrix: shorter than its
// token, which repeats the document's prefix in each of a hundred thousand keys.
int VariantObject(WriterState& s, PatternRecord& pattern, const std::string& matrix) {
    std::string key = "/" + std::to_string(&pattern - s.patterns.data());
    key += ' ';
    key += matrix;
    if (const int written = FindCopy(s, key); written != 0) return written;
    // The object's text under the matrix given (its numbers), then a tiling's cell.
    const std::string source =
        CopySource(s, pattern.source_at, pattern.head_size + pattern.tail_size + pattern.cell_size);
    const std::string_view text = source;
    std::string object(text.substr(0, pattern.head_size));
    object += matrix;
    object += text.substr(pattern.head_size, pattern.tail_size);
    const int n = BeginIndirectObject(s, 0);
    WriteFileLine(s, object);
    if (pattern.tiling) {
        std::string data(text.substr(pattern.head_size + pattern.tail_size));
        WriteStream(s, data, 0, "", 0, StreamKind::kContent);
    }
    EndIndirectObject(s);
    AddCopy(s, key, n);
    return n;
}

// What an object's patterns are placed by in the space given, written as a key; empty for an
// object whose patterns are placed alike everywhere.
std::string SpaceKey(const WriterState& s, const PaintSpace& space, std::uint8_t depends) {
    if (depends == 0) return {};
    std::string key = FormatReal(s, space.left) + " " + FormatReal(s, space.top);
    if ((depends & kSpaceHeight) != 0) key += " " + FormatReal(s, space.height);
    if (space.moved != kUnmoved) {
        key += " /";
        for (const double number : space.moved) {
            key += ' ';
            AppendSignificant(key, static_cast<float>(number));
        }
    }
    return key;
}

// The object (form_objects[index]) a container of the space given paints: 0 where the object's
// own serves, else the copy of it written for that space, written now when it is the first. The
// copy holds the same content under resources of its own: each pattern's copy and each object's
// copy for the same space, the objects within painted in the space of the one around them.
int ObjectVariant(WriterState& s, std::size_t index, const PaintSpace& space) {
    const FormObjectRecord& record = s.form_objects[index];
    if (record.recording_at < 0) return 0; // placed alike everywhere, or not ended yet
    std::string key = SpaceKey(s, space, record.depends);
    if (key == SpaceKey(s, {record.left, record.top, record.height}, record.depends)) return 0;
    // An object's copies are keyed by "#", its position and the space's key; a pattern's begin
    // with "/" (VariantObject).
    key.insert(0, "#" + std::to_string(index) + " ");
    if (const int written = FindCopy(s, key); written != 0) return written;
    ContainerResources used;
    used.patterns = s.container_resources[static_cast<std::size_t>(record.uses)].patterns;
    used.objects = s.container_resources[static_cast<std::size_t>(record.uses)].objects;
    used.moves = s.container_resources[static_cast<std::size_t>(record.uses)].moves;
    for (auto& [position, copy] : used.patterns) {
        PatternRecord& pattern = s.patterns[position];
        copy = VariantObject(s, pattern, ObjectMatrix(s, pattern, space));
    }
    for (auto& [painted, copy] : used.objects) {
        const auto found = s.form_object_index.find(std::string(PaintedAlias(painted)));
        // One painted where the object's content moved stands in this space so moved.
        PaintSpace inner = space;
        if (const SpaceMatrix* moved = MoveOf(used, painted); moved != nullptr)
            inner.moved = Concatenated(*moved, space.moved);
        copy = found == s.form_object_index.end() ? 0 : ObjectVariant(s, found->second, inner);
    }
    const int resources = EndContainerResources(s, used);
    const int n = BeginIndirectObject(s, 0);
    FormObjectRecord& object = s.form_objects[index];
    const std::string recording = CopySource(s, object.recording_at, object.recording_size);
    WriteFileLine(s, recording.substr(0, object.head_end) + "\r/Resources " +
                         std::to_string(resources) + " 0 R");
    std::string data = recording.substr(object.head_end);
    WriteStream(s, data, 0, "", 0, StreamKind::kContent);
    EndIndirectObject(s);
    AddCopy(s, key, n);
    return n;
}

// An object's entry in a resource dictionary: the name painting uses for the key given and the
// object given.
void AppendObjectEntry(const WriterState& s, std::string_view key, int object, std::string& text) {
    text += ObjectResourceName(s, key);
    text += ' ';
    text += std::to_string(object);
    text += " 0 R \r";
}

// The page's whole pattern list with the copies of those a page of another size paints with in
// place of their lines, in the order the list has them, so that it is copied once.
void AppendPageEntries(const WriterState& s, const ContainerResources& used, std::string& text) {
    // Those painted as the page's list has them keep their lines.
    std::vector<std::pair<std::size_t, int>> copies;
    for (const auto& entry : used.patterns) {
        if (entry.second != 0) copies.push_back(entry);
    }
    std::sort(copies.begin(), copies.end());
    const std::string& list = s.pattern_resources;
    std::size_t at = 0;
    for (const auto& [position, object] : copies) {
        const PatternRecord& pattern = s.patterns[position];
        text.append(list, at, pattern.entry_at - at);
        text += pattern.Token();
        text += ' ';
        text += std::to_string(object);
        text += " 0 R \r";
        at = list.find('\r', pattern.entry_at) + 1;
    }
    text.append(list, at);
}

} // namespace

PatternRecord NewPatternRecord(WriterState& s, std::string_view token, std::string_view head,
                               std::string_view tail, std::string_view cell) {
    PatternRecord record;
    record.token = token;
    record.head_size = static_cast<std::uint32_t>(head.size());
    record.tail_size = static_cast<std::uint32_t>(tail.size());
    record.cell_size = cell.size();
    record.source_at = KeepCopySource(s, {head, tail, cell});
    return record;
}

void RegisterPattern(WriterState& s, PatternRecord record, int object_number) {
    record.entry_at = s.pattern_resources.size();
    s.pattern_resources += record.Token();
    s.pattern_resources += " " + std::to_string(object_number) + " 0 R \r";
    AppendRecord(s.patterns, s.memory_factor) = std::move(record);
    s.pattern_index.Add(s.patterns.back().Token(), s.patterns.size() - 1, TokenOf{s});
}

const PatternRecord* FindPattern(const WriterState& s, const std::string& token) {
    const std::size_t found = s.pattern_index.Find(token, TokenOf{s});
    return found == NameIndex::kNone ? nullptr : &s.patterns[found];
}

namespace {

// The resources of the container open for drawing, null on a page or outside one.
ContainerResources* OpenContainerResources(WriterState& s) {
    switch (CurrentContainer(s)) {
    case Container::kTiling:
        return &s.tiling_resources;
    case Container::kObject:
        return &s.object_resources;
    default:
        return nullptr;
    }
}

// Whether the ended container whose uses are entry paints, through what it paints, the object
// named alias.
bool UsesReach(const WriterState& s, std::int32_t entry, const std::string& alias) {
    std::vector<bool> seen(s.container_resources.size());
    std::vector<std::int32_t> pending{entry};
    while (!pending.empty()) {
        const std::int32_t at = pending.back();
        pending.pop_back();
        if (at < 0 || seen[static_cast<std::size_t>(at)]) continue;
        seen[static_cast<std::size_t>(at)] = true;
        const ContainerResources& used = s.container_resources[static_cast<std::size_t>(at)];
        for (const auto& [key, copy] : used.objects) {
            const std::string object(PaintedAlias(key));
            if (object == alias) return true;
            const auto found = s.form_object_index.find(object);
            if (found != s.form_object_index.end())
                pending.push_back(s.form_objects[found->second].uses);
        }
        for (const auto& [position, copy] : used.patterns)
            pending.push_back(s.patterns[position].uses);
    }
    return false;
}

} // namespace

bool PaintsOpenObject(const WriterState& s, std::int32_t entry) {
    return s.in_object && entry >= 0 && UsesReach(s, entry, s.form_objects.back().alias);
}

void NotePatternUse(WriterState& s, const std::string& name) {
    NotePatternUseIn(s, name, CurrentContainer(s));
}

bool PatternPaintsOpenObject(const WriterState& s, const std::string& name) {
    const std::size_t position =
        s.pattern_index.Find(FormatName(s.resource_prefix + name), TokenOf{s});
    return position != NameIndex::kNone && PaintsOpenObject(s, s.patterns[position].uses);
}

void NotePatternUseIn(WriterState& s, const std::string& name, Container where) {
    if (where == Container::kNone) return;
    const std::size_t position =
        s.pattern_index.Find(FormatName(s.resource_prefix + name), TokenOf{s});
    if (position == NameIndex::kNone) return;
    PatternRecord& pattern = s.patterns[position];
    // A page notes every pattern it paints with, so that resources of its own, where it needs
    // copies, name those alone.
    const bool page = where == Container::kPage;
    ContainerResources& used = page                          ? s.page_resources
                               : where == Container::kTiling ? s.tiling_resources
                                                             : s.object_resources;
    // The container's serial marks the pattern as noted: an object painting with a hundred
    // thousand patterns would otherwise search a table of them for each one it paints.
    std::uint32_t& note = page                          ? pattern.page_note
                          : where == Container::kTiling ? pattern.tiling_note
                                                        : pattern.object_note;
    if (used.serial != 0 && note == used.serial) return;
    // A cell that paints the object being recorded, painted in that object, would paint it
    // within itself without end.
    if (where == Container::kObject && PaintsOpenObject(s, pattern.uses))
        RaiseError(kErrInvalidCall, "SetColorFill", "The pattern paints the object being recorded");
    const std::string matrix = VariantMatrix(s, pattern, where);
    const int n = matrix.empty() ? 0 : VariantObject(s, pattern, matrix);
    used.patterns.emplace_back(position, n);
    if (used.serial == 0) used.serial = ++s.container_serials;
    note = used.serial;
}

namespace {

// The name painting uses of an object entry of a container.
struct PaintedNameOf {
    const ContainerResources& used;
    std::string_view operator()(std::size_t position) const { return used.objects[position].first; }
};

// Adds the object painted under the name given, with its copy, to the resources of the open
// container where, once; false when it was there already. Every entry of an open container comes
// here, so that its index follows its list: a page painting a hundred thousand objects finds each
// noted or not without a search.
bool NoteObjectIn(WriterState& s, Container where, ContainerResources& used,
                  const std::string& painted, int copy) {
    WriterState::NotedObjects& noted = s.noted_objects[static_cast<std::size_t>(where)];
    // The list was emptied since, for a container begun after: its index is begun afresh.
    if (used.objects.size() < noted.count) noted = {};
    for (; noted.count < used.objects.size(); ++noted.count)
        noted.index.Add(used.objects[noted.count].first, noted.count, PaintedNameOf{used});
    if (const std::size_t at = noted.index.Find(painted, PaintedNameOf{used});
        at != NameIndex::kNone) {
        // Noted before its object was recorded, or before its copy for this space was made.
        if (copy != 0) used.objects[at].second = copy;
        return false;
    }
    used.objects.emplace_back(painted, copy);
    noted.index.Add(painted, noted.count, PaintedNameOf{used});
    ++noted.count;
    return true;
}

} // namespace

std::string NoteObjectUse(WriterState& s, const std::string& alias) {
    const Container where = CurrentContainer(s);
    if (where == Container::kNone) return alias;
    // The object is placed by the space of what paints it, not by the one it was recorded in.
    const auto found = s.form_object_index.find(alias);
    const PaintSpace space = SpaceOf(s, where);
    const int copy =
        found == s.form_object_index.end() ? 0 : ObjectVariant(s, found->second, space);
    // A page notes every object it paints, as it does patterns.
    ContainerResources* used = OpenContainerResources(s);
    if (where == Container::kPage) used = &s.page_resources;
    std::string key = alias;
    // One container may paint an object under several moves, each its own copy: each is named
    // by its copy's object. A page that paints an object not recorded yet names it by a token of
    // the move, its copy given when it is recorded (NoteLateObjectUse).
    const bool early =
        space.moved != kUnmoved && where == Container::kPage && found == s.form_object_index.end();
    const bool moved = space.moved != kUnmoved && (copy != 0 || early);
    if (early) {
        used = &s.page_resources;
        for (const auto& [moved_key, move] : used->moves) {
            if (move == space.moved && PaintedAlias(moved_key) == alias) return moved_key;
        }
        key += '\0';
        key += "L" + std::to_string(++s.early_moves);
    } else if (moved) {
        key += '\0';
        key += std::to_string(copy);
    }
    if (used != nullptr && NoteObjectIn(s, where, *used, key, copy) && moved)
        used->moves.emplace_back(key, space.moved);
    return key;
}

namespace {

// Gives the object painted by its alias in an ended page's resources the copy made for the page:
// the page noted it when it painted it, before it was recorded.
void GiveCopy(ContainerResources& used, const std::string& alias, int copy) {
    const auto noted = std::find_if(used.objects.begin(), used.objects.end(),
                                    [&](const auto& entry) { return entry.first == alias; });
    if (noted != used.objects.end()) {
        noted->second = copy;
    } else {
        used.objects.emplace_back(alias, copy);
    }
}

} // namespace

void NoteLateObjectUse(WriterState& s, std::size_t index, PageRecord* ended) {
    PaintSpace space = ended == nullptr ? SpaceOf(s, Container::kPage)
                                        : PaintSpace{ended->left, ended->top, ended->height};
    const std::string& alias = s.form_objects[index].alias;
    // What the page painted where its content moved names a copy for that move: it is written
    // now. The rest of the page stands unmoved, whatever the open page's content holds now.
    ContainerResources* kept =
        ended == nullptr        ? &s.page_resources
        : ended->resources >= 0 ? &s.container_resources[static_cast<std::size_t>(ended->resources)]
                                : nullptr;
    if (kept != nullptr) {
        for (std::size_t i = 0; i < kept->moves.size(); ++i) {
            if (PaintedAlias(kept->moves[i].first) != alias) continue;
            PaintSpace moved = space;
            moved.moved = kept->moves[i].second;
            const int copy = ObjectVariant(s, index, moved);
            // Writing the copy may grow the table the page's entries lie in.
            kept = ended == nullptr
                       ? &s.page_resources
                       : &s.container_resources[static_cast<std::size_t>(ended->resources)];
            for (auto& [key, object] : kept->objects) {
                if (key == kept->moves[i].first) object = copy;
            }
        }
    }
    space.moved = kUnmoved;
    const int copy = ObjectVariant(s, index, space);
    if (copy == 0) return;
    if (ended == nullptr) {
        NoteObjectIn(s, Container::kPage, s.page_resources, alias, copy);
        return;
    }
    if (ended->resources >= 0) {
        GiveCopy(s.container_resources[static_cast<std::size_t>(ended->resources)], alias, copy);
        return;
    }
    // The page named the resources every page names; it now names its own, the copy in them.
    ContainerResources own;
    own.whole_page = true;
    own.objects.emplace_back(alias, copy);
    const int n = EndContainerResources(s, own);
    ended->resources = static_cast<std::int32_t>(s.container_resources.size() - 1);
    ended->dictionary = ReplaceText(ended->dictionary, "/Resources 2 0 R",
                                    "/Resources " + std::to_string(n) + " 0 R", 0, 1);
}

namespace {

// Whether a page's content names a copy made for its space, which the resources every page
// names do not hold.
bool HoldsCopies(const ContainerResources& used) {
    return std::any_of(used.patterns.begin(), used.patterns.end(),
                       [](const auto& entry) { return entry.second != 0; }) ||
           std::any_of(used.objects.begin(), used.objects.end(), [](const auto& entry) {
               return entry.second != 0 || entry.first.size() != PaintedAlias(entry.first).size();
           });
}

} // namespace

std::string EndPageResources(WriterState& s, PageRecord& page) {
    ContainerResources& used = s.page_resources;
    // A page that paints everything as written names what every page names.
    if ((page.resources < 0 && !HoldsCopies(used)) ||
        (used.patterns.empty() && used.objects.empty())) {
        return page.resources < 0
                   ? "2"
                   : std::to_string(s.container_resources[static_cast<std::size_t>(page.resources)]
                                        .object_number);
    }
    if (page.resources >= 0) {
        // An overlay adds its copies to those its page names already, each pattern once.
        ContainerResources& kept = s.container_resources[static_cast<std::size_t>(page.resources)];
        for (const auto& entry : used.patterns) {
            const auto same = [&](const auto& k) { return k.first == entry.first; };
            if (std::none_of(kept.patterns.begin(), kept.patterns.end(), same))
                kept.patterns.push_back(entry);
        }
        for (const auto& entry : used.objects) {
            const auto same = [&](const auto& k) { return k.first == entry.first; };
            if (std::none_of(kept.objects.begin(), kept.objects.end(), same))
                kept.objects.push_back(entry);
        }
        kept.moves.insert(kept.moves.end(), used.moves.begin(), used.moves.end());
        used = {};
        return std::to_string(kept.object_number);
    }
    // Its own: what it paints with alone, each copy in place (an overlay of a page that named
    // every page's marks itself whole_page, its page's content naming any of them).
    const int n = EndContainerResources(s, used);
    page.resources = static_cast<std::int32_t>(s.container_resources.size() - 1);
    return std::to_string(n);
}

int EndContainerResources(WriterState& s, ContainerResources& used) {
    if (used.patterns.empty() && used.objects.empty()) return 0;
    // The number is taken now, the object written with the document's tail, when every resource
    // it holds is known.
    used.object_number = ++s.last_object_number;
    const int n = used.object_number;
    AppendRecord(s.container_resources, s.memory_factor) = std::move(used);
    used = {};
    return n;
}

void AppendPatternEntries(const WriterState& s, const ContainerResources& used, std::string& text) {
    if (used.whole_page) {
        AppendPageEntries(s, used, text);
        return;
    }
    // Only the patterns it paints with: the page's line of each, or the copy for its space.
    for (const auto& [position, object] : used.patterns) {
        const PatternRecord& pattern = s.patterns[position];
        if (object == 0) {
            const std::string& list = s.pattern_resources;
            text.append(list, pattern.entry_at,
                        list.find('\r', pattern.entry_at) + 1 - pattern.entry_at);
            continue;
        }
        text += pattern.Token();
        text += ' ';
        text += std::to_string(object);
        text += " 0 R \r";
    }
}

void AppendObjectEntries(const WriterState& s, const ContainerResources& used, std::string& text) {
    const std::string& list = s.xobject_resources;
    for (const auto& [key, copy] : used.objects) {
        const auto found = s.form_object_index.find(std::string(PaintedAlias(key)));
        if (found == s.form_object_index.end()) continue; // never recorded: nothing to name
        const std::size_t at = s.form_objects[found->second].entry_at;
        if (at == std::string::npos) continue;
        if (copy != 0 || key.size() != PaintedAlias(key).size()) {
            AppendObjectEntry(s, key, EntryObject(s, key, copy), text);
            continue;
        }
        text.append(list, at, list.find('\r', at) + 1 - at);
    }
}

void AppendPageObjectEntries(const WriterState& s, const ContainerResources& used,
                             std::string& text) {
    // The objects' lines lie in the list in the order they were written; the copies painted
    // where the page's content moved follow under names of their own.
    std::vector<std::pair<std::size_t, const std::pair<std::string, int>*>> copies;
    std::string moved;
    for (const auto& entry : used.objects) {
        const auto found = s.form_object_index.find(std::string(PaintedAlias(entry.first)));
        if (found == s.form_object_index.end()) continue; // never recorded: nothing to name
        if (entry.first.size() != PaintedAlias(entry.first).size()) {
            if (const int object = EntryObject(s, entry.first, entry.second); object != 0)
                AppendObjectEntry(s, entry.first, object, moved);
            continue;
        }
        const std::size_t at = s.form_objects[found->second].entry_at;
        if (at != std::string::npos && entry.second != 0) copies.emplace_back(at, &entry);
    }
    std::sort(copies.begin(), copies.end());
    const std::string& list = s.xobject_resources;
    std::size_t from = 0;
    for (const auto& [at, entry] : copies) {
        text.append(list, from, at - from);
        AppendObjectEntry(s, entry->first, entry->second, text);
        from = list.find('\r', at) + 1;
    }
    text.append(list, from);
    text += moved;
}

std::string PictureEntries(const WriterState& s) {
    // The objects' lines lie in the list in the order they were written.
    const std::string& list = s.xobject_resources;
    std::string text;
    std::size_t from = 0;
    for (const FormObjectRecord& record : s.form_objects) {
        if (record.entry_at == std::string::npos) continue;
        text.append(list, from, record.entry_at - from);
        from = list.find('\r', record.entry_at) + 1;
    }
    text.append(list, from);
    return text;
}

} // namespace detail

} // namespace pagora
