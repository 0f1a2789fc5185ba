// What the public reading operations share: the page record GetInfo's answer points at, and a
// reading of the current document's file, kept open from one call to the next while the path
// names it unchanged.
#pragma once

#include "pdf/import/object_reader.h"
#include "pdf/import/reader_errors.h"
#include "pdf/import/source_document.h"
#include "pdf/writer/members.h"

#include <new>
#include <string>
#include <string_view>
#include <type_traits>

namespace pagora::detail {

// The record of a page of the document GetInfo just made current; nullptr when there is none,
// when it is encrypted, or for a page number outside its pages.
inline SourcePageRecord* CurrentSourcePage(Pagora::Members& m, std::int32_t page_number) {
    auto& state = m.import;
    if (!state.current_source_doc) return nullptr;
    SourceDocRecord& doc = state.source_docs.at(*state.current_source_doc);
    if (doc.encrypted || page_number < 1 || page_number > doc.PageCount()) return nullptr;
    return &doc.pages[static_cast<std::size_t>(page_number - 1)];
}

// How many readings a record keeps the trail of while its stamp cannot tell a change.
inline constexpr std::size_t kMostReadTrails = 16;

// Runs read(SourceReader&) over the current document's file. The reader's errors reach the
// caller under the operation's name.
template <typename F>
auto WithCurrentSource(Pagora::Members& m, std::string_view operation, F&& read) {
    SourceDocRecord& doc = m.import.source_docs.at(*m.import.current_source_doc);
    // What the reading kept counts in the budget as soon as it ends, however it ends.
    struct Ending {
        ImportState& state;
        SourceDocRecord& doc;
        ~Ending() {
            EndReading(doc);
            KeepReaderBudget(state);
        }
    } ending{m.import, doc};
    try {
        // GetInfo, which every reading operation calls first, has just taken the name's stamp.
        FileSourceBytes& bytes = OpenSource(doc, m.import.current_stamp, operation);
        SourceReader reader{bytes, doc};
        // While the stamp cannot tell, the bytes this reading relied on are checked too before
        // the record is used again (a page it imported is drawn again from the record, the
        // nodes it read answer again). Past a few such readings the record is read afresh.
        const auto note = [&] {
            if (doc.stamp_trusted) return;
            if (doc.trails.size() >= kMostReadTrails) {
                doc.stamp = {};
                return;
            }
            doc.trails.push_back(bytes.Trail());
            doc.trail_bytes += doc.trails.back().ranges.capacity() * sizeof(ReadTrail::Range);
        };
        if constexpr (std::is_void_v<decltype(read(reader))>) {
            read(reader);
            note();
        } else {
            auto result = read(reader);
            note();
            return result;
        }
    } catch (const PdfError& error) {
        throw PdfError(error.Number(), "Pagora." + std::string(operation), error.Description());
    } catch (const std::bad_alloc&) {
        RaiseError(kErrOutOfMemory, operation);
    }
}

} // namespace pagora::detail
