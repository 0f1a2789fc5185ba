#include "pdf/import/inflate.h"

#include "pdf/writer/deflate_tables.h"
#include "pdf/writer/errors.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

namespace pagora::detail {

namespace {

constexpr std::string_view kOperation = "Inflate";
constexpr int kMaxBits = 15;

struct Code {
    std::uint16_t extra;
    std::uint32_t base;
};

// Length symbols 257 to 287; 286 and 287 are matches of length 0.
constexpr std::array<Code, 31> kLengthCodes = [] {
    std::array<Code, 31> codes{};
    for (std::size_t i = 0; i < kLengthBase.size(); ++i)
        codes[i] = {kLengthExtra[i], kLengthBase[i]};
    return codes;
}();

// Distance symbols 0 to 31; 30 and 31 are those of the 64 KiB variant.
constexpr std::array<Code, 32> kDistanceCodes = [] {
    std::array<Code, 32> codes{};
    for (std::size_t i = 0; i < kDistanceBase.size(); ++i)
        codes[i] = {kDistanceExtra[i], kDistanceBase[i]};
    codes[30] = {14, 32769};
    codes[31] = {14, 49153};
    return codes;
}();

// The farthest a match reaches back (distance code 31 with all extra bits set).
constexpr std::size_t kWindow = 65536;
// The longest match (length code 285 of the 64 KiB variant).
constexpr std::size_t kLongestMatch = 3 + 65535;
// Matches are copied up to sixteen bytes at a time, so a copy may write this far past its end;
// the output buffer always has this much room beyond its usable part.
constexpr std::size_t kSlack = 16;
// How much the streaming form decodes between two hand-overs to its sink.
constexpr std::size_t kStreamChunk = 256 * 1024;

struct Failure {
    int number;
};

[[noreturn]] void Fail() {
    throw Failure{kErrSubscript};
}

// ---- Decoding tables ----------------------------------------------------------------------------
//
// A prefix code is decoded by looking up the next kTableBits bits of the input (first bit in the
// lowest position) in a main table; codes longer than that continue in a subtable. An entry packs
// the number of bits it consumes (bits 0-4), its kind (5-7), the number of extra bits that follow
// a length or distance (8-15) and its value (16-31): a literal, a length or distance base, or
// where a subtable starts. A literal of the literal/length code also has its top bit set, and a
// subtable is the only kind with bit 7, so that the decoding loop tells both by one bit test.

enum Kind : std::uint32_t { kLiteral = 0, kMatch = 1, kEndOfBlock = 2, kBad = 3, kSubtable = 4 };

constexpr std::uint32_t kLiteralFlag = 1u << 31;
constexpr std::uint32_t kSubtableBit = kSubtable << 5;

constexpr std::uint32_t MakeEntry(std::uint32_t bits, Kind kind, std::uint32_t extra,
                                  std::uint32_t value) {
    return bits | static_cast<std::uint32_t>(kind) << 5 | extra << 8 | value << 16;
}
constexpr std::uint32_t EntryBits(std::uint32_t e) {
    return e & 31;
}
constexpr std::uint32_t EntryKind(std::uint32_t e) {
    return (e >> 5) & 7;
}
constexpr std::uint32_t EntryExtra(std::uint32_t e) {
    return (e >> 8) & 0xFF;
}
constexpr std::uint32_t EntryValue(std::uint32_t e) {
    return e >> 16;
}

constexpr std::uint32_t kBadEntry = MakeEntry(0, kBad, 0, 0);

constexpr int kLiteralTableBits = 11;
constexpr int kDistanceTableBits = 8;
constexpr int kCodeLengthTableBits = 7; // code-length codes are at most 7 bits long

// Room for the main table and one subtable per symbol whose code is longer than the main table
// reaches, each as large as the longest code needs.
constexpr std::size_t kLiteralTableSize =
    (1u << kLiteralTableBits) + 288 * (1u << (kMaxBits - kLiteralTableBits));
constexpr std::size_t kDistanceTableSize =
    (1u << kDistanceTableBits) + 32 * (1u << (kMaxBits - kDistanceTableBits));

enum class Alphabet { kLiterals, kDistances, kCodeLengths };

std::uint32_t EntryFor(Alphabet alphabet, int symbol, std::uint32_t bits, bool deflate64) {
    const auto s = static_cast<std::uint32_t>(symbol);
    switch (alphabet) {
    case Alphabet::kLiterals:
        if (s < 256) return MakeEntry(bits, kLiteral, 0, s) | kLiteralFlag;
        if (s == 256) return MakeEntry(bits, kEndOfBlock, 0, 0);
        if (deflate64 && s == 285) return MakeEntry(bits, kMatch, 16, 3);
        return MakeEntry(bits, kMatch, kLengthCodes[s - 257].extra, kLengthCodes[s - 257].base);
    case Alphabet::kDistances: {
        const Code& code = kDistanceCodes[s];
        // The base of code 31 (49153) still fits the 16-bit value field.
        return MakeEntry(bits, kMatch, code.extra, code.base);
    }
    case Alphabet::kCodeLengths:
        break;
    }
    return MakeEntry(bits, kLiteral, 0, s);
}

struct CodeShape {
    int left = 0; // negative: over-subscribed; 0: complete; positive: incomplete
    int codes = 0;
    int max_length = 0;
    int main_bits = 0; // the bits the main table is looked up by
};

// A table built for a code, and the bits of the input its main table is looked up by.
struct DecodeTable {
    const std::uint32_t* entries = nullptr;
    std::uint32_t main_mask = 0;
};

// Each byte with its bits in the opposite order.
constexpr std::array<std::uint8_t, 256> kReversedBytes = [] {
    std::array<std::uint8_t, 256> table{};
    for (std::uint32_t b = 0; b < 256; ++b) {
        std::uint32_t r = 0;
        for (int i = 0; i < 8; ++i)
            r |= ((b >> i) & 1u) << (7 - i);
        table[b] = static_cast<std::uint8_t>(r);
    }
    return table;
}();

// The length low bits of code in the opposite order (length at most 16).
std::uint32_t Reversed(std::uint32_t code, int length) {
    const std::uint32_t r = static_cast<std::uint32_t>(kReversedBytes[code & 0xFF]) << 8 |
                            kReversedBytes[(code >> 8) & 0xFF];
    return r >> (16 - length);
}

// Fills the table of the canonical code of lengths[0..n) unless its lengths over-subscribe the
// code space. Bit sequences that no code matches decode to kBad entries. The main table is looked
// up by at most table_bits bits, and by no more than the longest code needs: the few codes of a
// small stream fill a small table, which costs less to build than the stream costs to decode.
CodeShape BuildTable(std::uint32_t* table, int table_bits, const std::uint8_t* lengths, int n,
                     Alphabet alphabet, bool deflate64) {
    CodeShape shape;
    // Counted in four lanes, so that runs of one length (most of a code's lengths are 0) do not
    // wait each on the count the one before stored.
    std::array<std::array<std::uint32_t, kMaxBits + 1>, 4> lanes{};
    int at = 0;
    for (; at + 4 <= n; at += 4) {
        for (std::size_t lane = 0; lane < 4; ++lane)
            ++lanes[lane][lengths[static_cast<std::size_t>(at) + lane]];
    }
    for (; at < n; ++at)
        ++lanes[0][lengths[at]];
    std::array<std::uint16_t, kMaxBits + 1> count{};
    for (std::size_t len = 0; len <= kMaxBits; ++len) {
        count[len] = static_cast<std::uint16_t>(lanes[0][len] + lanes[1][len] + lanes[2][len] +
                                                lanes[3][len]);
        if (count[len] != 0) shape.max_length = static_cast<int>(len);
    }
    shape.codes = n - count[0];
    count[0] = 0;
    int left = 1;
    for (int len = 1; len <= kMaxBits; ++len) {
        left = 2 * left - count[static_cast<std::size_t>(len)];
        if (left < 0) {
            shape.left = left;
            return shape;
        }
    }
    shape.left = left;
    table_bits = std::min(table_bits, std::max(shape.max_length, 1));
    shape.main_bits = table_bits;

    const std::size_t main_size = std::size_t{1} << table_bits;
    std::array<std::uint32_t, kMaxBits + 2> next{};
    std::array<std::uint16_t, kMaxBits + 2> first{}; // where each length's symbols begin in order
    std::uint32_t code = 0;
    for (int len = 1; len <= kMaxBits; ++len) {
        const auto l = static_cast<std::size_t>(len);
        code = (code + count[l - 1]) << 1;
        next[l] = code;
        first[l + 1] = static_cast<std::uint16_t>(first[l] + count[l]);
    }
    // The symbols in the order of their codes: by length, then by symbol.
    std::array<std::uint16_t, 288> ordered;
    std::array<std::uint16_t, kMaxBits + 2> placed = first;
    for (int symbol = 0; symbol < n; ++symbol) {
        const std::size_t len = lengths[symbol];
        if (len != 0) ordered[placed[len]++] = static_cast<std::uint16_t>(symbol);
    }
    // The main table grows from two entries, doubled by a copy of itself before each longer
    // length's codes go in: a code of length len repeats every 2^len entries, so the copy writes
    // its repeats, and the entries no code reaches (an incomplete code) stay bad. Every entry is
    // then written by a copy of memory rather than one by one.
    table[0] = kBadEntry;
    table[1] = kBadEntry;
    std::size_t size = 2;
    std::size_t k = 0; // into ordered
    for (int len = 1; len <= table_bits; ++len) {
        if (len > 1) {
            std::memcpy(table + size, table, size * sizeof *table);
            size *= 2;
        }
        for (const std::size_t end = first[static_cast<std::size_t>(len) + 1]; k < end; ++k) {
            const int symbol = ordered[k];
            const std::uint32_t reversed = Reversed(next[static_cast<std::size_t>(len)]++, len);
            table[reversed] =
                EntryFor(alphabet, symbol, static_cast<std::uint32_t>(len), deflate64);
        }
    }
    // Longer codes continue in subtables, one for each entry of the main table they begin with.
    const int sub_bits = std::max(shape.max_length - table_bits, 0);
    const std::size_t sub_size = std::size_t{1} << sub_bits;
    std::size_t next_sub = main_size;
    for (const std::size_t end = first[kMaxBits + 1]; k < end; ++k) {
        const int symbol = ordered[k];
        const int len = lengths[symbol];
        const std::uint32_t reversed = Reversed(next[static_cast<std::size_t>(len)]++, len);
        const std::size_t prefix = reversed & (main_size - 1);
        if (EntryKind(table[prefix]) != kSubtable) {
            std::fill(table + next_sub, table + next_sub + sub_size, kBadEntry);
            table[prefix] = MakeEntry(static_cast<std::uint32_t>(table_bits), kSubtable,
                                      static_cast<std::uint32_t>(sub_bits),
                                      static_cast<std::uint32_t>(next_sub));
            next_sub += sub_size;
        }
        const std::size_t start = EntryValue(table[prefix]);
        const int rest = len - table_bits;
        const std::uint32_t entry =
            EntryFor(alphabet, symbol, static_cast<std::uint32_t>(rest), deflate64);
        for (std::size_t i = reversed >> table_bits; i < sub_size; i += std::size_t{1} << rest)
            table[start + i] = entry;
    }
    return shape;
}

// Accepts a complete code, or the incomplete one made of a single code of length 1; an empty
// code only where allowed. Everything else cannot be decoded unambiguously.
void RequireUsable(const CodeShape& shape, bool empty_allowed) {
    if (shape.left < 0) Fail();
    if (shape.codes == 0) {
        if (!empty_allowed) Fail();
        return;
    }
    if (shape.left > 0 && !(shape.codes == 1 && shape.max_length == 1)) Fail();
}

std::uint64_t Load64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}

// The table of a code that has been found usable (see RequireUsable).
DecodeTable Built(std::uint32_t* table, int table_bits, const std::uint8_t* lengths, int n,
                  Alphabet alphabet, bool deflate64, bool empty_allowed = false) {
    const CodeShape shape = BuildTable(table, table_bits, lengths, n, alphabet, deflate64);
    RequireUsable(shape, empty_allowed);
    return {table, (1u << shape.main_bits) - 1};
}

// The tables of the fixed codes, the same for every block that uses them: built once for each
// meaning of length code 285, when a block first needs them.
struct FixedTables {
    std::array<std::uint32_t, kLiteralTableSize> literal_entries;
    std::array<std::uint32_t, kDistanceTableSize> distance_entries;
    DecodeTable literals;
    DecodeTable distances;

