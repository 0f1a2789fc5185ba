#include "pdf/import/page_queries.h"

#include "pdf/import/inflate.h"
#include "pdf/import/object_syntax.h"
#include "pdf/import/reader_errors.h"
#include "pdf/import/source_access.h"
#include "pdf/import/stream_filters.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <unordered_set>

namespace pagora::detail {

namespace {

constexpr std::string_view kImportOperation = "ImportPage";

// The value of a key of the text's dictionary, a reference resolved; none when the key is absent.
std::optional<std::string> OwnValue(SourceReader& reader, std::string_view text,
                                    std::string_view key) {
    const auto at = FindDictKey(text, key);
    if (!at) return std::nullopt;
    if (const std::int32_t ref = ReferenceAt(text, *at); ref != 0) {
        return GetObjectText(reader, ref);
    }
    return std::string(DictValue(text, key));
}

std::string_view AsText(const std::vector<std::uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

} // namespace

namespace {

const PageTreeNode& TreeNode(SourceReader& reader, std::int32_t number) {
    auto& nodes = reader.doc.page_tree_nodes;
    if (const auto found = nodes.find(number); found != nodes.end()) return found->second;
    const std::string text = GetObjectText(reader, number);
    PageTreeNode node;
    // Up the path GetInfo's walk took where it went through this node, else as Parent says.
    if (const auto walked = reader.doc.page_tree_parents.find(number);
        walked != reader.doc.page_tree_parents.end()) {
        node.parent = walked->second;
    } else if (const auto at = FindDictKey(text, "Parent")) {
        node.parent = ReferenceAt(text, *at);
    }
    for (const std::string_view key : kInheritedKeys) {
        if (auto value = OwnValue(reader, text, key)) {
            node.inherited.emplace_back(std::string(key), std::move(*value));
        }
    }
    return nodes.emplace(number, std::move(node)).first->second;
}

std::int32_t ParentOf(std::string_view text) {
    const auto at = FindDictKey(text, "Parent");
    return at ? ReferenceAt(text, *at) : 0;
}

} // namespace

std::string GetInheritedAttribute(SourceReader& reader, std::string_view page_text,
                                  std::string_view key, std::int32_t tree_node) {
    if (auto value = OwnValue(reader, page_text, key)) return std::move(*value);
    // Every object is entered once: a Parent that leads back into the chain is a loop. That is
    // the only limit: a tree GetInfo walked is read to its root, however deep.
    std::unordered_set<std::int32_t> entered;
    std::int32_t parent = tree_node >= 0 ? tree_node : ParentOf(page_text);
    while (parent != 0) {
        if (!entered.insert(parent).second) RaiseError(kErrInvalidFileFormat, kImportOperation);
        const PageTreeNode& node = TreeNode(reader, parent);
        for (const auto& [name, value] : node.inherited) {
            if (name == key) return value;
        }
        parent = node.parent;
    }
    return {};
}

double LeadingNumber(std::string_view text) {
    std::size_t pos = SkipPdfWhite(text, 0);
    std::size_t end = pos;
    if (end < text.size() && (text[end] == '-' || text[end] == '+')) ++end;
    bool dot = false;
    while (end < text.size() &&
           ((text[end] >= '0' && text[end] <= '9') || (text[end] == '.' && !dot))) {
        dot = dot || text[end] == '.';
        ++end;
    }
    if (pos < end && text[pos] == '+') ++pos;
    double value = 0;
    const auto result = std::from_chars(text.data() + pos, text.data() + end, value);
    if (result.ec != std::errc() || !std::isfinite(value)) return 0;
    return value;
}

PageBox ParsePageBox(std::string_view text) {
    float corners[4] = {0, 0, 0, 0};
    std::size_t pos = SkipPdfWhite(text, 0);
    if (pos < text.size() && text[pos] == '[') ++pos;
    for (float& corner : corners) {
        pos = SkipPdfWhite(text, pos);
        if (pos >= text.size() || text[pos] == ']') break;
        const double value = LeadingNumber(text.substr(pos));
        // Corners beyond any float are no page a reader could show.
        corner = std::abs(value) < 1e30 ? static_cast<float>(value) : 0.0f;
        while (pos < text.size() && !IsPdfWhite(static_cast<unsigned char>(text[pos])) &&
               text[pos] != ']')
            ++pos;
    }
    return {corners[0], corners[1], corners[2], corners[3]};
}

PageBox MediaBoxOf(std::string_view text) {
    constexpr PageBox kLetter{0, 0, 612, 792};
    std::size_t pos = SkipPdfWhite(text, 0);
    if (pos >= text.size() || text[pos] != '[') return kLetter;
    double corners[4] = {0, 0, 0, 0};
    ++pos;
    for (double& corner : corners) {
        pos = SkipPdfWhite(text, pos);
        std::size_t end = pos;
        while (end < text.size() && IsPdfRegular(static_cast<unsigned char>(text[end])))
            ++end;
        // A number of the file's syntax: a sign, digits and at most one point, nothing else.
        const std::string_view token = text.substr(pos, end - pos);
        std::size_t k = token.starts_with('+') || token.starts_with('-') ? 1 : 0;
        bool digit = false;
        bool point = false;
        for (; k < token.size(); ++k) {
            if (token[k] >= '0' && token[k] <= '9') {
                digit = true;
            } else if (token[k] == '.' && !point) {
                point = true;
            } else {
                return kLetter;
            }
        }
        if (!digit) return kLetter;
        corner = LeadingNumber(token);
        pos = end;
    }
    for (const double corner : corners) {
        // Beyond any float, no size a reader could show.
        if (!std::isfinite(corner) || std::abs(corner) >= 1e30) return kLetter;
    }
    PageBox box{static_cast<float>(std::min(corners[0], corners[2])),
                static_cast<float>(std::min(corners[1], corners[3])),
                static_cast<float>(std::max(corners[0], corners[2])),
                static_cast<float>(std::max(corners[1], corners[3]))};
    const float width = box.x2 - box.x1;
    const float height = box.y2 - box.y1;
    if (!(width > 0) || !(height > 0) || !std::isfinite(width) || !std::isfinite(height)) {
        return kLetter;
    }
    return box;
}

std::int16_t ParseRotate(std::string_view text) {
    const double value = std::nearbyint(LeadingNumber(text)); // halves to even by default
    if (value < std::numeric_limits<std::int16_t>::min() ||
        value > std::numeric_limits<std::int16_t>::max()) {
        RaiseError(kErrOverflow, kImportOperation);
    }
    return static_cast<std::int16_t>(value);
}

std::vector<std::int32_t> ContentStreamNumbers(SourceReader& reader, std::string_view page_text) {
    const auto at = FindDictKey(page_text, "Contents");
    if (!at) return {};
    const std::int32_t ref = ReferenceAt(page_text, *at);
    if (ref != 0) {
        // A reference to an array object names the streams there; to a stream, that stream.
        const std::string target = GetObjectText(reader, ref);
        const std::size_t first = SkipPdfWhite(target, 0);
        if (first < target.size() && target[first] == '[') return ReferencesAt(target, first);
        return {ref};
    }
    return ReferencesAt(page_text, *at);
}

PageContent ReadPageContent(SourceReader& reader, std::string_view page_text, ContentJoin join) {
    PageContent content;
    const std::vector<std::int32_t> numbers = ContentStreamNumbers(reader, page_text);
    if (numbers.empty()) return content;
    content.has_stream = true;
    const std::string_view operation =
        join == ContentJoin::kForImport ? kImportOperation : "GetContentPage";
    if (numbers.size() == 1 && join == ContentJoin::kForImport) {
        SourceObject object = ReadObject(reader, numbers.front(), true);
        content.data = std::move(object.data);
        // No bytes under a filter are empty content; written with the filter, they would be
        // damaged data to every reader of the output.
        if (content.data.empty()) return content;
        content.filter = std::move(object.filter);
        content.decode_parms = std::string(DictValue(object.text, "DecodeParms"));
        // Copied as stored, but decoded once to be sure it can be: damaged data, data that
        // expands past its bound or a filter this reader does not know is refused as the page
        // query refuses it, not copied on into a page no reader can draw.
        if (content.filter == "/FlateDecode" || content.filter == "/Fl") {
            if (content.decode_parms.empty()) {
                CheckStreamData(content.data, ExpansionBound(content.data.size()), operation);
                return content;
            }
        }
        if (!content.filter.empty()) {
            const std::string parms = DecodeParmsOf(reader, object.text);
            if (!DecodeFilters(content.data, content.filter, parms)) {
                RaiseError(kErrInvalidFileFormat, operation,
                           UndecodedFilterText(UndecodedFilter(content.filter, parms)));
            }
        }
        return content;
    }
    // The parts together are held to the bound of all their stored bytes: each part may use
    // what the parts before it left. They are kept apart until all are decoded and joined once,
    // so that the page costs its decoded size twice at most.
    std::size_t stored = 0;
    std::size_t decoded = 0;
    std::vector<std::vector<std::uint8_t>> parts;
    parts.reserve(numbers.size());
    for (const std::int32_t number : numbers) {
        SourceObject object = ReadObject(reader, number, true);
        stored += object.data.size();
        const std::size_t bound = ExpansionBound(stored);
        const std::size_t left = bound - std::min(bound, decoded);
        if (object.filter.empty()) {
            parts.push_back(std::move(object.data));
        } else {
            // Every part is decoded, whatever its filters and parameters; a part this reader
            // cannot decode is refused by name, never handed on (or joined) as content.
            const std::string parms = DecodeParmsOf(reader, object.text);
            auto part = DecodeFilters(std::move(object.data), object.filter, parms, left);
            if (!part) {
                RaiseError(kErrInvalidFileFormat, operation,
                           UndecodedFilterText(UndecodedFilter(object.filter, parms)));
            }
            parts.push_back(std::move(*part));
        }
        decoded += parts.back().size();
        if (decoded > bound) RaiseError(kErrOutOfMemory, operation, kExpansionText);
    }
    const bool separate = join == ContentJoin::kForImport;
    content.data.reserve(decoded + (separate ? parts.size() : 0));
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // Operators at the ends of two parts never run together in one stream.
        if (separate && i > 0) content.data.push_back('\n');
        content.data.insert(content.data.end(), parts[i].begin(), parts[i].end());
        std::vector<std::uint8_t>().swap(parts[i]);
    }
    return content;
}

} // namespace pagora::detail

