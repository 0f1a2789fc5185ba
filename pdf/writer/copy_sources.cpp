// What later copies of patterns and reusable objects are written from, kept out of memory.
#include "pdf/writer/writer.h"

#include <cerrno>
#include <cstdio>
#include <initializer_list>

namespace pagora::detail {

namespace {

// Moves the bytes held in memory to the file, made at the first time; where none can be made or
// written they stay in memory, with every later byte, so that a failed write never leaves a gap.
void SpillCopySources(WriterState& s) {
    CopySources& kept = s.copy_sources;
    if (!kept.file) {
        try {
            kept.file.reset(OpenTemporaryFile());
            // Each piece reaches the file whole or is not counted (see SpillPagePiece).
            std::setvbuf(kept.file.get(), nullptr, _IONBF, 0);
        } catch (const PdfError&) {
            kept.memory_only = true;
            return;
        }
    }
    std::FILE* file = kept.file.get();
    if (SeekFile(file, kept.spilled) != 0 ||
        std::fwrite(kept.held.data(), 1, kept.held.size(), file) != kept.held.size()) {
        kept.memory_only = true;
        return;
    }
    kept.spilled += static_cast<std::int64_t>(kept.held.size());
    kept.held.clear();
}

} // namespace

std::int64_t KeepCopySource(WriterState& s, std::initializer_list<std::string_view> parts) {
    CopySources& kept = s.copy_sources;
    const std::int64_t at = kept.spilled + static_cast<std::int64_t>(kept.held.size());
    for (const std::string_view part : parts)
        kept.held += part;
    if (!kept.memory_only && kept.held.size() >= kPageContentPiece) SpillCopySources(s);
    return at;
}

std::string CopySource(const WriterState& s, std::int64_t at, std::size_t size) {
    const CopySources& kept = s.copy_sources;
    // What was kept is spilled whole or held whole, never split between the two.
    if (at >= kept.spilled)
        return kept.held.substr(static_cast<std::size_t>(at - kept.spilled), size);
    std::string bytes(size, '\0');
    errno = 0;
    if (SeekFile(kept.file.get(), at) != 0 ||
        std::fread(bytes.data(), 1, size, kept.file.get()) != size)
        RaiseTemporaryFailure();
    return bytes;
}

} // namespace pagora::detail