    explicit FixedTables(bool deflate64) {
        std::array<std::uint8_t, 288> lengths{};
        std::fill(lengths.begin(), lengths.begin() + 144, std::uint8_t{8});
        std::fill(lengths.begin() + 144, lengths.begin() + 256, std::uint8_t{9});
        std::fill(lengths.begin() + 256, lengths.begin() + 280, std::uint8_t{7});
        std::fill(lengths.begin() + 280, lengths.end(), std::uint8_t{8});
        literals = Built(literal_entries.data(), kLiteralTableBits, lengths.data(), 288,
                         Alphabet::kLiterals, deflate64);
        std::array<std::uint8_t, 32> distance_lengths{};
        distance_lengths.fill(5);
        distances = Built(distance_entries.data(), kDistanceTableBits, distance_lengths.data(), 32,
                          Alphabet::kDistances, deflate64);
    }

    static const FixedTables& Of(bool deflate64) {
        if (deflate64) {
            static const FixedTables wide(true);
            return wide;
        }
        static const FixedTables plain(false);
        return plain;
    }
};

// ---- The decoder --------------------------------------------------------------------------------

// What the decoder keeps of its output: all of it, the window (the rest goes to a sink), or
// nothing but its size.
enum class Keep { kAll, kTail, kSize };

class Decoder {
public:
    Decoder(std::span<const std::uint8_t> input, const InflateOptions& options, Keep keep,
            const InflateSink* sink = nullptr)
        : in_(input.data()), in_end_(input.data() + input.size()), cap_(options.output_cap),
          deflate64_(options.deflate64), keep_(keep), sink_(sink) {
        const std::size_t logical = keep_ != Keep::kAll ? kWindow + kLongestMatch + kStreamChunk
                                                        : std::min(options.initial_size, cap_) + 1;
        room_ = logical + kSlack;
        if (keep_ == Keep::kAll) {
            buffer_.resize(room_);
            base_ = buffer_.data();
        } else {
            // Never read before it is written (no match reaches before the first byte): a window
            // taken for each small stream is not cleared first.
            window_.reset(new std::uint8_t[room_]);
            base_ = window_.get();
        }
        out_ = base_;
        SetLimit(logical);
    }

