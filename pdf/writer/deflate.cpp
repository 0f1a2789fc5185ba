#include "pdf/writer/deflate.h"

#include "pdf/writer/deflate_blocks.h"
#include "pdf/writer/deflate_search.h"
#include "pdf/writer/large_pages.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace pagora::detail {
namespace {

// The checksum in chunks of at most kChunk bytes, reduced modulo kBase after each; sum_blocks
// sums a chunk's whole 16-byte blocks from i, returns where it stopped, and the bytes after it
// are summed one by one. Sixteen bytes at a time: b gains 16 a plus each byte weighted by how
// many of the block's steps it is summed in, which breaks the byte-by-byte dependency.
template <typename SumBlocks>
std::uint32_t SumInChunks(std::span<const std::uint8_t> data, std::uint32_t adler,
                          SumBlocks sum_blocks) {
    constexpr std::uint32_t kBase = 65521;
    constexpr std::size_t kChunk = 5552; // the most bytes before the sums can overflow 32 bits
    std::uint32_t a = adler & 0xFFFF;
    std::uint32_t b = adler >> 16;
    std::size_t i = 0;
    while (i < data.size()) {
        const std::size_t end = std::min(data.size(), i + kChunk);
        i = sum_blocks(data, i, end, a, b);
        for (; i < end; ++i) {
            a += data[i];
            b += a;
        }
        a %= kBase;
        b %= kBase;
    }
    return (b << 16) | a;
}

std::size_t SumBlocksScalar(std::span<const std::uint8_t> data, std::size_t i, std::size_t end,
                            std::uint32_t& a, std::uint32_t& b) {
    for (; i + 16 <= end; i += 16) {
        std::uint32_t sum = 0;
        std::uint32_t weighted = 0;
        for (std::uint32_t k = 0; k < 16; ++k) {
            sum += data[i + k];
            weighted += (16 - k) * data[i + k];
        }
        b += 16 * a + weighted;
        a += sum;
    }
    return i;
}

#ifdef __SSE2__
// The blocks' sums side by side in vector lanes: the bytes' sum (psadbw), the weighted sum
// (pmaddwd with the weights 16 down to 1) and, for the 16 a of each block, the sum of the chunk's
// bytes before each block. Every lane stays below 2^32 within a chunk.
std::size_t SumBlocksSse2(std::span<const std::uint8_t> data, std::size_t i, std::size_t end,
                          std::uint32_t& a, std::uint32_t& b) {
    const std::size_t blocks = (end - i) / 16;
    if (blocks == 0) return i;
    const __m128i zero = _mm_setzero_si128();
    const __m128i first_weights = _mm_set_epi16(9, 10, 11, 12, 13, 14, 15, 16);
    const __m128i last_weights = _mm_set_epi16(1, 2, 3, 4, 5, 6, 7, 8);
    __m128i sums = zero;
    __m128i sums_before = zero;
    __m128i weighted = zero;
    for (std::size_t block = 0; block < blocks; ++block, i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data.data() + i));
        sums_before = _mm_add_epi32(sums_before, sums);
        sums = _mm_add_epi32(sums, _mm_sad_epu8(bytes, zero));
        weighted = _mm_add_epi32(
            weighted, _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(bytes, zero), first_weights),
                                    _mm_madd_epi16(_mm_unpackhi_epi8(bytes, zero), last_weights)));
    }
    const auto lanes = [](__m128i v) {
        std::array<std::uint32_t, 4> lane{};
        _mm_storeu_si128(reinterpret_cast<__m128i*>(lane.data()), v);
        return lane[0] + lane[1] + lane[2] + lane[3];
    };
    b += static_cast<std::uint32_t>(blocks) * 16 * a + 16 * lanes(sums_before) + lanes(weighted);
    a += lanes(sums);
    return i;
}
#endif

} // namespace

// Compiled on every machine, so that the path a build without SSE2 takes is tested here too.
std::uint32_t Adler32Scalar(std::span<const std::uint8_t> data, std::uint32_t adler) {
    return SumInChunks(data, adler, SumBlocksScalar);
}

