// GetInfo: the gate of every reading operation, and the cache of source documents.
#include "pdf/import/source_document.h"

#include "pdf/fonts/code_pages.h"
#include "pdf/fonts/fonts.h"
#include "pdf/import/reader_errors.h"
#include "pdf/writer/ascii_case.h"
#include "pdf/writer/members.h"
#include "pdf/writer/writer.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

namespace pagora {

namespace {

// The cache key of a file name. File systems that ignore case get the upper-cased name, so two
// spellings of one file share a record; elsewhere two names are two files.
std::string SourceKey(const std::string& name) {
#ifdef _WIN32
    return detail::UpperAscii(name);
#else
    return name;
#endif
}

void GiveText(std::string* out, const std::string& text, int charset) {
    if (out) *out = detail::EncodeCodePage(text, charset);
}

template <typename Value> void GiveValue(Value* out, Value value) {
    if (out) *out = value;
}

[[noreturn]] void Refuse(int number, std::string description = {}) {
    if (description.empty()) description = detail::ErrorText(number);
    throw PdfError(number, "Pagora.GetInfo", std::move(description));
}

// The stamp of the file the name gives; raises the cause, as the image operations give it (a
// missing folder, a folder or device in the file's place, no right to look), when there is none.
detail::FileStamp StampOrRefuse(const std::string& file_name) {
    detail::FileStamp stamp;
    if (!detail::StampFile(file_name, stamp)) {
        const int number = detail::UnreadableFileNumber(file_name);
        Refuse(number == 0 ? detail::kErrFileNotFound : number);
    }
    return stamp;
}

// Forgets a record whatever the document took from it: the file it names changed, and the pages
// imported from it keep their names in the document, which no later record takes.
void ForgetRecord(detail::ImportState& state, std::size_t index) {
    const auto found = state.source_docs.find(index);
    if (found == state.source_docs.end()) return;
    detail::SourceDocRecord& doc = found->second;
    state.kept_bytes -= doc.accounted;
    if (doc.read) state.recent.erase(doc.recent);
    state.source_docs.erase(found);
}

// Reads the file into a new record, the file kept open in it for the next reading. What ended a
// step of the reading is in the report; what ended the whole reading is raised.
detail::SourceDocRecord ReadRecord(const std::string& file_name, const std::string& key,
                                   detail::SourceReadReport& report) {
    detail::SourceDocRecord doc;
    doc.name = key;
    doc.path = file_name;
    auto bytes = std::make_unique<detail::FileSourceBytes>(file_name);
    detail::ReadSourceDocument(*bytes, doc, report);
    detail::ConfirmSourceUnchanged(*bytes, "GetInfo");
    doc.stamp = bytes->Stamp();
    doc.stamp_trusted = bytes->StampWasTrusted();
    // Where the reading read and what it found there, kept whatever the stamp: a file system may
    // rewrite a file and leave its stamp as it was, and the bytes then tell.
    doc.trails.push_back(bytes->CoveringTrail());
    doc.trail_bytes = doc.trails.back().ranges.capacity() * sizeof(detail::ReadTrail::Range);
    doc.file = std::move(bytes);
    detail::EndReading(doc);
    return doc;
}

// Shows and records the failures of a reading's steps; refuses an encrypted document.
void ReportReading(Pagora::Members& m, const std::string& file_name,
                   const detail::SourceReadReport& report, const detail::SourceDocRecord& doc,
                   bool* encrypted) {
    for (int i = 0; i < report.bad_sections; ++i)
        m.host->ShowMessage(detail::kXrefErrorText);
    for (const PdfError& error : report.errors)
        detail::RecordError(m.writer, error, "GetInfo", file_name);
    if (doc.encrypted) {
        // The caller still learns why.
        if (encrypted) *encrypted = true;
        Refuse(detail::kErrInvalidFileFormat,
               std::string(detail::ErrorText(detail::kErrInvalidFileFormat)) +
                   " - the file is encrypted, and this reader reads no encrypted file");
    }
}

// The record of the file as it is now, read now unless the cache holds it (a record whose
// reading the budget dropped is read again, keeping what the document took from it). A file
// changed since it was read is read as it is now, under a record of its own. The failures of the
// reading's steps are shown and recorded; an encrypted document is refused and not kept.
std::size_t CurrentRecord(Pagora::Members& m, const std::string& file_name,
                          const detail::FileStamp& stamp, bool* encrypted) {
    auto& state = m.import;
    const std::string key = SourceKey(file_name);
    std::optional<std::size_t> index;
    if (const auto named = state.source_names.find(key); named != state.source_names.end()) {
        detail::SourceDocRecord& cached = state.source_docs.at(named->second);
        if (detail::SourceStillCurrent(cached, stamp)) {
            if (cached.read) {
                state.recent.splice(state.recent.begin(), state.recent, cached.recent);
                return named->second;
            }
            index = named->second;
        } else {
            ForgetRecord(state, named->second);
            state.source_names.erase(named);
        }
    }
    detail::SourceReadReport report;
    detail::SourceDocRecord doc = ReadRecord(file_name, key, report);
    ReportReading(m, file_name, report, doc, encrypted);
    if (index) {
        // The same bytes as the first reading read: the same pages, the same objects.
        detail::SourceDocRecord& kept = state.source_docs.at(*index);
        doc.objects.TakeCopies(kept.objects);
        doc.shared_forms = std::move(kept.shared_forms);
        for (const auto& [k, page] : kept.imported_pages) {
            if (static_cast<std::size_t>(k) < doc.pages.size()) {
                doc.pages[static_cast<std::size_t>(k)] = page;
            }
        }
        kept = std::move(doc);
    } else {
        index = state.next_source_index++;
        state.source_docs.emplace(*index, std::move(doc));
        state.source_names[key] = *index;
    }
    detail::SourceDocRecord& made = state.source_docs.at(*index);
    state.recent.push_front(*index);
    made.recent = state.recent.begin();
    m.writer.imports_pages = true;
    return *index;
}

} // namespace

std::int32_t Pagora::GetInfo(const std::string& FileName, std::string* PDFTitle,
                             std::string* PDFSubject, std::string* PDFAuthor, bool* PDFEncrypted,
                             bool* PDFa, std::int16_t* PDFVersion) try {
    auto& state = m_->import;
    // A refusal leaves no document current.
    // What readings of the document current before decoded is given back, and its file closed,
    // unless it stays current (also when this call is refused): the object holds one document's
    // decoded streams at a time, however many files it reads one after another. The others gave
    // theirs back when they stopped being current.
    struct GiveBack {
        detail::ImportState& state;
        std::optional<std::size_t> previous;
        std::optional<std::size_t> found;
        ~GiveBack() {
            if (!previous || previous == found) return;
            if (const auto before = state.source_docs.find(*previous);
                before != state.source_docs.end()) {
                detail::ReleaseDecoded(before->second);
                detail::Recount(state, before->second);
            }
        }
    } give_back{state, std::exchange(state.current_source_doc, {}), {}};
    const detail::FileStamp stamp = StampOrRefuse(FileName);
    const std::size_t found = CurrentRecord(*m_, FileName, stamp, PDFEncrypted);
    give_back.found = found;
    state.current_source_doc = found;
    state.current_stamp = stamp;
    detail::KeepReaderBudget(state);
    const detail::SourceDocRecord& doc = state.source_docs.at(found);
    // In the code page the document writes its text in, as FromUtf8 would give it.
    const int charset = detail::CurrentFontEncoding(*m_);
    GiveText(PDFTitle, doc.title, charset);
    GiveText(PDFSubject, doc.subject, charset);
    GiveText(PDFAuthor, doc.author, charset);
    GiveValue(PDFEncrypted, doc.encrypted);
    GiveValue(PDFa, doc.pdfa);
    GiveValue(PDFVersion, static_cast<std::int16_t>(doc.version_level + 3));
    return doc.PageCount();
} catch (...) {
    detail::RecordFailure(m_->writer, "GetInfo", FileName);
    return 0;
}

} // namespace pagora