    // The streaming form: the input comes from source, piece bytes at a time.
    Decoder(const InflateSource& source, std::size_t piece, const InflateOptions& options,
            const InflateSink& sink)
        : Decoder({}, options, Keep::kTail, &sink) {
        source_ = &source;
        input_room_ = kGiveBack + std::max(piece, kLeastPiece);
        input_.reset(new std::uint8_t[input_room_]);
        in_ = in_end_ = input_.get() + kGiveBack;
        Fetch();
    }

    int Run() {
        int status = kInflateOk;
        bool final = false;
        while (!final) {
            final = Bits(1) == 1;
            switch (Bits(2)) {
            case 0:
                StoredBlock(status);
                break;
            case 1:
                FixedBlock();
                break;
            case 2:
                DynamicBlock();
                break;
            default:
                status = kInflateReservedBlock;
                break;
            }
        }
        RequireRealBits();
        return status;
    }

    // The whole output; the streaming form hands its last bytes to the sink instead, and the
    // counting form keeps none.
    std::vector<std::uint8_t> Finish() {
        const auto size = static_cast<std::size_t>(out_ - base_);
        if (keep_ == Keep::kTail) {
            if (size > 0) (*sink_)(std::span<const std::uint8_t>(base_, size));
            return {};
        }
        if (keep_ == Keep::kSize) return {};
        buffer_.resize(size);
        return std::move(buffer_);
    }

