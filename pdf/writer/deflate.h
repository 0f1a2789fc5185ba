// The deflate compressor behind the /FlateDecode stream filter: zlib streams (header 78 5E,
// Adler-32 trailer) whose matches a lazy search finds with an effort that follows one of six
// configuration rows (deflate_search.h), coded in blocks of the cheapest kind, stored, fixed or
// dynamic codes (deflate_blocks.h). An input of up to kLargestOneBlockInput bytes held whole is
// one block found by the plain rule; a longer one, or one that arrives in parts (FlateStream),
// is searched by the rule a streaming compressor follows and coded in blocks that end where the
// coder estimates a new code table pays for itself, which gives the same stream for it however
// it arrives.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace pagora::detail {

// Compresses data at a level from 0 (fastest) to 5 (smallest); higher levels use level 5 and
// negative ones level 0. Working memory is kept between calls, so one encoder per document saves
// the allocations of every stream after the first.
class FlateEncoder {
public:
    // Replaces out by the zlib stream of data.
    void Encode(std::span<const std::uint8_t> data, int level, std::vector<std::uint8_t>& out);
    // The same into a string, so that a stream's text need not be copied out of a byte buffer.
    void Encode(std::span<const std::uint8_t> data, int level, std::string& out);
    // Appends to out the raw deflate blocks of data (the last one final), without the zlib
    // header and trailer, and returns data's Adler-32.
    std::uint32_t EncodeRaw(std::span<const std::uint8_t> data, int level,
                            std::vector<std::uint8_t>& out);

    // The largest input coded as one block by the plain rule, whose output the tests hold byte
    // for byte. Beyond it the plain rule's one code table and its matches cost up to 5 % more
    // than the streaming rule's blocks at 64 KB and up to 11 % at 1 MB (text and RGB samples
    // most).
    static constexpr std::size_t kLargestOneBlockInput = std::size_t{16} << 10;

    struct Match {
        std::uint32_t literals_before; // literal bytes between the previous match and this one
        std::uint16_t length;          // 3 to 258
        std::uint16_t distance;        // 1 to 32767
    };

    // The matches of one input in pieces of 2 MB, four bytes each: the distance (15 bits), the
    // length less 3 (8 bits) and up to 511 literal bytes before it (9 bits); a longer run of
    // literals is carried by records of no distance, whose upper 17 bits count literals alone.
    // The list is written once and read once, by the block writer after the whole search, so
    // its size is what an input's second pass pays for in memory traffic. A long input's list
    // grows without being copied to a larger place, and the pieces are laid on large pages
    // where the system offers them (the first write to a fresh small page costs as much as the
    // search of several hundred bytes). The pieces of a short input are kept for the next one; a
    // long input's go back as they are read.
    class MatchList {
    public:
        void Clear();
        void Add(const Match& m) {
            std::uint32_t literals = m.literals_before;
            while (literals > kMaxLiteralsBefore) {
                const std::uint32_t run = std::min(literals, kMaxLiteralRun);
                Push(run << kLengthShift);
                literals -= run;
            }
            Push(m.distance | static_cast<std::uint32_t>(m.length - 3) << kLengthShift |
                 literals << kLiteralsShift);
        }
        // Literal bytes after the last match, as records of no distance: a block may end after
        // them, and the next match then counts only the literals that follow.
        void AddLiterals(std::uint32_t literals) {
            while (literals > 0) {
                const std::uint32_t run = std::min(literals, kMaxLiteralRun);
                Push(run << kLengthShift);
                literals -= run;
            }
        }
        // The records held: a mark that DrainFront drains up to.
        std::size_t Size() const {
            return used_ == 0 ? 0 : (used_ - 1) * kPieceRecords + used_in_last_;
        }
        // Hands the matches of the first `records` records to f in order, as Drain does, and
        // keeps the rest (the records of a later block) at the front. Literals after the last of
        // those matches are the caller's to code.
        template <typename F> void DrainFront(std::size_t records, F f) {
            const std::size_t size = Size();
            if (records >= size) {
                Drain(f);
                return;
            }
            std::uint32_t literals = 0;
            for (std::size_t k = 0; k < records; ++k)
                Take(At(k), literals, f);
            const std::size_t rest = size - records;
            for (std::size_t k = 0; k < rest; ++k)
                At(k) = At(records + k);
            used_ = (rest - 1) / kPieceRecords + 1;
            used_in_last_ = rest - (used_ - 1) * kPieceRecords;
        }
        // Hands each match to f in order. The pieces of an input that outgrew those kept go back
        // as soon as they have been read: the output written meanwhile takes their place, so
        // that a long input peaks at about the larger of the two rather than at their sum. The
        // list is empty afterwards.
        template <typename F> void Drain(F f) {
            const bool give_back = used_ > kKeptPieces;
            std::uint32_t literals = 0;
            for (std::size_t i = 0; i < used_; ++i) {
                const std::size_t count = i + 1 == used_ ? used_in_last_ : kPieceRecords;
                const std::uint32_t* piece = pieces_[i].get();
                for (std::size_t k = 0; k < count; ++k)
                    Take(piece[k], literals, f);
                if (give_back) GiveBack(pieces_[i]);
            }
            Clear();
        }

