// Layers (optional-content groups) and membership groups: marked content while pages are built,
// the group objects and the catalog's optional-content properties at the end.
#include "pdf/content/content.h"

#include "pdf/fonts/fonts.h"
#include "pdf/writer/ascii_case.h"
#include "pdf/writer/writer.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pagora {
namespace detail {
namespace {

// The name of the layer at a position, as the layer index compares it.
auto LayerNames(const ContentState& c) {
    return [&c](std::size_t position) -> const std::string& { return c.layers[position].name; };
}

// The position of the layer of that name, compared without case; the number of layers for none.
std::size_t FindLayer(const ContentState& c, std::string_view name) {
    const std::size_t found = c.layer_index.Find(name, LayerNames(c));
    return found == NameIndex::kNone ? c.layers.size() : found;
}

std::string Ref(int number) {
    return std::to_string(number) + " 0 R ";
}

// The positions of each parent's children in order of creation, by the parent's exact name.
using Children = std::unordered_map<std::string_view, std::vector<std::size_t>>;

Children ChildrenByParent(const ContentState& c) {
    Children children;
    for (std::size_t i = 0; i < c.layers.size(); ++i)
        children[c.layers[i].parent].push_back(i);
    return children;
}

// Appends a layer's reference followed by its descendants: the references of its children in
// brackets, each followed by its own children the same way. The walk keeps its own stack, so a
// chain of layers as long as the document holds cannot exhaust the call stack; it ends because a
// layer is reached only through its one parent, whose name is unique.
void AppendLayerOrder(const ContentState& c, const Children& children, const LayerRecord& layer,
                      std::string& out) {
    struct Level {
        const std::vector<std::size_t>* list;
        std::size_t next;
    };
    std::vector<Level> stack;
    const auto enter = [&](const LayerRecord& record) {
        out += Ref(record.object_number);
        const auto found = children.find(record.name);
        if (found == children.end()) return;
        out += '[';
        stack.push_back({&found->second, 0});
    };
    enter(layer);
    while (!stack.empty()) {
        Level& level = stack.back();
        if (level.next == level.list->size()) {
            stack.pop_back();
            out += "] ";
            continue;
        }
        enter(c.layers[(*level.list)[level.next++]]);
    }
}

// The membership groups: each lists the layers of its names found and the policy that makes it
// visible.
void WriteMembershipGroups(Pagora::Members& m, LayerOutput& out) {
    auto& s = m.writer;
    const auto& c = m.content;
    for (std::size_t i = 0; i < c.conditional_layers.size(); ++i) {
        const ConditionalLayerRecord& group = c.conditional_layers[i];
        if (group.layers.empty()) continue;
        std::string members;
        for (const std::string& part : SplitText(group.layers, ",")) {
            const std::size_t layer = FindLayer(c, TrimmedUpper(part));
            if (layer < c.layers.size()) members += Ref(c.layers[layer].object_number);
        }
        const int n = BeginIndirectObject(s, 0);
        WriteFileLine(s, "<</Type /OCMD");
        WriteFileLine(s, "/OCGs [" + members + "]");
        static constexpr const char* kPolicies[] = {"/P /AnyOn", "/P /AnyOff", "/P /AllOn",
                                                    "/P /AllOff"};
        if (group.visibility >= 0 && group.visibility <= 3)
            WriteFileLine(s, kPolicies[group.visibility]);
        WriteFileLine(s, ">>");
        EndIndirectObject(s);
        out.properties += NumberedName(s, "GRLAY_", i) + " " + Ref(n);
    }
    if (!c.conditional_layers.empty()) RequireVersion(s, 2);
}

} // namespace

namespace {

// Layers recorded before the document became archival are left out of it: an archival document
// has no optional content. No content names them: a layer begun on a page takes the claim away
// when the document is made archival after it.
bool LayersLeftOut(const WriterState& s) {
    return s.pdfa_mode && !s.pdfa_broken;
}

} // namespace

LayerOutput WriteLayerObjects(Pagora::Members& m) {
    auto& s = m.writer;
    auto& c = m.content;
    LayerOutput out;
    if (LayersLeftOut(s)) return out;
    int printer = 0, screen = 0;
    for (std::size_t i = 0; i < c.layers.size(); ++i) {
        LayerRecord& layer = c.layers[i];
        const int n = BeginIndirectObject(s, 0);
        WriteFileLine(s, "<</Type /OCG /Name " + FormatTextString(s, layer.name, layer.charset));
        if (layer.name == "SCREEN") {
            WriteFileLine(s, "/Usage <</Print <</PrintState /OFF>> /View <</ViewState /ON>> >>");
            layer.start_state = true;
            screen = n;
        } else if (layer.name == "PRINTER") {
            WriteFileLine(s, "/Usage <</Print <</PrintState /ON>> /View <</ViewState /OFF>> >>");
            layer.start_state = false;
            printer = n;
        }
        WriteFileLine(s, ">>");
        EndIndirectObject(s);
        layer.object_number = n;
        out.properties += NumberedName(s, "LAY_", i) + " " + Ref(n);
        out.groups += Ref(n);
        (layer.start_state ? out.on : out.off) += Ref(n);
    }
    if (!c.layers.empty()) {
        RequireVersion(s, 2);
        // The panel lists the top-level layers shown in it, each with all its descendants.
        const Children children = ChildrenByParent(c);
        for (const LayerRecord& layer : c.layers) {
            if (layer.parent.empty() && layer.show_in_list)
                AppendLayerOrder(c, children, layer, out.order);
        }
    }
    out.has_printer = printer != 0;
    out.has_screen = screen != 0;
    if (printer != 0) out.usage += Ref(printer);
    if (screen != 0) out.usage += Ref(screen);

    WriteMembershipGroups(m, out);
    return out;
}

void WriteLayerCatalogLine(Pagora::Members& m, const LayerOutput& layers) {
    auto& s = m.writer;
    if (m.content.layers.empty() || layers.groups.empty()) return;
    std::string line = "/OCProperties <</OCGs [" + layers.groups + "] /D <</AS [ ";
    if (layers.has_printer)
        line += "<</Event /Print /OCGs [" + layers.usage + "] /Category [/Print]>> ";
    if (layers.has_screen)
        line += "<</Event /View /OCGs [" + layers.usage + "] /Category [/View]>> ";
    line += "]\n/ON [" + layers.on + "] \n/OFF [" + layers.off + "] \n/Order [" +
            FormatTextString(s, s.title.text, s.title.charset) + " " + layers.order + "]>>  >>";
    WriteFileLine(s, line);
}

} // namespace detail

