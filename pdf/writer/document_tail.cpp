// The document's tail: shared resources, page objects, page tree, output intent, catalog,
// information dictionary, cross-reference table and trailer.
#include "pdf/writer/writer.h"

#include "pdf/content/content.h"
#include "pdf/writer/annotations.h"
#include "pdf/writer/attachments.h"
#include "pdf/writer/document_metadata.h"
#include "pdf/writer/members.h"
#include "pdf/writer/outlines.h"
#include "pdf/writer/pdfa_rules.h"
#include "pdf/writer/protection.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pagora {
namespace {

std::string Ref(int number) {
    return std::to_string(number) + " 0 R";
}

// An object's text written as it is put together: what is appended waits in one string, which
// goes out once it makes a piece, and a long list that already stands in a string of its own goes
// out from there. A page's resources may name a hundred thousand patterns and objects: put
// together whole, its dictionary would be held in memory several times over at the document's
// peak.
class ObjectText {
public:
    ObjectText(detail::WriterState& s, std::string& pending) : s_(s), pending_(pending) {}

    std::string& Pending() { return pending_; }
    // Bytes appended since it began, written or waiting.
    std::size_t Size() const { return written_ + pending_.size(); }
    void Append(std::string_view bytes) {
        if (bytes.size() < kPiece) {
            pending_ += bytes;
            return;
        }
        Flush();
        detail::WriteFileText(s_, bytes);
        written_ += bytes.size();
    }
    // Writes what waits once it makes a piece.
    void Settle() {
        if (pending_.size() >= kPiece) Flush();
    }
    void Flush() {
        detail::WriteFileText(s_, pending_);
        written_ += pending_.size();
        pending_.clear();
    }

private:
    static constexpr std::size_t kPiece = 64 * 1024;
    detail::WriterState& s_;
    std::string& pending_;
    std::size_t written_ = 0;
};

// Appends a resource dictionary without its closing: the fonts, states and layers every content
// stream may name, and the XObjects that append_xobjects appends, if any.
template <typename AppendXObjects>
void AppendCommonResources(const detail::WriterState& s, bool has_images,
                           const std::string& properties, const AppendXObjects& append_xobjects,
                           ObjectText& out) {
    std::string& text = out.Pending();
    text += "<< ";
    if (!s.font_resources.empty()) {
        text += "/Font <<\r";
        text += s.font_resources;
        text += ">>\r";
    }
    text += "/ProcSet [/PDF /Text";
    if (has_images || s.imports_pages) text += " /ImageB /ImageC /ImageI";
    text += "]\r";
    if (!properties.empty()) {
        text += "/Properties <<";
        text += properties;
        text += ">>\r";
    }
    const std::size_t head = text.size();
    text += "/XObject <<\r";
    const std::size_t entries = out.Size();
    append_xobjects(out);
    // Nothing appended: nothing went out either, and the head is taken back.
    if (out.Size() == entries) {
        out.Pending().resize(head);
    } else {
        out.Pending() += ">>\r";
    }
    if (!s.ext_gstate_resources.empty()) {
        out.Pending() += "/ExtGState << ";
        out.Pending() += s.ext_gstate_resources;
        out.Pending() += " >>\r";
    }
    out.Settle();
}

// Pages whose placeholders no reusable object replaced keep no "##alias##" token, which is no
// valid PDF syntax.
std::string StripPlaceholders(const std::string& annots) {
    std::string out;
    std::size_t pos = 0;
    while (pos < annots.size()) {
        const std::size_t open = annots.find("##", pos);
        if (open == std::string::npos) break;
        const std::size_t close = annots.find("##", open + 2);
        if (close == std::string::npos) break;
        out.append(annots, pos, open - pos);
        pos = close + 2;
        if (pos < annots.size() && annots[pos] == ' ') ++pos;
    }
    out.append(annots, pos, std::string::npos);
    return out;
}

void WriteOutputIntent(detail::WriterState& s, int& intent) {
    intent = detail::BeginIndirectObject(s, 0);
    detail::WriteFileLine(
        s, "<<\r/Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier (Custom) "
           "/Info (AdobeRGB1998) /DestOutputProfile " +
               Ref(intent + 1) + "\r>>");
    detail::EndIndirectObject(s);
    detail::BeginIndirectObject(s, intent + 1);
    detail::WriteFileLine(s, "<</N 3 ");
    std::string profile = detail::BuildOutputIntentProfile();
    detail::WriteStream(s, profile, 0, "", 0, detail::StreamKind::kContent);
    detail::EndIndirectObject(s);
}

void WriteCatalogLines(detail::WriterState& s, int intent, int metadata,
                       const detail::DocumentScriptObjects& scripts) {
    if (intent != 0) detail::WriteFileLine(s, "/OutputIntents [" + Ref(intent) + "]");
    detail::WriteNavigationCatalogLines(s);
    if (!s.page_labels.empty()) {
        detail::WriteFileLine(s, "/PageLabels << /Nums [ " + detail::PageLabelNumbers(s) + " ] >>");
    }
    detail::WriteFileLine(s, "/Metadata " + Ref(metadata));
    detail::WriteScriptCatalogLines(s, scripts);
    if (!s.field_refs.empty()) {
        // An archival document's widgets carry their appearances: viewers must not draw them.
        const char* need = s.pdfa_mode ? "" : "/NeedAppearances true ";
        // Viewers that draw the fields themselves draw a check box's or radio button's mark in
        // the dingbats font under the name ZaDb, which they look for in the form's resources.
        // An archival document's fields carry their appearances and name no font it does not
        // embed.
        const char* marks =
            s.pdfa_mode ? "" : "/ZaDb << /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>\r";
        detail::WriteFileLine(s, "/AcroForm <<" + std::string(need) + "/Fields [" + s.field_refs +
                                     "] /CO [" + s.calculation_order + "] /DR << /Font <<\r" +
                                     s.font_resources + marks + ">> >> >>");
    }
    const auto prefs = static_cast<std::uint32_t>(s.viewer_preferences);
    switch (prefs & 0xFFFFE000u) {
    case 0x4000u:
        detail::WriteFileLine(s, "/PageLayout /OneColumn");
        break;
    case 0x10000u:
        detail::WriteFileLine(s, "/PageLayout /TwoColumnRight");
        break;
    // Two columns with odd pages left: the sign-widened 16-bit word, or the plain bit.
    case 0xFFFF8000u:
    case 0x8000u:
        detail::WriteFileLine(s, "/PageLayout /TwoColumnLeft");
        break;
    default:
        break;
    }
    // An archival document has neither layers nor attachments to show, and the modes that show
    // them would raise its version past the one the archive format is built on: they are left
    // out, whenever the caller chose them.
    const std::uint32_t page_mode = prefs & 0x1Fu;
    switch (s.pdfa_mode && (page_mode == 8 || page_mode == 16) ? 0 : page_mode) {
    case 1:
        detail::WriteFileLine(s, "/PageMode /FullScreen");
        break;
    case 2:
        if (s.bookmarks.size() >= 2) detail::WriteFileLine(s, "/PageMode /UseOutlines");
        break;
    case 4:
        detail::WriteFileLine(s, "/PageMode /UseThumbs");
        break;
    case 8:
        detail::WriteFileLine(s, "/PageMode /UseOC");
        detail::RequireVersion(s, 2);
        break;
    case 16:
        detail::WriteFileLine(s, "/PageMode /UseAttachments");
        detail::RequireVersion(s, 3);
        break;
    default:
        break;
    }
    std::string line = "/ViewerPreferences << ";
    if (prefs & 0x20u) line += "/HideMenubar true ";
    if (prefs & 0x40u) line += "/HideToolbar true ";
    if (prefs & 0x80u) line += "/HideWindowUI true ";
    if (prefs & 0x100u) {
        line += "/DisplayDocTitle true ";
        detail::RequireVersion(s, 1);
    }
    if (prefs & 0x200u) line += "/CenterWindow true ";
    if (prefs & 0x1000u) line += "/FitWindow true ";
    detail::WriteFileLine(s, line + " >>");
}

int WriteMetadata(detail::WriterState& s) {
    detail::XmpPacket packet = detail::BuildXmpMetadata(s);
    const int metadata = detail::BeginIndirectObject(s, 0);
    detail::WriteFileLine(s, "<< /Type /Metadata /Subtype /XML");
    const std::size_t size = packet.text.size();
    detail::WriteStream(s, packet.text, 0, "none", 0, detail::StreamKind::kContent);
    // The packet went out unfiltered as the last bytes before LF and "endstream" LF: the place of
    // its identification lines is kept for SettlePdfaClaim.
    if (packet.claim_length > 0) {
        const std::int64_t start =
            s.output_position - static_cast<std::int64_t>(size) -
            static_cast<std::int64_t>(std::string_view("\nendstream\n").size());
        s.pdfa_claim_offset = start + static_cast<std::int64_t>(packet.claim_at);
        s.pdfa_claim_length = packet.claim_length;
    }
    detail::EndIndirectObject(s);
    return metadata;
}

// Shared resources: object 2 for the pages, naming everything; object 3 for the reusable objects
// and tiling cells that paint with no pattern or object, naming no container; and the resources
// of those that do, naming what they paint with alone.
void WriteSharedResources(detail::WriterState& s, bool has_images, const std::string& properties) {
    const std::string pictures = detail::PictureEntries(s);
    // What waits to go out, kept between the objects with the room the largest needed.
    std::string pending;
    const auto write = [&](int number, const auto& append) {
        detail::BeginIndirectObject(s, number);
        ObjectText out(s, pending);
        append(out);
        out.Pending() += ">>";
        out.Flush();
        detail::WriteFileText(s, "\n");
        detail::EndIndirectObject(s);
    };
    const auto append_pictures = [&](ObjectText& out) { out.Append(pictures); };
    const auto append_all_objects = [&](ObjectText& out) { out.Append(s.xobject_resources); };
    write(3, [&](ObjectText& out) {
        AppendCommonResources(s, has_images, properties, append_pictures, out);
    });
    // An archival document gives every colour in RGB or grey: it names no CMYK space, which its
    // RGB output profile could not hold.
    const std::string spaces = std::string("/ColorSpace << /CS-RGB [ /Pattern /DeviceRGB ] ") +
                               (s.pdfa_mode ? "" : "/CS-CMYK [ /Pattern /DeviceCMYK ] ") +
                               "/CS-GRAY [ /Pattern /DeviceGray ] >> \r/Pattern <<\r";
    write(2, [&](ObjectText& out) {
        AppendCommonResources(s, has_images, properties, append_all_objects, out);
        if (!s.pattern_resources.empty()) {
            out.Pending() += spaces;
            out.Append(s.pattern_resources);
            out.Pending() += ">>\r";
        }
    });
    for (const detail::ContainerResources& used : s.container_resources) {
        write(used.object_number, [&](ObjectText& out) {
            if (used.whole_page) {
                // A page whose content may name anything the pages name: the pages' resources
                // with its own copies in place.
                if (used.objects.empty()) {
                    AppendCommonResources(s, has_images, properties, append_all_objects, out);
                } else {
                    AppendCommonResources(
                        s, has_images, properties,
                        [&](ObjectText& to) {
                            detail::AppendPageObjectEntries(s, used, to.Pending());
                        },
                        out);
                }
            } else {
                AppendCommonResources(
                    s, has_images, properties,
                    [&](ObjectText& to) {
                        to.Append(pictures);
                        detail::AppendObjectEntries(s, used, to.Pending());
                    },
                    out);
            }
            // Such a page names every pattern the pages name, whatever its copies: the whole
            // list where it has no copies. Any other names those it paints with.
            if (used.whole_page ? !s.pattern_resources.empty() : !used.patterns.empty()) {
                out.Pending() += spaces;
                if (used.whole_page && used.patterns.empty()) {
                    out.Append(s.pattern_resources);
                } else {
                    detail::AppendPatternEntries(s, used, out.Pending());
                }
                out.Pending() += ">>\r";
            }
        });
    }
}

// One node of the page tree between the root and the pages.
struct PageTreeNode {
    int number;
    std::size_t count; // pages below it
    std::string kids;
};

// Groups the kids of one level into nodes of at most kMaxArrayElements kids each, numbered from
// reserved object numbers; their parents are set once the level above is made.
std::vector<PageTreeNode> GroupKids(detail::WriterState& s, const std::vector<int>& kids,
                                    const std::vector<std::size_t>& counts,
                                    std::vector<int>& parent_of) {
    std::vector<PageTreeNode> nodes;
    for (std::size_t i = 0; i < kids.size(); ++i) {
        if (i % detail::kMaxArrayElements == 0) nodes.push_back({++s.last_object_number, 0, {}});
        nodes.back().count += counts[i];
        nodes.back().kids += Ref(kids[i]) + " ";
        parent_of[i] = nodes.back().number;
    }
    return nodes;
}

// Page objects in page order, then the page tree. A document with more pages than one array may
// list gets a balanced tree: its pages hang under intermediate nodes of at most that many kids,
// so that no reader meets an array beyond its limits; smaller documents keep their flat tree.
void WritePages(detail::WriterState& s) {
    const std::size_t page_total = s.page_order.size();
    std::vector<int> page_parent(page_total, 1);
    struct Level {
        std::vector<PageTreeNode> nodes;
        std::vector<int> parents;
    };
    std::vector<Level> levels;
    std::vector<int> kids;
    std::vector<std::size_t> counts(page_total, 1);
    for (const std::size_t index : s.page_order.InOrder())
        kids.push_back(s.pages[index].object_number);
    if (page_total > detail::kMaxArrayElements) {
        std::vector<int>* parents = &page_parent;
        while (kids.size() > detail::kMaxArrayElements) {
            Level level;
            level.nodes = GroupKids(s, kids, counts, *parents);
            kids.clear();
            counts.clear();
            for (const PageTreeNode& node : level.nodes) {
                kids.push_back(node.number);
                counts.push_back(node.count);
            }
            level.parents.assign(level.nodes.size(), 1);
            levels.push_back(std::move(level));
            parents = &levels.back().parents;
        }
    }
    std::size_t position = 0;
    for (const std::size_t index : s.page_order.InOrder()) {
        const detail::PageRecord& page = s.pages[index];
        const int n = detail::BeginIndirectObject(s, page.object_number);
        std::string contents = Ref(n + 1) + " ";
        if (!page.extra_contents.empty()) contents = "[" + contents + page.extra_contents + "] ";
        detail::WriteFileLine(s, "<< /Type /Page /Contents " + contents);
        const std::string annots =
            page.has_placeholders ? StripPlaceholders(page.annots) : page.annots;
        if (!annots.empty()) detail::WriteFileLine(s, "/Annots [ " + annots + " ] ");
        const int parent = page_parent[position++];
        const std::string_view root_parent = "/Parent 1 0 R ";
        if (parent != 1 && page.dictionary.compare(0, root_parent.size(), root_parent) == 0) {
            detail::WriteFileLine(s, "/Parent " + Ref(parent) + " " +
                                         page.dictionary.substr(root_parent.size()));
        } else {
            detail::WriteFileLine(s, page.dictionary);
        }
        detail::EndIndirectObject(s);
    }
    for (const Level& level : levels) {
        for (std::size_t i = 0; i < level.nodes.size(); ++i) {
            const PageTreeNode& node = level.nodes[i];
            detail::BeginIndirectObject(s, node.number);
            detail::WriteFileLine(s, "<<\r/Type /Pages /Parent " + Ref(level.parents[i]) +
                                         " /Count " + std::to_string(node.count) + "\r/Kids [" +
                                         node.kids + "] \r>>");
            detail::EndIndirectObject(s);
        }
    }
    std::string root_kids;
    for (const int kid : kids)
        root_kids += Ref(kid) + " ";
    detail::BeginIndirectObject(s, 1);
    detail::WriteFileLine(s, "<<\r/Type /Pages /Count " + std::to_string(s.pages.size()) +
                                 "\r/Kids [" + root_kids + "] \r>>");
    detail::EndIndirectObject(s);
}

// The information dictionary, enciphered under the current object's key when protected.
std::string InformationText(detail::WriterState& s) {
    // Each text is written into the dictionary where it stands: a title may be long.
    std::string text = "<<\r/Title ";
    const auto property = [&s, &text](const char* key, const detail::DocProperty& value) {
        text += key;
        detail::AppendInfoText(s, text, value);
    };
    property("", s.title);
    property("\r/Author ", s.author);
    property("\r/Creator ", s.creator);
    property("\r/Producer ", s.producer);
    text += "\r/CreationDate ";
    detail::AppendLiteral(s, text, s.creation_date);
    property("\r/Subject ", s.subject);
    property("\r/Keywords ", s.keywords);
    text += "\r>>";
    return text;
}

int WriteInformation(detail::WriterState& s) {
    const int info = detail::BeginIndirectObject(s, 0);
    detail::WriteFileLine(s, InformationText(s));
    detail::EndIndirectObject(s);
    return info;
}

// Cross-reference table: a number that no object took is a free entry, so every row keeps its
// 20 bytes. Returns the table's offset.
std::int64_t WriteCrossReference(detail::WriterState& s) {
    const std::int64_t xref_offset = s.output_position;
    detail::WriteFileLine(s, "xref\n0 " + std::to_string(s.last_object_number + 1) +
                                 "\n0000000000 65535 f\r");
    for (int n = 1; n <= s.last_object_number; ++n) {
        const auto index = static_cast<std::size_t>(n);
        const std::int64_t offset = index < s.object_offsets.size() ? s.object_offsets[index] : -1;
        if (offset < 0) {
            detail::WriteFileLine(s, "0000000000 65535 f\r");
            continue;
        }
        char entry[32];
        std::snprintf(entry, sizeof entry, "%010lld 00000 n\r", static_cast<long long>(offset));
        detail::WriteFileLine(s, entry);
    }
    return xref_offset;
}

void WriteTrailer(detail::WriterState& s, int info, int catalog, int encrypt,
                  std::int64_t xref_offset) {
    std::string id;
    for (const char c : s.file_id) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(c));
        id += hex;
    }
    detail::WriteFileLine(s, "trailer\n<< /Size " + std::to_string(s.last_object_number + 1) +
                                 " /Info " + Ref(info) + " /Root " + Ref(catalog));
    detail::WriteFileLine(s, "/ID [<" + id + "><" + id + ">] ");
    if (encrypt != 0) detail::WriteFileLine(s, "/Encrypt " + Ref(encrypt) + " ");
    detail::WriteFileLine(s, ">>\nstartxref\n" + std::to_string(xref_offset) + "\n%%EOF");
}