    // How many bytes the decoding produced so far.
    std::size_t Produced() const { return flushed_ + static_cast<std::size_t>(out_ - base_); }

private:
    // Past the end of the input the bit buffer is filled with zero bytes, so that the decoding
    // loop needs no test for the end; taking any of those bits means the data was cut short.
    void RequireRealBits() const {
        if (overread_ * 8 > bitsleft_) Fail();
    }

    void Refill() {
        if (in_end_ - in_ >= 8) {
            bitbuf_ |= Load64(in_) << bitsleft_;
            in_ += (63 - bitsleft_) >> 3;
            bitsleft_ |= 56;
            return;
        }
        const BitState state = RefillSlowly({in_, bitbuf_, bitsleft_});
        in_ = state.in;
        bitbuf_ = state.bitbuf;
        bitsleft_ = state.bitsleft;
    }

    // The bit reader's state goes in and out by value: were the decoding loop's locals passed
    // by reference, the compiler would keep them in memory instead of registers all along.
    struct BitState {
        const std::uint8_t* in;
        std::uint64_t bitbuf;
        unsigned bitsleft;
    };

    [[gnu::noinline]] BitState RefillSlowly(BitState state) {
        if (overread_ * 8 > state.bitsleft) Fail();
        if (source_ != nullptr) {
            in_ = state.in;
            while (in_end_ - in_ < 8 && Fetch()) {
            }
            state.in = in_;
            if (in_end_ - state.in >= 8) {
                state.bitbuf |= Load64(state.in) << state.bitsleft;
                state.in += (63 - state.bitsleft) >> 3;
                state.bitsleft |= 56;
                return state;
            }
        }
        while (state.bitsleft <= 56) {
            if (state.in < in_end_) {
                state.bitbuf |= static_cast<std::uint64_t>(*state.in++) << state.bitsleft;
            } else {
                ++overread_;
            }
            state.bitsleft += 8;
        }
        return state;
    }

    // The next count bits (0 to 32).
    std::uint32_t Bits(unsigned count) {
        if (bitsleft_ < count) Refill();
        const auto value = static_cast<std::uint32_t>(bitbuf_ & ((std::uint64_t{1} << count) - 1));
        bitbuf_ >>= count;
        bitsleft_ -= count;
        return value;
    }

