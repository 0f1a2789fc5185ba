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

// The record of the file read before under the key, when it still holds the file as it is now.
// A file changed since it was read is read as it is now, under a record of its own: the record
// of the old file is emptied and named after nothing, and stays in its place only so that the
// pages imported from it keep their resource names, which count the records.
std::optional<std::size_t> CachedRecord(detail::ImportState& state, const std::string& key,
                                        const detail::FileStamp& stamp) {
    const auto cached = std::find_if(state.source_docs.begin(), state.source_docs.end(),
                                     [&key](const auto& doc) { return doc.name == key; });
    if (cached == state.source_docs.end()) return std::nullopt;
    if (!detail::SourceStillCurrent(*cached, stamp)) {
        *cached = detail::SourceDocRecord{};
        return std::nullopt;
    }
    return static_cast<std::size_t>(cached - state.source_docs.begin());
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
    if (!doc.stamp_trusted) doc.trails.push_back(bytes->Trail());
    doc.file = std::move(bytes);
    detail::EndReading(doc);
    return doc;
}

// The record of the file as it is now, read now unless the cache holds it. The failures of the
// reading's steps are shown and recorded; an encrypted document is refused and not kept.
std::size_t CurrentRecord(Pagora::Members& m, const std::string& file_name,
                          const detail::FileStamp& stamp, bool* encrypted) {
    auto& state = m.import;
    const std::string key = SourceKey(file_name);
    if (const auto cached = CachedRecord(state, key, stamp)) return *cached;
    detail::SourceReadReport report;
    detail::SourceDocRecord doc = ReadRecord(file_name, key, report);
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
    state.source_docs.push_back(std::move(doc));
    m.writer.imports_pages = true;
    return state.source_docs.size() - 1;
}

} // namespace

std::int32_t Pagora::GetInfo(const std::string& FileName, std::string* PDFTitle,
                             std::string* PDFSubject, std::string* PDFAuthor, bool* PDFEncrypted,
                             bool* PDFa, std::int16_t* PDFVersion) try {
    auto& state = m_->import;
    // A refusal leaves no document current.
    const std::optional<std::size_t> previous = std::exchange(state.current_source_doc, {});
    const detail::FileStamp stamp = StampOrRefuse(FileName);
    const std::size_t found = CurrentRecord(*m_, FileName, stamp, PDFEncrypted);
    // What readings of the other documents decoded is given back, and their files closed: the
    // object holds one document's decoded streams at a time, however many files it reads one
    // after another.
    if (previous != found) {
        for (std::size_t i = 0; i < state.source_docs.size(); ++i) {
            if (i != found) detail::ReleaseDecoded(state.source_docs[i]);
        }
    }
    state.current_source_doc = found;
    state.current_stamp = stamp;
    const detail::SourceDocRecord& doc = state.source_docs[found];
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
