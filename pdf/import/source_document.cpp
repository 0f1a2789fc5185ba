#include "pdf/import/source_document.h"

#include "pdf/import/cross_reference.h"
#include "pdf/import/object_reader.h"
#include "pdf/import/object_syntax.h"
#include "pdf/import/pdfa_claim.h"
#include "pdf/import/reader_errors.h"
#include "pdf/import/text_string.h"

#include <algorithm>
#include <new>
#include <unordered_set>

namespace pagora::detail {

namespace {

constexpr std::string_view kOperation = "GetInfo";
constexpr std::int32_t kMaxPageCount = 32767;

// Runs one step; a failure is reported and the next step runs all the same.
template <typename F> void Step(SourceReadReport& report, F&& step) {
    try {
        step();
    } catch (const PdfError& error) {
        report.errors.push_back(error);
    } catch (const std::bad_alloc&) {
        report.errors.emplace_back(kErrOutOfMemory, "Pagora.GetInfo", ErrorText(kErrOutOfMemory));
    } catch (const std::length_error&) {
        report.errors.emplace_back(kErrOutOfMemory, "Pagora.GetInfo", ErrorText(kErrOutOfMemory));
    }
}

// How far into the file the header may stand: other readers find it after up to 1,024 bytes of
// anything (a mail header, a print job's preamble).
constexpr std::size_t kHeaderSearchBytes = 1024;

// The header: CR and LF before it are counted (offsets written from its "%" still land right),
// then the version: the minor version after "PDF-1.", or for a later major version (2.0) the
// major version's tens plus the minor version, so that levels keep their order. A file with
// other bytes before its "%PDF-" has its offsets counted from the "%" as well. Returns the count
// of bytes up to and with the "%".
std::int64_t ReadHeader(SourceBytes& bytes, SourceDocRecord& doc) {
    std::int64_t skip = 0;
    const std::string lead = bytes.Text(0, kHeaderSearchBytes + 5);
    if (const std::size_t found = lead.find("%PDF-");
        found != std::string::npos && found <= kHeaderSearchBytes) {
        skip = static_cast<std::int64_t>(found) + 1;
    } else {
        std::uint8_t byte = 0;
        do {
            if (bytes.ReadAt(skip, std::span(&byte, 1)) == 0) {
                RaiseFault(kErrInvalidFileFormat, kOperation,
                           "the file holds no \"%PDF-\" header, nothing but line ends");
            }
            ++skip;
        } while (byte == '\r' || byte == '\n');
    }
    std::string version = bytes.Text(skip, 8);
    int major = 1;
    if (version.size() > 6 && version.starts_with("PDF-") && version[4] >= '2' &&
        version[4] <= '9' && version[5] == '.') {
        major = version[4] - '0';
        version.erase(0, 6);
    }
    for (std::size_t at; (at = version.find("PDF-1.")) != std::string::npos;)
        version.erase(at, 6);
    const std::size_t from = SkipPdfWhite(version, 0);
    std::size_t end = from;
    while (end < version.size() && version[end] >= '0' && version[end] <= '9')
        ++end;
    const bool trailing_white =
        SkipPdfWhite(version, end) == version.size() || version[SkipPdfWhite(version, end)] == '%';
    if (end == from || end - from > 4 || !trailing_white) {
        RaiseFault(kErrTypeMismatch, kOperation,
                   "the header gives the version " + Quoted(bytes.Text(skip, 8)) +
                       ", not a number after \"PDF-\"");
    }
    const int minor = std::stoi(version.substr(from, end - from));
    doc.version_level = (major == 1 ? minor : major * 10 + minor) - 3;
    return skip;
}

// The offset after the last "startxref" of the file; 0 when there is none. Looked for from the
// end back, in pieces, through whatever follows it (other readers take files with kilobytes of
// NUL bytes or junk after the end): the file's size bounds the search.
std::int64_t ReadTail(SourceBytes& bytes) {
    constexpr std::string_view kKeyword = "startxref";
    constexpr std::int64_t kPiece = 65536;
    // The piece reaches a little past its end: the keyword and its number may straddle pieces.
    constexpr std::int64_t kOverlap = 64;
    for (std::int64_t end = bytes.Size(); end > 0; end -= kPiece) {
        const std::int64_t from = std::max<std::int64_t>(0, end - kPiece);
        const std::string piece = bytes.Text(from, static_cast<std::size_t>(end - from + kOverlap));
        std::size_t at = piece.rfind(kKeyword);
        // A keyword that begins in the overlap belongs to the piece after this one.
        while (at != std::string::npos && static_cast<std::int64_t>(at) >= end - from) {
            at = at == 0 ? std::string::npos : piece.rfind(kKeyword, at - 1);
        }
        if (at == std::string::npos) continue;
        const auto offset = IntegerAt(piece, at + kKeyword.size());
        return offset && *offset >= 0 ? *offset : 0;
    }
    return 0;
}

// A value of the document information as UTF-8: a string (also one an indirect reference
// names) decoded from its encoding, any other value as the value parser gives it. Read from the
// text as written, since a UTF-16 string holds NUL bytes and line ends.
std::string InformationText(SourceReader& reader, std::string_view text, std::size_t at) {
    std::string target;
    std::size_t pos = SkipPdfWhite(text, at);
    if (const std::int32_t ref = ReferenceAt(text, pos); ref != 0) {
        std::string normalised;
        const std::int32_t named = FollowReferences(reader, ref, normalised, true);
        if (!normalised.empty()) target = GetWrittenObjectText(reader, named);
        text = target;
        pos = SkipPdfWhite(text, 0);
    }
    const std::size_t end = SkipPdfValue(text, pos);
    const std::string_view written = text.substr(pos, end - pos);
    if (written.starts_with('(') && written.size() >= 2 && written.ends_with(')')) {
        return TextStringToUtf8(DecodeLiteralString(written));
    }
    if (written.starts_with('<') && !written.starts_with("<<") && written.ends_with('>')) {
        return TextStringToUtf8(DecodeHexString(written));
    }
    return ParsedValueAt(text, pos);
}

void ReadInformation(SourceReader& reader, std::int32_t info) {
    const std::string text = GetWrittenObjectText(reader, info);
    SourceDocRecord& doc = reader.doc;
    const std::pair<const char*, std::string*> fields[] = {
        {"Title", &doc.title},       {"Author", &doc.author},   {"Creator", &doc.creator},
        {"Producer", &doc.producer}, {"Subject", &doc.subject},
    };
    for (const auto& [key, field] : fields) {
        if (const auto at = FindDictKey(text, key)) *field = InformationText(reader, text, *at);
    }
}

// The page tree below a node, depth first in the order of the Kids arrays (document order).
// Walked with a stack of its own, so no depth of tree can exhaust the call stack: a tree may be
// as deep as it has nodes, and only a node met twice (a loop) ends the walk, keeping the pages
// found. The node each page and node was found under is kept, so that the page queries and the
// import inherit along the very path this walk took, with no limit of their own.
void CollectPages(SourceReader& reader, std::int32_t root) {
    struct Frame {
        std::int32_t node;
        std::vector<std::int32_t> kids;
        std::size_t next = 0;
    };
    SourceDocRecord& doc = reader.doc;
    std::string root_text;
    root = FollowReferences(reader, root, root_text);
    std::unordered_set<std::int32_t> entered{root};
    doc.page_tree_parents[root] = 0;
    // Kids may be an array written in place or one another object holds.
    auto kids_of = [&reader](std::int32_t node, std::string_view text) {
        const auto kids = ResolvedEntry(reader, text, "Kids");
        return kids ? ReferenceList(*kids, "/Kids of the page tree node " + ObjectName(node))
                    : std::vector<std::int32_t>{};
    };
    std::vector<Frame> stack;
    stack.push_back({root, kids_of(root, root_text)});
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next == frame.kids.size()) {
            stack.pop_back();
            continue;
        }
        std::int32_t kid = frame.kids[frame.next++];
        const std::int32_t node = frame.node;
        std::string text;
        try {
            kid = FollowReferences(reader, kid, text);
        } catch (const PdfError& error) {
            if (error.Number() != kErrSubscript) throw;
            RaiseError(kErrSubscript, kOperation,
                       std::string(ErrorText(kErrSubscript)) + " - the page tree names object " +
                           std::to_string(kid) + " 0 R, which is not in the file");
        }
        const auto at = FindDictKey(text, "Type");
        if (!at) continue; // a kid without a type is not counted
        const std::string type = NameAt(text, *at);
        if (type == "/Page") {
            if (doc.PageCount() == kMaxPageCount) {
                RaiseFault(kErrOverflow, kOperation,
                           "the page tree holds more than the " + std::to_string(kMaxPageCount) +
                               " pages a document may have");
            }
            SourcePageRecord page;
            page.object_number = kid;
            page.tree_node = node;
            doc.pages.push_back(page);
        } else if (type == "/Pages") {
            if (!entered.insert(kid).second) {
                RaiseFault(kErrInvalidFileFormat, kOperation,
                           "the page tree node " + ObjectName(node) +
                               " names among its /Kids the node " + ObjectName(kid) +
                               ", which the tree entered before");
            }
            doc.page_tree_parents[kid] = node;
            stack.push_back({kid, kids_of(kid, text)});
        }
    }
}