    std::uint32_t DecodeSymbol(const std::uint32_t* table, int table_bits) {
        if (bitsleft_ < kMaxBits) Refill();
        std::uint32_t e = table[bitbuf_ & ((1u << table_bits) - 1)];
        if (EntryKind(e) == kSubtable) {
            bitbuf_ >>= table_bits;
            bitsleft_ -= static_cast<unsigned>(table_bits);
            e = table[EntryValue(e) + (bitbuf_ & ((1u << EntryExtra(e)) - 1))];
        }
        if (EntryKind(e) == kBad) Fail(); // a bit sequence that no code matches
        bitbuf_ >>= EntryBits(e);
        bitsleft_ -= EntryBits(e);
        return e;
    }

    void SetLimit(std::size_t logical) {
        const std::size_t room_under_cap = cap_ - flushed_;
        limit_ = base_ + std::min(logical, room_under_cap);
    }

    // Makes room for need more bytes at out_: grows the buffer, or hands the bytes the window no
    // longer needs to the sink. Raises error 7 when the output would pass the cap.
    void MakeRoom(std::size_t need) {
        RequireRealBits(); // cut data is reported as such, whatever it would have produced
        std::uint8_t* start = base_;
        const auto held = static_cast<std::size_t>(out_ - start);
        if (need > cap_ - flushed_ - held) throw Failure{kErrOutOfMemory};
        if (keep_ != Keep::kAll) {
            if (held > kWindow) {
                const std::size_t done = held - kWindow;
                // Counted output was never written: there is nothing to hand on or keep.
                if (keep_ == Keep::kTail) {
                    (*sink_)(std::span<const std::uint8_t>(start, done));
                    std::memmove(start, start + done, kWindow);
                }
                flushed_ += done;
                out_ = start + kWindow;
            }
            SetLimit(room_ - kSlack);
            return;
        }
        const std::size_t logical = std::min(std::max(2 * (room_ - kSlack), held + need), cap_);
        room_ = logical + kSlack;
        buffer_.resize(room_);
        base_ = buffer_.data();
        out_ = base_ + held;
        SetLimit(logical);
    }

    // The streaming form's input: moves the bytes not yet decoded, and the few before them that a
    // stored block may give back, to the front of the buffer and reads more after them. False
    // when the source has ended (or there is none).
    bool Fetch() {
        if (source_ == nullptr || source_ended_) return false;
        std::uint8_t* const buffer = input_.get();
        const auto keep_before = std::min<std::size_t>(kGiveBack, in_ - buffer);
        const auto unread = static_cast<std::size_t>(in_end_ - in_);
        std::memmove(buffer + kGiveBack - keep_before, in_ - keep_before, keep_before + unread);
        std::uint8_t* const end = buffer + kGiveBack + unread;
        in_ = buffer + kGiveBack;
        in_end_ = end;
        const std::size_t got =
            (*source_)(std::span<std::uint8_t>(end, input_room_ - kGiveBack - unread));
        if (got == 0) {
            source_ended_ = true;
            return false;
        }
        in_end_ = end + got;
        return true;
    }

    // Makes at least count bytes of input ready at in_, where the data holds them.
    bool HaveInput(std::size_t count) {
        while (static_cast<std::size_t>(in_end_ - in_) < count) {
            if (!Fetch()) return false;
        }
        return true;
    }

    void StoredBlock(int& status) {
        // Drop the bits up to the next byte and give the whole bytes held back to the input.
        const unsigned drop = bitsleft_ & 7;
        bitbuf_ >>= drop;
        bitsleft_ -= drop;
        RequireRealBits();
        in_ -= bitsleft_ / 8 - overread_;
        bitbuf_ = 0;
        bitsleft_ = 0;
        overread_ = 0;
        if (!HaveInput(4)) Fail();
        const std::uint32_t len = in_[0] | static_cast<std::uint32_t>(in_[1]) << 8;
        const std::uint32_t nlen = in_[2] | static_cast<std::uint32_t>(in_[3]) << 8;
        in_ += 4;
        if (len != (~nlen & 0xFFFFu)) status = kInflateBadStoredLength;
        if (len > static_cast<std::size_t>(limit_ - out_)) MakeRoom(len);
        // The streaming form may hold only part of the block's bytes yet.
        for (std::size_t left = len;;) {
            const std::size_t n = std::min(left, static_cast<std::size_t>(in_end_ - in_));
            if (keep_ != Keep::kSize) std::memcpy(out_, in_, n);
            out_ += n;
            in_ += n;
            left -= n;
            if (left == 0) break;
            if (!Fetch()) Fail();
        }
    }

