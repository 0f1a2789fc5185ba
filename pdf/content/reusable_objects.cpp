// Reusable objects: content recorded once as a form and painted by name on any page.
#include "pdf/content/content.h"
#include "pdf/writer/pdfa_rules.h"
#include "pdf/writer/writer.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace pagora {

namespace {

using detail::FormObjectRecord;
using detail::WriterState;

// Half the side of the box a reusable object may draw in, in points: the largest page an
// archival reader must show, whose coordinates stop at 32,767.
constexpr float kObjectReach = 32767;

// The annotation references an object contributes: those made so far while it is open.
const std::string& AnnotsOf(const WriterState& s, const FormObjectRecord& record) {
    if (s.in_object && &record == &s.form_objects.back()) return s.object_annots;
    return record.annots;
}

// The line that paints the object named by key (as NoteObjectUse gives it), in the state every
// content stream begins with, which the object's own content starts from.
std::string PaintLine(pagora::Pagora::Members& m, const std::string& key) {
    return "q " + detail::StateResetText(m) + detail::ObjectResourceName(m.writer, key) + " Do Q";
}

std::string Placeholder(const std::string& alias) {
    return "##" + alias + "## ";
}

// Every placeholder of the alias replaced by the object's references.
bool ResolvePlaceholders(std::string& annots, const std::string& alias,
                         const std::string& references) {
    const std::string token = Placeholder(alias);
    bool changed = false;
    for (std::size_t at = annots.find(token); at != std::string::npos;
         at = annots.find(token, at + references.size())) {
        annots.replace(at, token.size(), references);
        changed = true;
    }
    return changed;
}

// What of the space an object is recorded in the patterns it paints with are placed by,
// directly or through the objects it paints.
std::uint8_t SpaceDependence(const WriterState& s, const detail::ContainerResources& used) {
    std::uint8_t depends = 0;
    for (const auto& [position, copy] : used.patterns) {
        depends |= s.patterns[position].tiling ? detail::kSpaceHeight : detail::kSpaceMargins;
    }
    for (const auto& [key, copy] : used.objects) {
        const auto found = s.form_object_index.find(std::string(detail::PaintedAlias(key)));
        if (found != s.form_object_index.end()) depends |= s.form_objects[found->second].depends;
    }
    // A tiling's cells are placed by the margins as well as the height.
    if ((depends & detail::kSpaceHeight) != 0) depends |= detail::kSpaceMargins;
    return depends;
}

} // namespace

void Pagora::BeginObject(const std::string& Alias, std::int32_t Options) try {
    detail::RefuseNulName(Alias, "BeginObject");
    auto& s = m_->writer;
    // Objects do not nest: a second one would end with the first one's EndObject and leave its
    // alias unrecorded. The open object stays as it is, as an open tiling cell does.
    if (s.in_object)
        detail::RaiseError(detail::kErrInvalidCall, "BeginObject",
                           "The object " + s.form_objects.back().alias +
                               " is already being recorded");
    detail::AppendRecord(s.form_objects, s.memory_factor) = FormObjectRecord{};
    s.form_objects.back().alias = Alias;
    s.form_objects.back().options = Options;
    // A later object of the same alias leaves the first one painted by name.
    try {
        s.form_object_index.try_emplace(Alias, s.form_objects.size() - 1);
    } catch (...) {
        s.form_objects.pop_back(); // no object that painting by name could not find
        throw;
    }
    if (Options != 0) {
        try {
            s.auto_objects.push_back(s.form_objects.size() - 1);
        } catch (...) {
            const auto entry = s.form_object_index.find(Alias);
            if (entry->second == s.form_objects.size() - 1) s.form_object_index.erase(entry);
            s.form_objects.pop_back();
            throw;
        }
    }
    // Its patterns are placed for the page in force; painted in another space it is copied.
    FormObjectRecord& record = s.form_objects.back();
    record.left = s.margin_left;
    record.top = s.margin_top;
    record.height = s.page_height;
    s.object_moved = detail::kUnmoved;
    s.object_annots.clear();
    m_->content.outside_object = detail::SaveDrawingState(m_->content);
    s.in_object = true;
    s.tiling_innermost = false;
    s.object_content.clear();
    s.object_resources = {};
    detail::StartContainerState(*m_);
} catch (...) {
    detail::RethrowFailure("BeginObject");
}