void ReadPageTree(SourceReader& reader, const std::string& catalog) {
    const auto at = FindDictKey(catalog, "Pages");
    const std::int32_t pages = at ? ReferenceAt(catalog, *at) : 0;
    // A document whose pages cannot be found says so: no pages in silence.
    if (pages == 0) {
        RaiseError(kErrInvalidFileFormat, kOperation,
                   std::string(ErrorText(kErrInvalidFileFormat)) +
                       (catalog.empty() ? " - the catalog is not in the file"
                                        : " - the catalog names no page tree"));
    }
    CollectPages(reader, pages);
}

// PDF/A: the XMP packet as stored claims a part of the archival standard (read as XML, the one
// reading page import trusts), or (without metadata) an output intent of the PDF/A kind names
// one.
void ReadConformance(SourceReader& reader, const std::string& catalog) {
    SourceDocRecord& doc = reader.doc;
    if (const auto at = FindDictKey(catalog, "Metadata")) {
        const std::int32_t metadata = ReferenceAt(catalog, *at);
        if (metadata == 0) return;
        const SourceObject object = ReadObject(reader, metadata, true);
        const std::string_view stored(reinterpret_cast<const char*>(object.data.data()),
                                      object.data.size());
        doc.pdfa_part = PdfaClaimedPart(stored);
        doc.pdfa = doc.pdfa_part != 0;
        return;
    }
    const auto at = FindDictKey(catalog, "OutputIntents");
    if (!at) return;
    const std::string intents = ResolvedValueAt(reader, catalog, *at);
    if (intents.empty()) return;
    if (intents.find("<<") != std::string::npos) {
        doc.pdfa = intents.find("/GTS_PDFA1") != std::string::npos;
        return;
    }
    const std::vector<std::int32_t> refs = ReferencesAt(intents, 0);
    if (refs.empty()) return;
    doc.pdfa = GetObjectText(reader, refs.front()).find("/GTS_PDFA1") != std::string::npos;
}

} // namespace

