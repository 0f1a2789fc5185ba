#include "pdf/import/import_state.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace pagora::detail {

void DropReading(ImportState& state, std::size_t index) {
    const auto found = state.source_docs.find(index);
    if (found == state.source_docs.end()) return;
    SourceDocRecord& doc = found->second;
    state.kept_bytes -= doc.accounted;
    doc.accounted = 0;
    if (doc.read) state.recent.erase(doc.recent);
    if (!doc.objects.AnyCopied() && doc.shared_forms.empty() && doc.imported_pages.empty() &&
        std::none_of(doc.pages.begin(), doc.pages.end(),
                     [](const SourcePageRecord& page) { return page.imported; })) {
        if (const auto named = state.source_names.find(doc.name);
            named != state.source_names.end() && named->second == index) {
            state.source_names.erase(named);
        }
        state.source_docs.erase(found);
        return;
    }
    if (!doc.read) return;
    // The pages imported keep their sizes (they are drawn again from them) and, with the
    // copies' numbers and the forms, come back to the record when the file is read again.
    for (std::size_t k = 0; k < doc.pages.size(); ++k) {
        if (doc.pages[k].imported) {
            doc.imported_pages.emplace_back(static_cast<std::int32_t>(k), doc.pages[k]);
        }
    }
    ReleaseDecoded(doc);
    std::vector<SourcePageRecord>().swap(doc.pages);
    doc.objects.DropEntries();
    std::unordered_map<std::int32_t, std::int32_t>().swap(doc.page_tree_parents);
    doc.read = false;
}

void Recount(ImportState& state, SourceDocRecord& doc) {
    if (!doc.read) return;
    const std::size_t bytes = KeptBytes(doc);
    state.kept_bytes = state.kept_bytes - doc.accounted + bytes;
    doc.accounted = bytes;
}

void KeepReaderBudget(ImportState& state) {
    const std::optional<std::size_t> current = state.current_source_doc;
    if (current) {
        if (const auto found = state.source_docs.find(*current); found != state.source_docs.end()) {
            Recount(state, found->second);
        }
    }
    while (state.kept_bytes > kKeptReaderBytes && !state.recent.empty() &&
           (!current || state.recent.back() != *current)) {
        DropReading(state, state.recent.back());
    }
    if (state.kept_bytes <= kKeptReaderBytes || !current) return;
    // The current file alone passes the budget: what its readings decoded and kept goes, to be
    // decoded again by the next reading that needs it; its index and pages stay.
    SourceDocRecord& doc = state.source_docs.at(*current);
    std::unique_ptr<FileSourceBytes> file = std::move(doc.file);
    ReleaseDecoded(doc);
    doc.file = std::move(file);
    Recount(state, doc);
}

} // namespace pagora::detail