std::uint32_t Adler32(std::span<const std::uint8_t> data, std::uint32_t adler) {
#ifdef __SSE2__
    return SumInChunks(data, adler, SumBlocksSse2);
#else
    return Adler32Scalar(data, adler);
#endif
}

void FlateEncoder::MatchList::Clear() {
    std::erase_if(pieces_, [](const auto& piece) { return piece == nullptr; });
    if (pieces_.size() > kKeptPieces) pieces_.resize(kKeptPieces);
    used_ = 0;
    used_in_last_ = kPieceRecords;
}

void FlateEncoder::MatchList::NextPiece() {
    if (used_ == pieces_.size()) {
        void* bytes = ::operator new (kPieceBytes, std::align_val_t{kPieceBytes});
        AdviseLargePages(bytes, kPieceBytes);
        pieces_.emplace_back(static_cast<std::uint32_t*>(bytes));
    }
    ++used_;
    used_in_last_ = 0;
}

void FlateEncoder::MatchList::GiveBack(std::unique_ptr<std::uint32_t[], Release>& piece) {
    // The heap may keep a freed piece for later; its pages go back to the system at once.
    ReleasePages(piece.get(), kPieceBytes);
    piece.reset();
}

void FlateEncoder::MatchList::Release::operator()(std::uint32_t* piece) const {
    ::operator delete (piece, std::align_val_t{kPieceBytes});
}

namespace {

// The zlib stream's two leading bytes and its trailing checksum, most significant byte first.
template <typename Out> void AppendHeader(Out& out) {
    out.push_back(static_cast<typename Out::value_type>(0x78));
    out.push_back(static_cast<typename Out::value_type>(0x5E));
}

template <typename Out> void AppendTrailer(std::uint32_t adler, Out& out) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<typename Out::value_type>(adler >> shift));
}

constexpr std::uint32_t kNoLimit = 0xFFFFFFFF;
constexpr std::uint32_t kWindow = kMaxDistance + 1;
// A part's last bytes wait for the next part: a match found before them may run on for up to 258
// bytes, and the positions it covers enter their chains by their first kLongPrefix bytes. So the
// stream is the same however the input is cut.
constexpr std::uint32_t kLookahead = 258 + kLongPrefix;
constexpr std::uint32_t kSlideFrom = std::uint32_t{1} << 20;

// Moves the chains' positions back by shift, a multiple of kWindow, so that each position keeps
// its slot in the rings; a position that falls before the new start is gone.
void SlideTables(FlateEncoder::Tables& t, std::uint32_t shift) {
    for (std::vector<std::uint32_t>* heads : {&t.head, &t.long_head}) {
        for (std::uint32_t& h : *heads)
            h = h > shift ? h - shift : 0;
    }
}

} // namespace

namespace {

// The one coder of both paths: it searches an input in order, a part at a time, and writes each
// block once it knows where the block ends, the last when the input ends. An input the
// whole-buffer path codes as one block (up to kLargestOneBlockInput) is one part, searched by the
// plain rule; any other is searched by the streaming rule in parts of kBlockSymbols symbols,
// which make blocks of at most kBlockBytes bytes.
class BlockCoder {
public:
    BlockCoder(int level, bool one_block, std::size_t size, FlateEncoder::Tables& tables,
               FlateEncoder::MatchList& matches)
        : row_(RowOfLevel(level)), rule_(one_block ? MatchRule::kLookOnce : MatchRule::kGiveWay),
          symbol_limit_(one_block ? kNoLimit : FlateStream::kBlockSymbols),
          byte_limit_(one_block ? kNoLimit : FlateStream::kBlockBytes),
          long_chains_(UsesLongChains(row_, size)), tables_(tables), matches_(matches) {
        matches_.Clear();
        ResetChains(tables_, size, long_chains_);
    }