    void FixedBlock() {
        const FixedTables& fixed = FixedTables::Of(deflate64_);
        RunCodedBlock(fixed.literals, fixed.distances);
    }

    void DynamicBlock() {
        const int hlit = static_cast<int>(Bits(5)) + 257;
        const int hdist = static_cast<int>(Bits(5)) + 1;
        const int hclen = static_cast<int>(Bits(4)) + 4;

        std::array<std::uint8_t, 19> code_length_lengths{};
        for (int i = 0; i < hclen; ++i) {
            code_length_lengths[static_cast<std::size_t>(
                kCodeLengthOrder[static_cast<std::size_t>(i)])] =
                static_cast<std::uint8_t>(Bits(3));
        }
        std::array<std::uint32_t, 1u << kCodeLengthTableBits> code_lengths{};
        const CodeShape shape =
            BuildTable(code_lengths.data(), kCodeLengthTableBits, code_length_lengths.data(), 19,
                       Alphabet::kCodeLengths, false);
        // The code-length code must be complete: an incomplete one is never written by a sound
        // encoder, and decoding with it could take any later bits for lengths.
        if (shape.left != 0 || shape.codes == 0) Fail();

        std::array<std::uint8_t, 288 + 32> lengths{};
        const int total = hlit + hdist;
        int index = 0;
        while (index < total) {
            const auto symbol =
                static_cast<int>(EntryValue(DecodeSymbol(code_lengths.data(), shape.main_bits)));
            if (symbol < 16) {
                lengths[static_cast<std::size_t>(index++)] = static_cast<std::uint8_t>(symbol);
                continue;
            }
            std::uint8_t value = 0;
            int repeat = 0;
            if (symbol == 16) {
                if (index == 0) Fail(); // nothing to repeat
                value = lengths[static_cast<std::size_t>(index - 1)];
                repeat = 3 + static_cast<int>(Bits(2));
            } else if (symbol == 17) {
                repeat = 3 + static_cast<int>(Bits(3));
            } else {
                repeat = 11 + static_cast<int>(Bits(7));
            }
            if (index + repeat > total) Fail(); // a repeat past the lengths the block declared
            while (repeat-- > 0)
                lengths[static_cast<std::size_t>(index++)] = value;
        }
        // Without an end-of-block code the block could never end.
        if (lengths[256] == 0) Fail();

        const DecodeTable literals = Built(literals_.data(), kLiteralTableBits, lengths.data(),
                                           hlit, Alphabet::kLiterals, deflate64_);
        const DecodeTable distances =
            Built(distances_.data(), kDistanceTableBits, lengths.data() + hlit, hdist,
                  Alphabet::kDistances, deflate64_, true);
        RunCodedBlock(literals, distances);
    }

    // The decoding loop's state. It lives in a local of CodedBlock and its steps take it by
    // reference and are inlined, so that the compiler can keep it in registers although every
    // output byte is written through a byte pointer that may alias anything.
    struct LoopState {
        const std::uint32_t* literals;
        const std::uint32_t* distances;
        std::uint32_t literal_mask;
        std::uint32_t distance_mask;
        const std::uint8_t* in;
        const std::uint8_t* in_end;
        std::uint64_t bitbuf;
        unsigned bitsleft;
        std::uint8_t* out;
        std::uint8_t* limit;
        std::uint8_t* start;
    };

    void RunCodedBlock(const DecodeTable& literals, const DecodeTable& distances) {
        if (keep_ == Keep::kSize) {
            CodedBlock<false>(literals, distances);
        } else {
            CodedBlock<true>(literals, distances);
        }
    }

    // The hot loop: literals and matches up to the end of the block, written when kWrite, else
    // only counted (the output pointer moves as if they were).
    template <bool kWrite>
    void CodedBlock(const DecodeTable& literals, const DecodeTable& distances) {
        LoopState s{.literals = literals.entries,
                    .distances = distances.entries,
                    .literal_mask = literals.main_mask,
                    .distance_mask = distances.main_mask,
                    .in = in_,
                    .in_end = in_end_,
                    .bitbuf = bitbuf_,
                    .bitsleft = bitsleft_,
                    .out = out_,
                    .limit = limit_,
                    .start = base_};
        for (;;) {
            TopUp(s);
            std::uint32_t e = DecodeEntry(s, s.literals, s.literal_mask);
            if (TakeLiterals<kWrite>(s, e)) continue;
            if (EntryKind(e) != kMatch) [[unlikely]] {
                if (EntryKind(e) == kEndOfBlock) break;
                Fail(); // a bit sequence that no code matches
            }
            TakeMatch<kWrite>(s, e);
        }
        in_ = s.in;
        bitbuf_ = s.bitbuf;
        bitsleft_ = s.bitsleft;
        out_ = s.out;
    }

