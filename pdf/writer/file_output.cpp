// File output: lines, indirect objects with their cross-reference entries, content buffers.
#include "pdf/writer/writer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace pagora::detail {

void WriteFileBytes(WriterState& s, std::string_view bytes) {
    // A failed BeginDoc leaves a file number without an open file: every write then fails the
    // same way, and never touches a null handle.
    if (!s.output) RaiseError(kErrBadFileNumber, "WriteFileLine");
    errno = 0;
    if (!bytes.empty() &&
        std::fwrite(bytes.data(), 1, bytes.size(), s.output.get()) != bytes.size()) {
        RaiseError(WriteFailureNumber(), "WriteFileLine");
    }
    s.output_position += static_cast<std::int64_t>(bytes.size());
}

void WriteFileText(WriterState& s, std::string_view text) {
    // Every object of an archival document passes the gate as it is written, whatever wrote it.
    if (s.pdfa_mode && !s.pdfa_broken) s.pdfa_syntax.Feed(text);
    WriteFileBytes(s, text);
}

void WriteFileLine(WriterState& s, std::string_view text) {
    WriteFileText(s, text);
    WriteFileText(s, "\n");
}

int BeginIndirectObject(WriterState& s, int number) {
    if (number < 0) RaiseError(kErrSubscript, "BeginIndirectObject");
    // Without an open file the object could not be written: its number and cross-reference
    // entry are not taken either, so that a later document does not inherit them.
    if (!s.output) RaiseError(kErrBadFileNumber, "WriteFileLine");
    if (number == 0) number = s.last_object_number + 1;
    if (number > s.last_object_number) s.last_object_number = number;
    const auto index = static_cast<std::size_t>(number);
    if (index >= s.object_offsets.size()) {
        if (s.object_offsets.capacity() == 0) {
            s.object_offsets.reserve(static_cast<std::size_t>(10 * s.memory_factor) + 1);
        } else if (index >= s.object_offsets.capacity()) {
            s.object_offsets.reserve(
                std::max(index + 1, GrownCapacity(s.object_offsets.size(), s.memory_factor)));
        }
        s.object_offsets.resize(index + 1, -1);
    }
    s.object_offsets[index] = s.output_position;
    s.pdfa_syntax.Reset();
    WriteFileLine(s, std::to_string(number) + " 0 obj");
    s.kept.current_object = number;
    return number;
}

void EndIndirectObject(WriterState& s) {
    WriteFileLine(s, "endobj");
}

OutputMark MarkOutput(const WriterState& s) {
    return {s.output_position, s.last_object_number, s.object_offsets.size(),
            s.kept.current_object};
}

bool TakeBackObjects(WriterState& s, const OutputMark& mark) {
    std::FILE* file = s.output.get();
    if (file == nullptr || mark.position > s.output_position) return false;
    errno = 0;
    if (std::fflush(file) != 0) return false;
#ifdef _WIN32
    if (_chsize_s(_fileno(file), static_cast<long long>(mark.position)) != 0) return false;
#else
    if (::ftruncate(fileno(file), static_cast<off_t>(mark.position)) != 0) return false;
#endif
    // Cut: the file ends at the mark whatever happens next, and is written on from there.
    s.output_position = mark.position;
    if (SeekFile(file, mark.position) != 0) {
        // A file whose position is lost takes no more writes: each fails as a file not open.
        s.output.reset();
        return false;
    }
    s.object_offsets.resize(std::min(s.object_offsets.size(), mark.object_count));
    for (auto n = static_cast<std::size_t>(mark.last_object_number) + 1;
         n < s.object_offsets.size(); ++n) {
        s.object_offsets[n] = -1;
    }
    s.last_object_number = mark.last_object_number;
    s.kept.current_object = mark.current_object;
    return true;
}

Container CurrentContainer(const WriterState& s) {
    // The container begun last receives the drawing: a tiling cell defined while an object is
    // recorded is drawn into, not the object around it.
    if (s.in_tiling && (s.tiling_innermost || !s.in_object)) return Container::kTiling;
    if (s.in_object) return Container::kObject;
    if (s.in_page) return Container::kPage;
    return Container::kNone;
}

std::string* ContentBuffer(WriterState& s) {
    switch (CurrentContainer(s)) {
    case Container::kTiling:
        return &s.tiling_content;
    case Container::kObject:
        return &s.object_content;
    case Container::kPage:
        return &s.page_content;
    case Container::kNone:
        break;
    }
    return nullptr;
}

namespace {

// Moves the open page's full buffer out of memory: to the page's temporary file, made at the
// first piece, or, where none can be made or written, to page_pieces, which every later piece
// then joins so that the parts stay in order.
void SpillPagePiece(WriterState& s) {
    std::string& piece = s.page_content;
    if (s.page_pieces.empty()) {
        if (!s.page_spill) {
            try {
                s.page_spill.reset(OpenTemporaryFile("WriteContent"));
                // Each piece reaches the file as it is written, whole or not at all counted: a
                // buffered write that failed later would take an earlier piece's end with it,
                // and the failed bytes would stay in the buffer to fail the reading back.
                std::setvbuf(s.page_spill.get(), nullptr, _IONBF, 0);
            } catch (const PdfError&) {
                // No temporary folder to use: the pieces stay in memory.
            }
        }
        if (s.page_spill &&
            std::fwrite(piece.data(), 1, piece.size(), s.page_spill.get()) == piece.size()) {
            s.page_spilled += static_cast<std::int64_t>(piece.size());
            piece.clear(); // the room is used again for the next piece
            return;
        }
    }
    s.page_pieces.push_back(std::move(piece));
    piece = std::string();
    piece.reserve(kPageContentPiece);
}

} // namespace