    // Searches data's positions up to stop, writing each block that fills; with adler, sums the
    // input as the search passes it, a stretch at a time while it is still in the nearer caches.
    template <typename Out>
    void Code(std::span<const std::uint8_t> data, std::uint32_t stop, Out& out) {
        constexpr std::uint32_t kStretch = 64 * 1024;
        while (state_.pos < stop) {
            std::uint32_t to = std::min(stop, state_.pos + std::min(kStretch, stop - state_.pos));
            if (byte_limit_ != kNoLimit) to = std::min(to, block_start_ + byte_limit_);
            SearchUpTo(data, row_, rule_, long_chains_, tables_, matches_, state_, to,
                       symbol_limit_);
            Sum(data);
            const bool full = byte_limit_ != kNoLimit && state_.pos >= block_start_ + byte_limit_;
            if (state_.symbols >= symbol_limit_ || full) EndPart(data, full, false, out);
        }
    }

    // Codes the rest of data as the last block.
    template <typename Out> void Finish(std::span<const std::uint8_t> data, Out& out) {
        Code(data, data.size() >= 4 ? static_cast<std::uint32_t>(data.size()) - 3 : 0, out);
        TakeLastBytes(data, state_);
        Sum(data);
        EndPart(data, false, true, out);
    }

    // The bytes before data[from] are no longer needed: the window reaches no further back and
    // the open block starts later. Returns how many of them the coder gives up (a multiple of
    // the window, 0 until they are many), after which data loses that many bytes at its front.
    std::uint32_t Slide() {
        if (state_.pos < kWindow) return 0;
        const std::uint32_t shift =
            std::min(block_start_, state_.pos - kWindow) / kWindow * kWindow;
        if (shift < kSlideFrom) return 0;
        state_.pos -= shift;
        block_start_ -= shift;
        part_start_ -= shift;
        summed_ -= shift;
        SlideTables(tables_, shift);
        return shift;
    }

    std::uint32_t Position() const { return state_.pos; }
    void SumInput() { with_adler_ = true; }
    std::uint32_t Adler() const { return adler_; }

private:
    void Sum(std::span<const std::uint8_t> data) {
        if (!with_adler_) return;
        adler_ = Adler32(data.subspan(summed_, state_.pos - summed_), adler_);
        summed_ = state_.pos;
    }

    // The part just searched joins the open block when one block of both is estimated no larger
    // than the two apart; otherwise the open block is written and the part opens the next. So a
    // block's code tables follow the input as long as that pays for itself: a photograph, whose
    // samples change as its rows go by, gets blocks of a few parts, and text of one kind long
    // ones. The block is written when it is full or the input ends.
    template <typename Out>
    void EndPart(std::span<const std::uint8_t> data, bool full, bool last, Out& out) {
        const std::uint32_t part_pending = state_.pending_literals;
        matches_.AddLiterals(part_pending);
        state_.pending_literals = 0;
        const std::uint32_t end = state_.pos;
        if (open_empty_) {
            open_freq_ = state_.freq;
            open_cost_ = -1;
            open_empty_ = false;
        } else {
            Frequencies both = open_freq_;
            for (std::size_t s = 0; s < both.literal.size(); ++s)
                both.literal[s] += state_.freq.literal[s];
            for (std::size_t d = 0; d < both.distance.size(); ++d)
                both.distance[d] += state_.freq.distance[d];
            if (open_cost_ < 0) open_cost_ = EstimateBlockBytes(open_freq_);
            const std::int64_t both_cost = EstimateBlockBytes(both);
            const std::int64_t part_cost = EstimateBlockBytes(state_.freq);
            if (both_cost <= open_cost_ + part_cost) {
                open_freq_ = both;
                open_cost_ = both_cost;
            } else {
                WriteOpen(data, part_start_, false, out);
                open_freq_ = state_.freq;
                open_cost_ = part_cost;
                open_empty_ = false;
            }
        }
        open_records_ = matches_.Size();
        open_pending_ = part_pending;
        part_start_ = end;
        state_.freq = {};
        state_.symbols = 0;
        if (full || last) WriteOpen(data, end, last, out);
    }

    // Writes the open block, which ends at `end`.
    template <typename Out>
    void WriteOpen(std::span<const std::uint8_t> data, std::uint32_t end, bool last, Out& out) {
        AppendBlock(data.subspan(block_start_, end - block_start_), open_freq_, open_pending_,
                    matches_, open_records_, last, carried_, out);
        block_start_ = end;
        open_empty_ = true;
    }