    // Tops the bit buffer up to at least 56 bits.
    void TopUp(LoopState& s) {
        if (s.in_end - s.in >= 8) {
            s.bitbuf |= Load64(s.in) << s.bitsleft;
            s.in += (63 - s.bitsleft) >> 3;
            s.bitsleft |= 56;
        } else {
            const BitState state = RefillSlowly({s.in, s.bitbuf, s.bitsleft});
            s.in = state.in;
            s.in_end = in_end_; // the streaming form may have read more
            s.bitbuf = state.bitbuf;
            s.bitsleft = state.bitsleft;
        }
    }

    static void Consume(LoopState& s, unsigned n) {
        s.bitbuf >>= n;
        s.bitsleft -= n;
    }

    // A subtable's entry in the main table consumes the main table's bits.
    static std::uint32_t DecodeEntry(LoopState& s, const std::uint32_t* table,
                                     std::uint32_t main_mask) {
        std::uint32_t e = table[s.bitbuf & main_mask];
        if ((e & kSubtableBit) != 0) [[unlikely]] {
            Consume(s, EntryBits(e));
            e = table[EntryValue(e) + (s.bitbuf & ((1u << EntryExtra(e)) - 1))];
        }
        Consume(s, EntryBits(e));
        return e;
    }

    static std::uint32_t ExtraBits(LoopState& s, std::uint32_t n) {
        const auto value = static_cast<std::uint32_t>(s.bitbuf & ((std::uint64_t{1} << n) - 1));
        Consume(s, n);
        return value;
    }

    // Growing the output hands the state over by value: a call that is not inlined, taking the
    // state by reference, would keep it in memory all along.
    void MakeLoopRoom(LoopState& s, std::size_t need) {
        s.out = Grow(need, s.in, s.bitbuf, s.bitsleft, s.out);
        s.limit = limit_;
        s.start = base_;
    }

    template <bool kWrite> void PutLiteral(LoopState& s, std::uint32_t e) {
        if (s.out >= s.limit) [[unlikely]]
            MakeLoopRoom(s, 1);
        if constexpr (kWrite) *s.out = static_cast<std::uint8_t>(EntryValue(e));
        ++s.out;
    }

    // Writes e and the next two entries while they are literals: a literal takes at most 15 of
    // the 56 bits, so three need no refill between them. Returns true when all three were;
    // otherwise e is the entry that is not, with the bit buffer topped up after a literal.
    template <bool kWrite> bool TakeLiterals(LoopState& s, std::uint32_t& e) {
        if ((e & kLiteralFlag) != 0) [[likely]] {
            PutLiteral<kWrite>(s, e);
            e = DecodeEntry(s, s.literals, s.literal_mask);
            if ((e & kLiteralFlag) != 0) {
                PutLiteral<kWrite>(s, e);
                e = DecodeEntry(s, s.literals, s.literal_mask);
                if ((e & kLiteralFlag) != 0) {
                    PutLiteral<kWrite>(s, e);
                    return true;
                }
            }
            TopUp(s);
        }
        return false;
    }

    // The match whose length entry is e: its distance follows, then it is copied.
    template <bool kWrite> void TakeMatch(LoopState& s, std::uint32_t e) {
        const std::size_t length = EntryValue(e) + ExtraBits(s, EntryExtra(e));
        if (s.bitsleft < 2 * kMaxBits) TopUp(s); // after a 16-bit length of the 64 KiB variant
        e = DecodeEntry(s, s.distances, s.distance_mask);
        // No distance code at all, or a bit sequence that none matches.
        if (EntryKind(e) != kMatch) [[unlikely]]
            Fail();
        const std::size_t distance = EntryValue(e) + ExtraBits(s, EntryExtra(e));
        if (length == 0) return; // symbols 286 and 287 copy nothing
        if (distance > static_cast<std::size_t>(s.out - s.start)) Fail(); // before the first byte
        if (length > static_cast<std::size_t>(s.limit - s.out)) [[unlikely]]
            MakeLoopRoom(s, length);
        if constexpr (kWrite) CopyMatch(s.out, distance, length);
        s.out += length;
    }

    // Stores the decoding loop's state, makes room for need more bytes and returns where the
    // output goes on.
    [[gnu::noinline]] std::uint8_t* Grow(std::size_t need, const std::uint8_t* in,
                                         std::uint64_t bitbuf, unsigned bitsleft,
                                         std::uint8_t* out) {
        in_ = in;
        bitbuf_ = bitbuf;
        bitsleft_ = bitsleft;
        out_ = out;
        MakeRoom(need);
        return out_;
    }

