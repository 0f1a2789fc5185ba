// State of the import subsystem: source documents opened for page import.
#pragma once

#include "pdf/import/source_records.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <optional>
#include <string>
#include <unordered_map>

namespace pagora::detail {

struct ImportState {
    // The source documents read so far, by their index: the number in the names of the pages
    // imported from them, counted from 0 in the order the records were made and never given
    // twice until Abort. A record's reading stays within the budget (see KeepReaderBudget); a
    // record whose reading was dropped stays only while the document being written holds pages
    // of it.
    std::unordered_map<std::size_t, SourceDocRecord> source_docs;
    // The record of each file name, by its cache key.
    std::unordered_map<std::string, std::size_t> source_names;
    std::size_t next_source_index = 0;
    // The records that hold their reading, the one used last first.
    std::list<std::size_t> recent;
    std::size_t kept_bytes = 0; // what they take, as KeptBytes counts it
    // The document the reading operations work on; none after a refusal.
    std::optional<std::size_t> current_source_doc;
    // Its file's stamp as GetInfo found it under its name in the call that made it current.
    FileStamp current_stamp;
};

// Counts the record's bytes again after its readings changed what it keeps.
void Recount(ImportState& state, SourceDocRecord& doc);

// Counts the current record's bytes again, then drops the readings of the records used longest ago
// (and, last, what the current record's readings keep) until the whole is within
// kKeptReaderBytes.
void KeepReaderBudget(ImportState& state);

// Drops a record's reading: a record from which the document being written holds nothing is
// forgotten; any other keeps only what names its file and what the document took from it.
void DropReading(ImportState& state, std::size_t index);

} // namespace pagora::detail