void ReadSourceDocument(SourceBytes& bytes, SourceDocRecord& doc, SourceReadReport& report) {
    SourceReader reader{bytes, doc};
    std::int64_t skip = 1;
    std::int64_t offset = 0;
    Step(report, [&] { skip = ReadHeader(bytes, doc); });
    doc.offset_base = skip - 1;
    Step(report, [&] { offset = ReadTail(bytes); });
    doc.objects.Clear();
    doc.object_streams.clear();
    TrailerNumbers numbers;
    Step(report, [&] {
        ParseCrossReference(reader, offset + doc.offset_base, numbers, [&report] {
            ++report.bad_sections;
            report.errors.emplace_back(kErrInvalidFileFormat, "Pagora.GetInfo", kXrefErrorText);
        });
    });
    if (doc.encrypted) return;
    if (numbers.info != 0) Step(report, [&] { ReadInformation(reader, numbers.info); });
    if (numbers.root == 0) {
        if (report.errors.empty()) {
            report.errors.emplace_back(kErrInvalidFileFormat, "Pagora.GetInfo",
                                       std::string(ErrorText(kErrInvalidFileFormat)) +
                                           " - the trailer names no catalog");
        }
        return;
    }
    std::string catalog;
    bool catalog_read = false;
    Step(report, [&] {
        catalog = GetObjectText(reader, numbers.root);
        catalog_read = true;
    });
    // A catalog missing because the index could not be read is that failure, already reported.
    if (!catalog_read || (catalog.empty() && !report.errors.empty())) return;
    Step(report, [&] { ReadPageTree(reader, catalog); });
    Step(report, [&] { ReadConformance(reader, catalog); });
}