    // Copies a match that may overlap the bytes it produces; writes up to kSlack bytes past its
    // end, which the buffer always has room for.
    static void CopyMatch(std::uint8_t* out, std::size_t distance, std::size_t length) {
        std::uint8_t* const end = out + length;
        const std::uint8_t* from = out - distance;
        if (distance >= 16) {
            do {
                std::memcpy(out, from, 16);
                out += 16;
                from += 16;
            } while (out < end);
            return;
        }
        if (distance >= 8) {
            do {
                std::memcpy(out, from, 8);
                out += 8;
                from += 8;
            } while (out < end);
            return;
        }
        if (distance == 1) {
            std::memset(out, *from, length);
            return;
        }
        // A short period: write bytes one by one until the pattern repeats at a distance of at
        // least eight, then copy eight bytes at a time from that far back.
        const std::size_t period = distance * ((8 + distance - 1) / distance);
        std::uint8_t* const wide = out + (period - distance);
        while (out < end && out < wide)
            *out++ = *from++;
        from = out - period;
        while (out < end) {
            std::memcpy(out, from, 8);
            out += 8;
            from += 8;
        }
    }

    // What the streaming form keeps before in_ when it reads more: the whole bytes the bit buffer
    // may hold, which a stored block gives back to the input.
    static constexpr std::size_t kGiveBack = 8;
    static constexpr std::size_t kLeastPiece = 64;

    const std::uint8_t* in_;
    const std::uint8_t* in_end_;
    const InflateSource* source_ = nullptr;
    std::unique_ptr<std::uint8_t[]> input_; // the streaming form's input
    std::size_t input_room_ = 0;
    bool source_ended_ = false;
    std::uint64_t bitbuf_ = 0;
    unsigned bitsleft_ = 0;
    unsigned overread_ = 0;

    std::vector<std::uint8_t> buffer_;       // the output kept whole
    std::unique_ptr<std::uint8_t[]> window_; // the streaming forms' window and chunk
    std::uint8_t* base_ = nullptr;           // the first byte of the one in use
    std::size_t room_ = 0;                   // its size, slack included
    std::uint8_t* out_ = nullptr;
    std::uint8_t* limit_ = nullptr;
    std::size_t flushed_ = 0; // bytes handed to the sink and dropped from the buffer
    std::size_t cap_;
    bool deflate64_;
    Keep keep_;
    const InflateSink* sink_;

    std::array<std::uint32_t, kLiteralTableSize> literals_;
    std::array<std::uint32_t, kDistanceTableSize> distances_;
};

template <typename Body> auto Guarded(Body body) {
    try {
        return body();
    } catch (const Failure& failure) {
        RaiseError(failure.number, kOperation);
    } catch (const std::bad_alloc&) {
        RaiseError(kErrOutOfMemory, kOperation);
    }
}

} // namespace

InflateResult InflateBytes(std::span<const std::uint8_t> input, const InflateOptions& options) {
    return Guarded([&] {
        Decoder decoder(input, options, Keep::kAll);
        InflateResult result;
        result.status = decoder.Run();
        result.bytes = decoder.Finish();
        return result;
    });
}

int InflateTo(std::span<const std::uint8_t> input, const InflateOptions& options,
              const InflateSink& sink) {
    return Guarded([&] {
        Decoder decoder(input, options, Keep::kTail, &sink);
        const int status = decoder.Run();
        decoder.Finish();
        return status;
    });
}

int InflateFrom(const InflateSource& source, std::size_t piece, const InflateOptions& options,
                const InflateSink& sink) {
    return Guarded([&] {
        Decoder decoder(source, piece, options, sink);
        const int status = decoder.Run();
        decoder.Finish();
        return status;
    });
}

int InflateCount(std::span<const std::uint8_t> input, const InflateOptions& options,
                 std::size_t& size) {
    return Guarded([&] {
        Decoder decoder(input, options, Keep::kSize);
        const int status = decoder.Run();
        size = decoder.Produced();
        return status;
    });
}

int Inflate(std::vector<std::uint8_t>& data, std::int32_t initial_size, bool deflate64) {
    InflateOptions options;
    options.initial_size = static_cast<std::size_t>(std::max<std::int32_t>(initial_size, 0));
    options.deflate64 = deflate64;
    InflateResult result = InflateBytes(data, options);
    data = std::move(result.bytes);
    return result.status;
}

} // namespace pagora::detail