void Pagora::EndObject() try {
    auto& s = m_->writer;
    if (!s.in_object) return;
    if (!s.output) detail::RaiseError(detail::kErrBadFileNumber, "EndObject");
    FormObjectRecord& record = s.form_objects.back(); // the open one
    std::string data = std::move(s.object_content);
    s.object_content.clear();
    const std::string name = detail::FormatName(s.resource_prefix + record.alias);
    // An object that paints with patterns or objects names those alone, its own copies of the
    // patterns among them; any other names what every content stream may name.
    std::string resources = "\r/Resources 3 0 R";
    record.depends = SpaceDependence(s, s.object_resources);
    if (const int r = detail::EndContainerResources(s, s.object_resources); r != 0) {
        resources = "\r/Resources " + std::to_string(r) + " 0 R";
        record.uses = static_cast<std::int32_t>(s.container_resources.size() - 1);
    }
    // Painted on pages of any size and margins: the box holds whatever any page shows, not
    // only what the page it was recorded beside would.
    const std::string reach =
        detail::FormatReal(s, std::max({kObjectReach, 2 * s.page_width, 2 * s.page_height}));
    const std::string head = "<< /Type /XObject /Subtype /Form /FormType 1 /Name " + name +
                             "\r/BBox [-" + reach + " -" + reach + " " + reach + " " + reach +
                             "]\r/Matrix [1 0 0 1 0 0]";
    // Kept for the copies other spaces paint (ObjectVariant).
    if (record.depends != 0) {
        record.recording_at = detail::KeepCopySource(s, {head, data});
        record.recording_size = head.size() + data.size();
        record.head_end = head.size();
    }
    const int n = detail::BeginIndirectObject(s, 0);
    record.object_number = n;
    detail::WriteFileLine(s, head + resources);
    detail::PdfaCheckFormContent(s, name.substr(1), data);
    detail::WriteStream(s, data, 0, "", 0, detail::StreamKind::kContent);
    detail::EndIndirectObject(s);
    // Painting by name finds the first object of an alias; a later one is written but named by
    // no resource dictionary, which would otherwise hold the name twice.
    const auto first = s.form_object_index.find(record.alias);
    if (first != s.form_object_index.end() && first->second == s.form_objects.size() - 1) {
        record.entry_at = s.xobject_resources.size();
        s.xobject_resources += name + " " + std::to_string(n) + " 0 R \r";
    }
    s.in_object = false;
    s.painted_not_yet_recorded.erase(record.alias);
    detail::RestoreDrawingState(m_->content, m_->content.outside_object);
    record.annots = std::move(s.object_annots);
    s.object_annots.clear();
    // Pages that painted the object before it existed, the open one included: its annotations
    // reach them, and each is given the copy its space needs. A later object of the alias finds
    // the placeholders resolved by the first.
    const std::size_t index = s.form_objects.size() - 1;
    std::erase_if(s.placeholder_pages, [&](std::size_t at) {
        detail::PageRecord& page = s.pages[at];
        if (ResolvePlaceholders(page.annots, record.alias, record.annots)) {
            page.has_placeholders = page.annots.find("##") != std::string::npos;
            detail::NoteLateObjectUse(s, index, &page);
        }
        return !page.has_placeholders;
    });
    if (ResolvePlaceholders(s.page_annots, record.alias, record.annots))
        detail::NoteLateObjectUse(s, index, nullptr);
    // An object or cell written before this object was recorded paints it as recorded here, not
    // copied for its own space: where the object's patterns depend on the space, the caller is
    // told rather than left with a drawing that may be misplaced.
    if (!s.painted_unrecorded.empty() && s.painted_unrecorded.erase(record.alias) != 0 &&
        record.depends != 0)
        detail::RaiseError(detail::kErrInvalidCall, "EndObject",
                           "The object " + record.alias +
                               " paints with patterns and was painted in an object or tiling cell "
                               "before it was recorded: there it lands as on the page it is "
                               "recorded beside");
} catch (...) {
    detail::RethrowFailure("EndObject");
}