namespace {

bool HoldsAll(FileSourceBytes& bytes, const std::vector<ReadTrail>& trails) {
    return std::all_of(trails.begin(), trails.end(),
                       [&bytes](const ReadTrail& trail) { return bytes.Holds(trail); });
}

} // namespace

bool SourceStillCurrent(SourceDocRecord& doc, const FileStamp& now) {
    if (!(now == doc.stamp)) return false;
    const std::int64_t looked = WallClockNs();
    if (doc.file && doc.file->Stamp() == now) {
        // The file held open is the one the name gives (its device and number, which no other
        // file takes while it is open), with the same size and times. Where the system tells of
        // writes, a write told since the last reading means the bytes the record rests on may be
        // others, whatever the stamp says: the file is read again. None told, a stamp that shows
        // every write needs nothing more.
        if (doc.file->Watching()) {
            if (doc.file->WrittenSinceLastLook()) return false;
            if (doc.stamp_trusted) return true;
        }
        if (!HoldsAll(*doc.file, doc.trails)) return false;
    } else {
        // Nothing watched the file since the last reading: a file system may rewrite a file and
        // leave its stamp as it was, so the bytes the readings read tell, checked through the
        // file opened for the reading that follows.
        try {
            auto bytes = std::make_unique<FileSourceBytes>(doc.path);
            if (!(bytes->Stamp() == doc.stamp) || !HoldsAll(*bytes, doc.trails)) return false;
#ifndef _WIN32
            doc.file = std::move(bytes);
#endif
        } catch (const PdfError&) {
            return false;
        }
    }
    // Read again at a moment the stamp shows every later write: the trails of the readings after
    // GetInfo's are no longer needed while the file is watched; GetInfo's stays, for a file
    // system whose stamps never move.
    if (!doc.stamp_trusted && StampTrusted(now, looked)) {
        doc.stamp_trusted = true;
        doc.trails.resize(std::min<std::size_t>(doc.trails.size(), 1));
        doc.trail_bytes = 0;
        for (const ReadTrail& trail : doc.trails)
            doc.trail_bytes += trail.ranges.capacity() * sizeof(ReadTrail::Range);
    }
    return true;
}

FileSourceBytes& OpenSource(SourceDocRecord& doc, const FileStamp& path_stamp,
                            std::string_view operation) {
    if (!doc.file || !doc.file->Resume(path_stamp)) {
        doc.file.reset();
        FileStamp now;
        if (!StampFile(doc.path, now)) RaiseError(kErrFileNotFound, operation);
        doc.file = std::make_unique<FileSourceBytes>(doc.path);
        // Opened again: the bytes the record rests on are checked, whatever the stamp says.
        if (!(doc.file->Stamp() == doc.stamp) || !HoldsAll(*doc.file, doc.trails)) {
            doc.stamp = {}; // read again by the next call
            RaiseFault(kErrInvalidFileFormat, operation,
                       "the file changed since GetInfo read it, as this call began");
        }
    } else if (!(doc.file->Stamp() == doc.stamp)) {
        doc.stamp = {};
        RaiseFault(kErrInvalidFileFormat, operation,
                   "the file changed since GetInfo read it, as this call began");
    }
    return *doc.file;
}

void ConfirmSourceUnchanged(SourceBytes& bytes, std::string_view operation) {
    if (const std::string why = bytes.Changed(); !why.empty()) {
        RaiseFault(kErrInvalidFileFormat, operation, why);
    }
}

} // namespace pagora::detail