// The header line keeps its nine bytes. Levels count 1.x by their minor version and later
// versions by tens (2.0 is 20): PDF 1.x ends at 1.7, so a level between 1.7 and 2.0 (only a
// source file can claim one) declares 1.7, and 2.0 or later declares 2.0, the latest version
// there is.
void RewriteHeaderVersion(detail::WriterState& s) {
    const int level = 3 + s.version_level;
    const std::string version = level >= 20 ? "2.0"
                                : level > 7 ? "1.7"
                                            : "1." + std::to_string(level);
    std::FILE* file = s.output.get();
    errno = 0;
    if (std::fflush(file) != 0 || std::fseek(file, 0, SEEK_SET) != 0) {
        detail::RaiseError(detail::WriteFailureNumber(), "EndDoc");
    }
    const std::string header = "%PDF-" + version + "\n";
    if (std::fwrite(header.data(), 1, header.size(), file) != header.size()) {
        detail::RaiseError(detail::WriteFailureNumber(), "EndDoc");
    }
}

} // namespace

void Pagora::EndDoc() try {
    auto& s = m_->writer;
    // Writing without an open file fails before anything else changes.
    if (!s.output) detail::RaiseError(detail::kErrBadFileNumber, "EndDoc");
    // A recording never ended has taken what was drawn after it: the caller is told, and the
    // recording is ended as the caller would have, innermost first, so that nothing it holds
    // is lost from the file.
    if (s.in_object || s.in_tiling) {
        detail::RecordError(s,
                            PdfError(detail::kErrInvalidCall, "Pagora.EndDoc",
                                     detail::ErrorText(detail::kErrInvalidCall)),
                            "EndDoc",
                            s.in_object ? "a reusable object was never ended"
                                        : "a tiling pattern was never ended");
        if (detail::CurrentContainer(s) == detail::Container::kTiling) EndTiling();
        EndObject();
        EndTiling();
    }
    // An object painted by name and never recorded would leave what painted it naming nothing
    // that readers can find: the caller is told, and each is recorded empty, so that the pages
    // stay whole, as a recording left open is ended above.
    if (!s.painted_not_yet_recorded.empty()) {
        std::vector<std::string> names(s.painted_not_yet_recorded.begin(),
                                       s.painted_not_yet_recorded.end());
        std::sort(names.begin(), names.end());
        std::string which = "the object " + names.front() + " was painted but never recorded";
        if (names.size() > 1) which += " (and " + std::to_string(names.size() - 1) + " more)";
        detail::RecordError(s,
                            PdfError(detail::kErrInvalidCall, "Pagora.EndDoc",
                                     detail::ErrorText(detail::kErrInvalidCall)),
                            "EndDoc", which);
        for (const std::string& name : names) {
            BeginObject(name);
            EndObject();
        }
    }
    if (s.pages.empty()) BeginPage(0);
    // Closes an open page or overlay. One whose content a full temporary folder took is whole
    // without it: the document is finished all the same, and the caller told at its end.
    std::optional<PdfError> lost;
    s.page_content_lost = false;
    try {
        EndPage();
    } catch (const PdfError& error) {
        if (!s.page_content_lost) throw;
        lost = error;
    }

    detail::WriteNavigation(s);
    // The encryption dictionary follows the outlines and named destinations.
    const int encrypt = s.encrypted ? detail::WriteEncryptionDictionary(s) : 0;
    const detail::DocumentScriptObjects scripts = detail::WriteDocumentScripts(s);
    const detail::LayerOutput layers = detail::WriteLayerObjects(*m_);
    // The properties go out last; an archival document judges them before its claim is written.
    // (Its text is never enciphered: a protected document keeps no claim.)
    if (s.pdfa_mode && !s.pdfa_broken) detail::PdfaCheckObjectText(s, InformationText(s));
    detail::PdfaCheckFormNesting(s);
    detail::SettlePdfaClaim(s);
    const int metadata = WriteMetadata(s);
    WriteSharedResources(s, !m_->content.images.images.empty(), layers.properties);
    WritePages(s);
    detail::WriteFieldGroups(s);
    detail::SettlePdfaClaim(s);

    int intent = 0;
    if (s.pdfa_mode && !s.pdfa_broken) WriteOutputIntent(s, intent);

    const int catalog = detail::BeginIndirectObject(s, 0);
    detail::WriteFileLine(s, "<< /Type /Catalog\r/Pages 1 0 R");
    WriteCatalogLines(s, intent, metadata, scripts);
    detail::WriteLayerCatalogLine(*m_, layers);
    detail::WriteFileLine(s, ">>");
    detail::EndIndirectObject(s);

    const int info = WriteInformation(s);
    detail::SettlePdfaClaim(s);
    const std::int64_t xref_offset = WriteCrossReference(s);
    WriteTrailer(s, info, catalog, encrypt, xref_offset);
    if (s.version_level != 0) RewriteHeaderVersion(s);
    s.final_file_size = s.output_position;
    // The last buffered bytes reach the disk here: a full disk shows as the close failing.
    errno = 0;
    const bool closed = std::fclose(s.output.release()) == 0;
    s.output_file_number = 0;
    if (!closed) detail::RaiseError(detail::WriteFailureNumber(), "EndDoc");
    if (lost) throw *lost;
} catch (...) {
    detail::RethrowFailure("EndDoc");
}

} // namespace pagora
