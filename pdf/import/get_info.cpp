// GetInfo: the gate of every reading operation, and the cache of source documents.
#include "pdf/import/source_document.h"

#include "pdf/fonts/code_pages.h"
#include "pdf/fonts/fonts.h"
#include "pdf/import/reader_errors.h"
#include "pdf/writer/ascii_case.h"
#include "pdf/writer/members.h"
#include "pdf/writer/writer.h"

#include <algorithm>
#include <new>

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

} // namespace

// NOLINTNEXTLINE(readability-function-cognitive-complexity): each answer checked as it is given
std::int32_t Pagora::GetInfo(const std::string& FileName, std::string* PDFTitle,
                             std::string* PDFSubject, std::string* PDFAuthor, bool* PDFEncrypted,
                             bool* PDFa, std::int16_t* PDFVersion) try {
    auto& state = m_->import;
    auto record = [this, &FileName](const PdfError& error) {
        detail::RecordError(m_->writer, error, "GetInfo", FileName);
    };
    auto fail = [&](int number, std::string description = {}) {
        if (description.empty()) description = detail::ErrorText(number);
        record(PdfError(number, "Pagora.GetInfo", std::move(description)));
        state.current_source_doc.reset();
        return 0;
    };

    detail::FileStamp stamp;
    if (!detail::StampFile(FileName, stamp)) {
        // The cause, as the image operations give it: a missing folder, a folder or device in
        // the file's place, no right to look.
        const int number = detail::UnreadableFileNumber(FileName);
        return fail(number == 0 ? detail::kErrFileNotFound : number);
    }
    const std::string key = SourceKey(FileName);
    auto cached = std::find_if(state.source_docs.begin(), state.source_docs.end(),
                               [&key](const auto& doc) { return doc.name == key; });
    // A file changed since it was read is read as it is now, under a record of its own: the
    // record of the old file is emptied and named after nothing, and stays in its place only so
    // that the pages imported from it keep their resource names, which count the records.
    if (cached != state.source_docs.end() && !detail::SourceStillCurrent(*cached, stamp)) {
        *cached = detail::SourceDocRecord{};
        cached = state.source_docs.end();
    }
    std::optional<std::size_t> found;
    bool encrypted = false;
    if (cached != state.source_docs.end()) {
        found = static_cast<std::size_t>(cached - state.source_docs.begin());
    } else {
        detail::SourceDocRecord doc;
        doc.name = key;
        doc.path = FileName;
        detail::SourceReadReport report;
        try {
            detail::FileSourceBytes bytes(FileName); // closed on every way out of this block
            detail::ReadSourceDocument(bytes, doc, report);
            detail::ConfirmSourceUnchanged(bytes, "GetInfo");
            doc.stamp = bytes.Stamp();
            doc.stamp_trusted = bytes.StampWasTrusted();
            if (!doc.stamp_trusted) doc.trails.push_back(bytes.Trail());
        } catch (const PdfError& error) {
            record(error);
            state.current_source_doc.reset();
            return 0;
        } catch (const std::bad_alloc&) {
            return fail(detail::kErrOutOfMemory);
        }
        for (int i = 0; i < report.bad_sections; ++i)
            m_->host->ShowMessage(detail::kXrefErrorText);
        for (const PdfError& error : report.errors)
            record(error);
        encrypted = doc.encrypted;
        if (!encrypted) {
            state.source_docs.push_back(std::move(doc));
            found = state.source_docs.size() - 1;
            m_->writer.imports_pages = true;
        }
    }
    if (!found) {
        // Encrypted documents are refused and not kept; the caller still learns why.
        if (encrypted && PDFEncrypted) *PDFEncrypted = true;
        return fail(detail::kErrInvalidFileFormat,
                    std::string(detail::ErrorText(detail::kErrInvalidFileFormat)) +
                        " - the file is encrypted, and this reader reads no encrypted file");
    }
    // What readings of the other documents decoded is given back: the object holds one
    // document's decoded streams at a time, however many files it reads one after another.
    if (state.current_source_doc != found) {
        for (std::size_t i = 0; i < state.source_docs.size(); ++i) {
            if (i != *found) detail::ReleaseDecoded(state.source_docs[i]);
        }
    }
    state.current_source_doc = found;
    const detail::SourceDocRecord& doc = state.source_docs[*found];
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