namespace pagora {

bool Pagora::GetInfoPage(const std::string& FileName, std::int32_t PageNumber, float* Width,
                         float* Height, std::int16_t* Rotate) {
    GetInfo(FileName);
    detail::SourcePageRecord* page = detail::CurrentSourcePage(*m_, PageNumber);
    if (page == nullptr) return false;
    float width = page->width;
    float height = page->height;
    std::int16_t rotate = page->rotate;
    if (!page->imported) {
        const std::int32_t number = page->object_number;
        const std::int32_t node = page->tree_node;
        detail::WithCurrentSource(*m_, "GetInfoPage", [&](detail::SourceReader& reader) {
            const std::string text = detail::GetObjectText(reader, number);
            const detail::PageBox box =
                detail::MediaBoxOf(detail::GetInheritedAttribute(reader, text, "MediaBox", node));
            width = box.x2 - box.x1;
            height = box.y2 - box.y1;
            rotate =
                detail::ParseRotate(detail::GetInheritedAttribute(reader, text, "Rotate", node));
        });
    }
    // In user units, cut (not rounded) to a tenth.
    const double k = m_->writer.scale_factor;
    if (Width) *Width = static_cast<float>(std::floor(width * 10.0 / k) / 10.0);
    if (Height) *Height = static_cast<float>(std::floor(height * 10.0 / k) / 10.0);
    if (Rotate) *Rotate = rotate;
    return true;
}

std::string Pagora::GetContentPage(const std::string& FileName, std::int32_t PageNumber) {
    GetInfo(FileName);
    const detail::SourcePageRecord* page = detail::CurrentSourcePage(*m_, PageNumber);
    if (page == nullptr) return {};
    const std::int32_t number = page->object_number;
    detail::PageContent content =
        detail::WithCurrentSource(*m_, "GetContentPage", [&](detail::SourceReader& reader) {
            const std::string text = detail::GetObjectText(reader, number);
            return detail::ReadPageContent(reader, text, detail::ContentJoin::kAsQueried);
        });
    // One character per byte; CR LF becomes LF, a lone CR stays. Done in place, so that a large
    // page's content is held twice only while it becomes the text handed back.
    std::vector<std::uint8_t>& bytes = content.data;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
        bytes[kept++] = bytes[i];
    }
    return std::string(detail::AsText(bytes).substr(0, kept));
}

} // namespace pagora