void WriteContent(WriterState& s, std::string_view text) {
    std::string* target = ContentBuffer(s);
    if (target == nullptr) return;
    // The page's content is cut only between two writes: a drawing that appends to the buffer
    // itself and takes its lines back out on failure finds them where its mark said.
    if (target == &s.page_content && !target->empty() &&
        target->size() + 1 + text.size() > kPageContentPiece) {
        SpillPagePiece(s);
    }
    *target += '\r';
    target->append(text);
}

void SpillFullPageContent(WriterState& s) {
    if (ContentBuffer(s) == &s.page_content && s.page_content.size() > kPageContentPiece)
        SpillPagePiece(s);
}

ContentMark MarkContent(WriterState& s) {
    ContentMark mark;
    mark.target = ContentBuffer(s);
    if (mark.target == nullptr) return mark;
    mark.at = static_cast<std::int64_t>(mark.target->size());
    if (mark.target != &s.page_content) return mark;
    mark.at += s.page_spilled;
    for (const std::string& piece : s.page_pieces)
        mark.at += static_cast<std::int64_t>(piece.size());
    return mark;
}

void RestoreContent(WriterState& s, const ContentMark& mark) {
    if (mark.target == nullptr) return;
    if (mark.target != &s.page_content) {
        mark.target->resize(static_cast<std::size_t>(mark.at));
        return;
    }
    std::int64_t keep = mark.at;
    if (keep <= s.page_spilled) {
        // The file keeps its later bytes, but only the first page_spilled are ever read back,
        // and the next piece is written over them.
        if (keep < s.page_spilled) {
            errno = 0;
            if (SeekFile(s.page_spill.get(), keep) != 0) RaiseTemporaryFailure("WriteContent");
            s.page_spilled = keep;
        }
        s.page_pieces.clear();
        s.page_content.clear();
        return;
    }
    keep -= s.page_spilled;
    for (std::size_t i = 0; i < s.page_pieces.size(); ++i) {
        std::string& piece = s.page_pieces[i];
        if (keep <= static_cast<std::int64_t>(piece.size())) {
            piece.resize(static_cast<std::size_t>(keep));
            s.page_pieces.resize(i + 1);
            s.page_content.clear();
            return;
        }
        keep -= static_cast<std::int64_t>(piece.size());
    }
    s.page_content.resize(static_cast<std::size_t>(keep));
}

std::int64_t HeldPageContent::Size() const {
    std::int64_t size = spilled + static_cast<std::int64_t>(last.size());
    for (const std::string& piece : pieces)
        size += static_cast<std::int64_t>(piece.size());
    return size;
}

void HeldPageContent::Flush() {
    if (spilled == 0) return;
    errno = 0;
    if (std::fflush(spill.get()) != 0) RaiseTemporaryFailure("WriteFileLine");
}

void HeldPageContent::Visit(bool release, const std::function<void(std::string_view)>& take) {
    if (spilled > 0) {
        std::FILE* file = spill.get();
        Flush();
        std::rewind(file);
        constexpr auto kPiece = static_cast<std::int64_t>(kPageContentPiece);
        std::string buffer(static_cast<std::size_t>(std::min(spilled, kPiece)), '\0');
        for (std::int64_t left = spilled; left > 0;) {
            const auto want = static_cast<std::size_t>(std::min(left, kPiece));
            if (std::fread(buffer.data(), 1, want, file) != want)
                RaiseError(kErrDeviceIo, "WriteFileLine");
            take(std::string_view(buffer.data(), want));
            left -= static_cast<std::int64_t>(want);
        }
    }
    for (std::string& piece : pieces) {
        take(piece);
        if (release) std::string().swap(piece);
    }
    take(last);
}

HeldPageContent TakePageContent(WriterState& s) {
    HeldPageContent content;
    content.spill = std::move(s.page_spill);
    content.spilled = s.page_spilled;
    content.pieces = std::move(s.page_pieces);
    content.last = std::move(s.page_content);
    s.page_spilled = 0;
    s.page_pieces.clear();
    s.page_content.clear();
    return content;
}

void DropPageContent(WriterState& s) {
    TakePageContent(s);
}

void JoinPageContent(std::string_view head, HeldPageContent& content) {
    std::vector<std::string>& pieces = content.pieces;
    std::string& last = content.last;
    if (pieces.empty()) {
        last.insert(0, head);
        return;
    }
    std::size_t size = head.size() + last.size();
    for (const std::string& piece : pieces)
        size += piece.size();
    std::string whole;
    whole.reserve(size);
    whole += head;
    for (std::string& piece : pieces) {
        whole += piece;
        std::string().swap(piece);
    }
    whole += last;
    last = std::move(whole);
    pieces.clear();
}

} // namespace pagora::detail