    private:
        static constexpr std::size_t kPieceBytes = std::size_t{2} << 20;
        static constexpr std::size_t kPieceRecords = kPieceBytes / sizeof(std::uint32_t);
        static constexpr std::size_t kKeptPieces = 4;
        static constexpr std::uint32_t kDistanceBits = 0x7FFF;
        static constexpr int kLengthShift = 15;
        static constexpr int kLiteralsShift = 23;
        static constexpr std::uint32_t kMaxLiteralsBefore = 511;
        static constexpr std::uint32_t kMaxLiteralRun = 0x1FFFF;
        struct Release {
            void operator()(std::uint32_t* piece) const;
        };
        // Reads one record: a run of literals adds to those before the next match, a match goes
        // to f with them.
        template <typename F> static void Take(std::uint32_t r, std::uint32_t& literals, F& f) {
            const std::uint32_t distance = r & kDistanceBits;
            if (distance == 0) {
                literals += r >> kLengthShift;
                return;
            }
            f(Match{literals + (r >> kLiteralsShift),
                    static_cast<std::uint16_t>(((r >> kLengthShift) & 0xFF) + 3),
                    static_cast<std::uint16_t>(distance)});
            literals = 0;
        }
        std::uint32_t& At(std::size_t k) {
            return pieces_[k / kPieceRecords].get()[k % kPieceRecords];
        }
        void Push(std::uint32_t record) {
            if (used_in_last_ == kPieceRecords) NextPiece();
            pieces_[used_ - 1].get()[used_in_last_++] = record;
        }
        void NextPiece();
        static void GiveBack(std::unique_ptr<std::uint32_t[], Release>& piece);
        std::vector<std::unique_ptr<std::uint32_t[], Release>> pieces_;
        std::size_t used_ = 0;                     // pieces holding the current input's records
        std::size_t used_in_last_ = kPieceRecords; // records in the last of them
    };

    // The match search's working memory.
    struct Tables {
        std::vector<std::uint32_t> head; // newest position + 1 per hash bucket, 0 for none
        std::vector<std::uint16_t> prev; // per position (modulo the ring): distance to the older
        std::vector<std::uint32_t> long_head; // the same for the chains of longer prefixes
        std::vector<std::uint32_t> long_ring; // per position: rank and link on the long chain
    };

private:
    // The blocks of data appended to out (a byte vector or a string); returns data's Adler-32.
    template <typename Out>
    std::uint32_t AppendBlocks(std::span<const std::uint8_t> data, int level, Out& out);
    template <typename Out>
    void EncodeWhole(std::span<const std::uint8_t> data, int level, Out& out);

    Tables tables_;
    MatchList matches_;
};

// Codes one input that arrives in parts of any size as the blocks of one deflate stream, as a
// whole-input encoder would: matches reach back across the parts, and a block ends where the
// input's own symbols say (kBlockSymbols, kBlockBytes), not where a part ends. Each Write codes
// what the input so far decides and appends the whole bytes of it to out; the last bytes of a
// part wait for the next, both as the window later matches reach into and as the lookahead a
// match may run on into.
// Finish codes the rest as the final block and ends it on a byte boundary. The zlib header and
// trailer are the caller's (AppendZlibHeader, AppendZlibTrailer).
class FlateStream {
public:
    explicit FlateStream(int level);
    ~FlateStream();
    FlateStream(const FlateStream&) = delete;
    FlateStream& operator=(const FlateStream&) = delete;

    void Write(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out);
    // The same for a part handed over whole: the first one becomes the stream's buffer rather
    // than being copied into it.
    void Write(std::vector<std::uint8_t>&& data, std::vector<std::uint8_t>& out);
    void Finish(std::vector<std::uint8_t>& out);

    // The coder weighs where a block ends every this many literals and matches: the part just
    // searched joins the open block when one block of both is estimated no larger than the two
    // apart. Parts this small let a photograph's blocks follow its samples as they change (a
    // few parts a block, some 3 % smaller than blocks of four times the size), while text of one
    // kind makes long blocks of many parts.
    static constexpr std::uint32_t kBlockSymbols = 4096;
    // A block ends once it covers this many input bytes (long matches of repetitive input), so
    // that the bytes a block's literals are read from, and its records of matches, stay few.
    static constexpr std::uint32_t kBlockBytes = std::uint32_t{1} << 20;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The two bytes that begin every zlib stream this encoder writes, and the Adler-32 of the whole
// input that ends it, appended to out.
void AppendZlibHeader(std::vector<std::uint8_t>& out);
void AppendZlibTrailer(std::uint32_t adler, std::vector<std::uint8_t>& out);

// Adler-32 of data, continuing from adler (1 for a fresh checksum).
std::uint32_t Adler32(std::span<const std::uint8_t> data, std::uint32_t adler = 1);

// The same checksum summed without vector instructions: what Adler32 runs where SSE2 is absent.
std::uint32_t Adler32Scalar(std::span<const std::uint8_t> data, std::uint32_t adler = 1);

} // namespace pagora::detail