void Pagora::BeginLayer(const std::string& Layer, bool StartState, bool ShowInList,
                        const std::string& Parent) try {
    detail::RefuseNulName(Layer, "BeginLayer");
    detail::RefuseNulName(Parent, "BeginLayer");
    auto& s = m_->writer;
    auto& c = m_->content;
    if (s.pdfa_mode) return;
    // A nameless layer would be its own parent in the /Order walk, which would never end.
    if (Layer.empty()) detail::RaiseError(detail::kErrInvalidCall, "BeginLayer");
    const std::size_t index = detail::FindLayer(c, Layer);
    if (index == c.layers.size()) {
        auto& layer = detail::AppendRecord(c.layers, s.memory_factor);
        try {
            layer.name = Layer;
            layer.parent = Parent;
            layer.charset = detail::CurrentFontEncoding(*m_);
            c.layer_index.Add(Layer, index, detail::LayerNames(c));
        } catch (...) {
            c.layers.pop_back(); // no record without its index entry
            throw;
        }
        layer.start_state = StartState;
        layer.show_in_list = ShowInList;
    }
    detail::WriteContent(s, "/OC " + detail::NumberedName(s, "LAY_", index) + " BDC");
} catch (...) {
    detail::RethrowFailure("BeginLayer");
}

void Pagora::EndLayer() try {
    if (!m_->writer.pdfa_mode && !m_->content.layers.empty())
        detail::WriteContent(m_->writer, "EMC");
} catch (...) {
    detail::RethrowFailure("EndLayer");
}

void Pagora::BeginConditionalLayer(const std::string& Layers, int Visibility) try {
    detail::RefuseNulName(Layers, "BeginConditionalLayer");
    auto& s = m_->writer;
    auto& c = m_->content;
    if (s.pdfa_mode) return;
    // A visibility out of range still takes its number, as the group the caller began.
    const std::size_t index = c.conditional_layers.size();
    auto& group = detail::AppendRecord(c.conditional_layers, s.memory_factor);
    if (Visibility < std::numeric_limits<int16_t>::min() ||
        Visibility > std::numeric_limits<int16_t>::max()) {
        detail::RaiseError(detail::kErrOverflow, "BeginConditionalLayer");
    }
    group.visibility = static_cast<int16_t>(Visibility);
    group.layers = Layers;
    detail::WriteContent(s, "/OC " + detail::NumberedName(s, "GRLAY_", index) + " BDC");
} catch (...) {
    detail::RethrowFailure("BeginConditionalLayer");
}

void Pagora::EndConditionalLayer() try {
    if (!m_->writer.pdfa_mode && !m_->content.conditional_layers.empty())
        detail::WriteContent(m_->writer, "EMC");
} catch (...) {
    detail::RethrowFailure("EndConditionalLayer");
}

} // namespace pagora