    const ConfigRow& row_;
    MatchRule rule_;
    std::uint32_t symbol_limit_;
    std::uint32_t byte_limit_;
    bool long_chains_;
    FlateEncoder::Tables& tables_;
    FlateEncoder::MatchList& matches_;
    SearchState state_;
    std::uint32_t block_start_ = 0; // where the open block starts
    std::uint32_t part_start_ = 0;  // where the part being searched starts
    // The open block: the parts searched since block_start_ that are not written yet.
    bool open_empty_ = true;
    Frequencies open_freq_;
    std::int64_t open_cost_ = -1;    // its estimated size, -1 until asked for
    std::size_t open_records_ = 0;   // its records at the front of the match list
    std::uint32_t open_pending_ = 0; // the literals after its last match
    CarriedBits carried_;
    bool with_adler_ = false;
    std::uint32_t adler_ = 1;
    std::uint32_t summed_ = 0;
};

} // namespace

template <typename Out>
std::uint32_t FlateEncoder::AppendBlocks(std::span<const std::uint8_t> data, int level, Out& out) {
    if (data.size() >= 0xFFFFFFF0u) throw std::length_error("deflate input too large");
    BlockCoder coder(level, data.size() <= kLargestOneBlockInput, data.size(), tables_, matches_);
    coder.SumInput();
    coder.Finish(data, out);
    matches_.Clear();
    return coder.Adler();
}

template <typename Out>
void FlateEncoder::EncodeWhole(std::span<const std::uint8_t> data, int level, Out& out) {
    out.clear();
    AppendHeader(out);
    AppendTrailer(AppendBlocks(data, level, out), out);
}

void FlateEncoder::Encode(std::span<const std::uint8_t> data, int level,
                          std::vector<std::uint8_t>& out) {
    EncodeWhole(data, level, out);
}

void FlateEncoder::Encode(std::span<const std::uint8_t> data, int level, std::string& out) {
    EncodeWhole(data, level, out);
}

std::uint32_t FlateEncoder::EncodeRaw(std::span<const std::uint8_t> data, int level,
                                      std::vector<std::uint8_t>& out) {
    return AppendBlocks(data, level, out);
}

struct FlateStream::State {
    explicit State(int level) : coder(level, false, std::size_t{1} << 31, tables, matches) {}

    // Codes what the bytes so far decide (a match found before the last kLookahead bytes may run
    // into them), then drops those that neither the window nor the open block needs any more,
    // once they are many: moving the rest down after every small part would cost more than it
    // frees.
    void Code(std::vector<std::uint8_t>& out) {
        const auto n = static_cast<std::uint32_t>(buffer.size());
        coder.Code(buffer, n > kLookahead ? n - kLookahead : 0, out);
        const std::uint32_t shift = coder.Slide();
        buffer.erase(buffer.begin(), buffer.begin() + shift);
    }

    FlateEncoder::Tables tables;
    FlateEncoder::MatchList matches;
    BlockCoder coder;
    // The window before the open block, the open block's bytes, and the input not yet searched.
    std::vector<std::uint8_t> buffer;
};

FlateStream::FlateStream(int level) : state_(std::make_unique<State>(level)) {}

FlateStream::~FlateStream() = default;

void FlateStream::Write(std::vector<std::uint8_t>&& data, std::vector<std::uint8_t>& out) {
    if (!state_->buffer.empty()) {
        Write(std::span<const std::uint8_t>(data), out);
        return;
    }
    state_->buffer.swap(data);
    state_->Code(out);
}

void FlateStream::Write(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out) {
    state_->buffer.insert(state_->buffer.end(), data.begin(), data.end());
    state_->Code(out);
}

void FlateStream::Finish(std::vector<std::uint8_t>& out) {
    state_->coder.Finish(state_->buffer, out);
    state_->buffer.clear();
}

void AppendZlibHeader(std::vector<std::uint8_t>& out) {
    AppendHeader(out);
}

void AppendZlibTrailer(std::uint32_t adler, std::vector<std::uint8_t>& out) {
    AppendTrailer(adler, out);
}

} // namespace pagora::detail