void Pagora::DrawObject(const std::string& Name) try {
    detail::RefuseNulName(Name, "DrawObject");
    auto& s = m_->writer;
    const auto found = s.form_object_index.find(Name);
    // An object or cell painting one not recorded yet names it as it will be recorded: placed by
    // the space it is recorded in, which EndObject tells when it matters.
    const detail::Container where = detail::CurrentContainer(s);
    if (found == s.form_object_index.end() &&
        (where == detail::Container::kObject || where == detail::Container::kTiling))
        s.painted_unrecorded.insert(Name);
    if (found == s.form_object_index.end() && where != detail::Container::kNone)
        s.painted_not_yet_recorded.insert(Name);
    // An object painting itself, or one that paints it, would make a form that never ends for
    // every reader.
    if (s.in_object && (s.form_objects.back().alias == Name ||
                        (found != s.form_object_index.end() &&
                         detail::PaintsOpenObject(s, s.form_objects[found->second].uses))))
        detail::RaiseError(detail::kErrInvalidCall, "DrawObject");
    const std::string painted = detail::NoteObjectUse(s, Name);
    std::string references = found == s.form_object_index.end()
                                 ? Placeholder(Name)
                                 : AnnotsOf(s, s.form_objects[found->second]);
    detail::WriteContent(s, PaintLine(*m_, painted));
    // An object painted inside another travels with it; outside a page the references would
    // reach whatever page comes next.
    if (s.in_object) {
        if (references.find("##") == std::string::npos) s.object_annots += references;
    } else if (s.in_page) {
        s.page_annots += references;
    }
} catch (...) {
    detail::RethrowFailure("DrawObject");
}

namespace detail {

void DropOpenRecordings(WriterState& s) {
    if (s.in_object) {
        // The open object's record, and its entry for painting by name when it made one.
        const std::size_t open = s.form_objects.size() - 1;
        const auto found = s.form_object_index.find(s.form_objects.back().alias);
        if (found != s.form_object_index.end() && found->second == open)
            s.form_object_index.erase(found);
        s.form_objects.pop_back();
        s.in_object = false;
        s.object_content.clear();
        s.object_annots.clear();
        s.object_resources = {};
    }
    if (s.in_tiling) {
        s.in_tiling = false;
        s.tiling_uncoloured = false;
        s.tiling_content.clear();
        s.tiling_dictionary.clear();
        s.tiling_alias.clear();
        s.tiling_resources = {};
    }
    s.tiling_innermost = false;
}

void PlaceAutoObjects(Pagora::Members& m, bool at_end) {
    WriterState& s = m.writer;
    // Placing while an object is recorded would paint objects into it, possibly into itself.
    if (s.in_object) return;
    const int p = s.current_page;
    for (const std::size_t index : s.auto_objects) {
        const FormObjectRecord& record = s.form_objects[index];
        const int o = record.options;
        if (o == 0 || ((o & 16) != 0) != at_end) continue;
        const bool placed =
            p == 1 ? (o & 8) == 0 && (o & 5) != 0
                   : (o & 7) == 7 || ((o & 2) != 0 && p % 2 == 0) || ((o & 4) != 0 && p % 2 == 1);
        if (!placed) continue;
        WriteContent(s, PaintLine(m, NoteObjectUse(s, record.alias)));
        s.page_annots += AnnotsOf(s, record);
    }
}

} // namespace detail

} // namespace pagora
