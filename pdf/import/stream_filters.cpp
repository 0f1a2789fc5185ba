/*
 * Decodes the data of PDF streams through their filter chain: Flate, LZW, ASCII85, ASCIIHex and
 * RunLength, with the TIFF and PNG predictors undone after Flate and LZW. FilterNames and
 * ParmsOfFilters split /Filter and /DecodeParms into matching lists, and Undecodable decides first
 * whether the chain can be read, so an unknown filter or bad parameters yield nothing or false
 * instead of an error. DecodeFilters runs the chain stage by stage on whole buffers.
 * DecodeFiltersTo and DecodeFiltersFrom stream a lone filter without predictor into a sink. Output
 * past a bound raises out of memory; damaged data raises invalid file format.
 */
#include "pdf/import/stream_filters.h"

#include "pdf/import/inflate.h"
#include "pdf/import/object_syntax.h"
#include "pdf/import/reader_errors.h"
#include "pdf/import/scanner.h"
#include "pdf/writer/pdf_syntax.h"
#include "pdf/writer/row_filters.h"

#include <algorithm>
#include <array>
#include <functional>
#include <limits>
#include <memory>
#include <string>

namespace pagora::detail {

namespace {

// The operation named in the errors of this file's own decoders; the inflate paths name the
// caller's operation where one is passed.
constexpr std::string_view kOperation = "GetContentPage";

// Data a filter cannot decode: the filter and what is wrong.
[[noreturn]] void Damaged(std::string_view filter, const std::string& what) {
    RaiseFault(kErrInvalidFileFormat, kOperation,
               "the " + std::string(filter) + " data of a stream is damaged: " + what);
}

// The names of a /Filter value, in order, as they decode.
std::vector<std::string> FilterNames(std::string_view filter) {
    std::vector<std::string> names;
    std::size_t pos = 0;
    // Each '/' starts a name read up to its end, so a single name and an array of names give the
    // same list: "[/A85 /Fl]" yields A85, then Fl. An empty filter yields no names.
    while ((pos = filter.find('/', pos)) != std::string_view::npos) {
        NameRead name = ReadName(filter, pos);
        names.push_back(std::move(name.bytes));
        pos = name.end;
    }
    return names;
}

void CheckBound(std::size_t size, std::size_t bound) {
    // A size equal to the bound still passes; one byte more raises out of memory.
    if (size > bound) RaiseError(kErrOutOfMemory, kOperation, kExpansionText);
}

} // namespace

std::size_t ReadingBudget(std::int64_t file_size) {
    const auto size = static_cast<std::uint64_t>(std::max<std::int64_t>(file_size, 0));
    const std::uint64_t most = std::numeric_limits<std::size_t>::max();
    // A negative size counts as 0. When kMinReadingBudget plus kReadingBudgetFactor times the size
    // would not fit in size_t, the budget stays at the largest size_t value instead of wrapping
    // around.
    if (size >= (most - kMinReadingBudget) / kReadingBudgetFactor)
        return static_cast<std::size_t>(most);
    return kMinReadingBudget + kReadingBudgetFactor * static_cast<std::size_t>(size);
}

namespace {

// Runs an inflate of stream data: the decoder's errors become the reader's (damage of the file
// is 321, whatever the decoder calls it; passing the cap is 7 with its reason), and so do
// reserved blocks and stored blocks of the wrong length, which are damage, not data.
template <typename Decode>
void GuardInflate(std::span<const std::uint8_t> data, std::string_view operation, Decode decode) {
    const auto damaged = [operation](const std::string& what) {
        RaiseFault(kErrInvalidFileFormat, operation,
                   "the /FlateDecode data of a stream is damaged: " + what);
    };
    // The decoder is handed only the data after these two header bytes; the header itself is
    // checked only for FDICT below.
    if (data.size() < 2) damaged("it holds fewer than the two bytes of its header");
    // A well-formed zlib header whose FDICT bit is set codes the data against a preset
    // dictionary, which no stream dictionary can name: the data cannot be decoded, and the
    // refusal says why rather than that its bits do not decode.
    const unsigned method = data[0];
    const unsigned flags = data[1];
    // Low nibble 8 is deflate, a high nibble up to 7 a valid window size, and the two bytes read
    // as one 16-bit number must be a multiple of 31. Only then is the 0x20 bit of the flags taken
    // as FDICT.
    if ((method & 0x0F) == 8 && (method >> 4) <= 7 && ((method << 8) | flags) % 31 == 0 &&
        (flags & 0x20) != 0) {
        RaiseFault(kErrInvalidFileFormat, operation,
                   "the /FlateDecode data of a stream is coded against a preset dictionary (its "
                   "zlib header sets FDICT), which a PDF stream cannot supply");
    }
    int status = kInflateOk;
    try {
        status = decode(data.subspan(2));
    } catch (const PdfError& error) {
        // Passing the cap is reported under the caller's operation with the expansion text,
        // whatever text the decoder gave.
        if (error.Number() == kErrOutOfMemory) {
            RaiseError(kErrOutOfMemory, operation, kExpansionText);
        }
        // What the data's reader raised (the file cut short) is its own cause.
        if (error.Number() != kErrSubscript) throw;
        // A subscript error means the bits ran past their tables or past the data, and it is
        // reported as damage.
        damaged("its bits do not decode (a code or a distance outside its tables, or the data "
                "cut short)");
    }
    // Negative statuses are blocks that parse but are not valid: -1 is a block of the reserved
    // type, and any other negative value is a stored block whose length fails its complement.
    if (status < 0) {
        damaged(status == -1 ? "it holds a block of the reserved type"
                             : "a stored block's length and its complement disagree");
    }
}

} // namespace

std::vector<std::uint8_t> InflateStreamData(std::span<const std::uint8_t> data, std::size_t cap,
                                            std::string_view operation, FlateMemory memory) {
    // Empty data decodes to nothing without the header check, so an empty stream with a Flate
    // filter is not damage.
    if (data.empty()) return {};
    InflateOptions options;
    options.output_cap = cap;
    // kExact inflates twice. The first pass only counts the output, so the second starts with
    // initial_size set to exactly that count; both passes keep the cap.
    if (memory == FlateMemory::kExact) {
        std::size_t size = 0;
        GuardInflate(data, operation, [&](std::span<const std::uint8_t> raw) {
            return InflateCount(raw, options, size);
        });
        options.initial_size = size;
    }
    InflateResult result;
    GuardInflate(data, operation, [&](std::span<const std::uint8_t> raw) {
        result = InflateBytes(raw, options);
        return result.status;
    });
    return std::move(result.bytes);
}

namespace {

// Every decoder below hands its output to a sink piece by piece. Run once to measure and once to
// fill a buffer of exactly that size, it never takes more memory than its output needs, and
// output past the bound is refused before any of it is kept.
using Sink = std::function<void(const std::uint8_t*, std::size_t)>;

// Runs the decoder twice. The first pass raises past the bound before anything is stored, and the
// second reserves the measured size once before filling it.
template <typename Decode> std::vector<std::uint8_t> Exactly(std::size_t bound, Decode decode) {
    std::size_t size = 0;
    decode(Sink([&size, bound](const std::uint8_t*, std::size_t n) {
        size += n;
        CheckBound(size, bound);
    }));
    std::vector<std::uint8_t> out;
    out.reserve(size);
    decode(Sink([&out](const std::uint8_t* p, std::size_t n) { out.insert(out.end(), p, p + n); }));
    return out;
}

void ASCII85To(std::span<const std::uint8_t> data, const Sink& sink) {
    // group gathers the base-85 digits of the current group of five, and count is how many it
    // holds.
    std::uint32_t group = 0;
    int count = 0;
    // Writes the highest bytes of a 32-bit value first; a short last group passes fewer than four
    // of them.
    auto flush = [&sink](std::uint32_t value, int bytes) {
        const std::uint8_t four[4] = {
            static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
            static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
        sink(four, static_cast<std::size_t>(bytes));
    };
    for (std::size_t i = 0; i < data.size(); ++i) {
        const std::uint8_t c = data[i];
        if (IsPdfWhite(c)) continue;
        // A '~' ends the data whether or not '>' follows it; anything after it is ignored.
        if (c == '~') break; // the end mark "~>"
        // 'z' stands for four zero bytes only between groups. Inside a group it falls to the range
        // check below and is damage.
        if (c == 'z' && count == 0) {
            flush(0, 4);
            continue;
        }
        if (c < '!' || c > 'u') {
            Damaged("/ASCII85Decode", "byte " + std::to_string(i) + " (" + std::to_string(c) +
                                          ") is no base-85 digit");
        }
        const std::uint64_t next = std::uint64_t{group} * 85 + (c - '!');
        // Only the fifth digit can pass 32 bits, since four digits reach at most 85^4 - 1. Five
        // 'u' digits give 85^5 - 1 = 4437053124, which is above 4294967295 and is refused.
        if (count == 4 && next > 0xFFFFFFFFu) {
            Damaged("/ASCII85Decode", "the group ending at byte " + std::to_string(i) +
                                          " stands for more than four bytes");
        }
        group = static_cast<std::uint32_t>(next);
        if (++count == 5) {
            flush(group, 4);
            group = 0;
            count = 0;
        }
    }
    // A single leftover digit cannot stand for even one byte.
    if (count == 1) Damaged("/ASCII85Decode", "its last group holds a single digit");
    if (count > 1) {
        // A last group of n characters stands for n - 1 bytes, padded with "u" (84).
        std::uint64_t value = group;
        for (int i = count; i < 5; ++i)
            value = value * 85 + 84;
        if (value > 0xFFFFFFFFu) {
            Damaged("/ASCII85Decode", "its last group stands for more than four bytes");
        }
        flush(static_cast<std::uint32_t>(value), count - 1);
    }
}

void RunLengthTo(std::span<const std::uint8_t> data, const Sink& sink) {
    std::array<std::uint8_t, 128> run{};
    std::size_t i = 0;
    // Data without its end byte 128 ends where its bytes end.
    while (i < data.size()) {
        // A length byte from 0 to 127 copies the next length + 1 bytes, 128 ends the data, and 129
        // to 255 repeats the next byte 257 - length times: 254 gives three copies.
        const std::uint8_t length = data[i++];
        if (length == 128) break;
        if (length < 128) {
            const std::size_t n = std::size_t{length} + 1;
            // The test compares the bytes left with the run's length, so it never forms an index
            // past the end.
            if (data.size() - i < n) {
                Damaged("/RunLengthDecode", "the run at byte " + std::to_string(i - 1) +
                                                " reaches past the data's end");
            }
            sink(data.data() + i, n);
            i += n;
        } else {
            if (i >= data.size()) {
                Damaged("/RunLengthDecode", "the data ends inside its last repeated run");
            }
            // n ranges from 2 to 128, which always fits the run buffer.
            const std::size_t n = std::size_t{257} - length;
            std::fill(run.begin(), run.begin() + static_cast<std::ptrdiff_t>(n), data[i++]);
            sink(run.data(), n);
        }
    }
}

// Codes read most significant bit first.
class CodeBits {
public:
    explicit CodeBits(std::span<const std::uint8_t> data) : data_(data) {}
    // Tops up bits_ a byte at a time until width bits are waiting, then takes the highest of them.
    // It returns false when fewer bits remain than a code needs, so trailing padding bits end the
    // codes. Older bits shift out of the 64-bit buffer and are never read again.
    bool Next(int width, std::uint32_t& code) {
        while (count_ < width) {
            if (at_ == data_.size()) return false;
            bits_ = (bits_ << 8) | data_[at_++];
            count_ += 8;
        }
        count_ -= width;
        code = static_cast<std::uint32_t>(bits_ >> count_) & ((1u << width) - 1);
        return true;
    }

private:
    std::span<const std::uint8_t> data_;
    std::size_t at_ = 0;
    std::uint64_t bits_ = 0;
    int count_ = 0;
};

// The table of LZW codes: each entry is the entry before it plus one byte, its bytes rebuilt
// backwards.
class LZWTable {
public:
    // Codes are at most 12 bits wide, so the table has 4096 entries. Codes 256 and 257 are clear
    // and end, and new entries start at 258.
    static constexpr std::uint32_t kSize = 4096;

    // Entries 0 to 255 stand for single bytes and are never replaced; Clear only resets where new
    // entries go and how wide codes are.
    explicit LZWTable(bool early_change) : early_(early_change ? 1 : 0) {
        for (std::uint32_t b = 0; b < 256; ++b) {
            last_[b] = first_[b] = static_cast<std::uint8_t>(b);
            length_[b] = 1;
        }
        Clear();
    }

    void Clear() {
        next_ = 258;
        width_ = 9;
    }
    int Width() const { return width_; }

    // Adds the entry that code after previous makes; a code one past the table is the previous
    // entry plus its own first byte.
    void Add(std::uint32_t previous, std::uint32_t code) {
        // code == next_ names the entry this very call creates. Any higher code is damage, and so
        // is that case once the table is full.
        if (code > next_ || (code == next_ && next_ == kSize)) {
            Damaged("/LZWDecode", "code " + std::to_string(code) +
                                      " is past the table's last entry " +
                                      std::to_string(next_ - 1));
        }
        // A full table stops growing, and codes keep the 12-bit width until a clear code.
        if (next_ == kSize) return;
        prefix_[next_] = static_cast<std::uint16_t>(previous);
        // When code == next_, the new entry begins with the previous entry, so its last byte is
        // the previous entry's first byte.
        last_[next_] = code == next_ ? first_[previous] : first_[code];
        first_[next_] = first_[previous];
        length_[next_] = static_cast<std::uint16_t>(length_[previous] + 1);
        ++next_;
        // EarlyChange 1 widens codes one entry earlier: with it the width becomes 10 when next_
        // reaches 511, without it when next_ reaches 512. The width never passes 12.
        if (next_ + early_ >= (1u << width_) && width_ < 12) ++width_;
    }

    void Emit(std::uint32_t code, const Sink& sink) {
        std::size_t n = length_[code];
        // Follows the prefix chain from the code back to its single-byte root, filling text_ from
        // the end, then hands the whole entry to the sink in one piece.
        for (std::uint32_t c = code; n > 0; c = prefix_[c])
            text_[--n] = last_[c];
        sink(text_.data(), length_[code]);
    }

private:
    // prefix_ is the entry each entry extends, last_ its final byte, first_ its first byte and
    // length_ its byte count. Each entry takes constant space, and its bytes are rebuilt by
    // following prefix_.
    std::array<std::uint16_t, kSize> prefix_{};
    std::array<std::uint8_t, kSize> last_{};
    std::array<std::uint8_t, kSize> first_{};
    std::array<std::uint16_t, kSize> length_{};
    // Scratch space for Emit; no entry holds more bytes than the table has entries, so an entry
    // always fits.
    std::array<std::uint8_t, kSize> text_{};
    std::uint32_t early_;
    std::uint32_t next_ = 258;
    int width_ = 9;
};

void LZWTo(std::span<const std::uint8_t> data, bool early_change, const Sink& sink) {
    constexpr std::uint32_t kClear = 256;
    constexpr std::uint32_t kEnd = 257;
    // The table's arrays, about 28 KB, are held on the heap.
    const auto table = std::make_unique<LZWTable>(early_change);
    bool have_previous = false;
    std::uint32_t previous = 0;
    CodeBits bits(data);
    std::uint32_t code = 0;
    // Data that ends without its end code ends where its codes end, as other readers take it.
    while (bits.Next(table->Width(), code)) {
        if (code == kClear) {
            table->Clear();
            have_previous = false;
            continue;
        }
        if (code == kEnd) break;
        // Every code after the first one of a run adds an entry before it is emitted, which is
        // what lets a code name the entry it creates.
        if (have_previous) {
            table->Add(previous, code);
        } else if (code > 255) {
            Damaged("/LZWDecode", "code " + std::to_string(code) +
                                      " follows a clear, where only a byte's code can");
        }
        table->Emit(code, sink);
        previous = code;
        have_previous = true;
    }
}

} // namespace

std::vector<std::uint8_t> DecodeASCII85(std::span<const std::uint8_t> data, std::size_t bound) {
    return Exactly(bound, [data](const Sink& sink) { ASCII85To(data, sink); });
}

std::vector<std::uint8_t> DecodeASCIIHex(std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> out;
    // The output holds at most half the digits, plus one byte for an odd last digit, so this
    // decoder runs in one pass and takes no bound.
    out.reserve(data.size() / 2 + 1);
    int high = -1;
    for (const std::uint8_t c : data) {
        if (IsPdfWhite(c)) continue;
        // A '>' ends the data; whitespace anywhere is skipped.
        if (c == '>') break;
        const int digit = HexDigitValue(c);
        if (digit < 0) {
            Damaged("/ASCIIHexDecode", "byte " + std::to_string(c) + " is no hexadecimal digit");
        }
        if (high < 0) {
            high = digit;
        } else {
            out.push_back(static_cast<std::uint8_t>(high * 16 + digit));
            high = -1;
        }
    }
    // An odd last digit gets a zero low half: "4 1>" gives 0x41 and "A>" gives 0xA0.
    if (high >= 0) out.push_back(static_cast<std::uint8_t>(high * 16));
    return out;
}

std::vector<std::uint8_t> DecodeRunLength(std::span<const std::uint8_t> data, std::size_t bound) {
    return Exactly(bound, [data](const Sink& sink) { RunLengthTo(data, sink); });
}

std::vector<std::uint8_t> DecodeLZW(std::span<const std::uint8_t> data, bool early_change,
                                    std::size_t bound) {
    return Exactly(bound,
                   [data, early_change](const Sink& sink) { LZWTo(data, early_change, sink); });
}

namespace {

// A whole number of a dictionary's key; a number with a fraction by its whole part.
std::optional<std::int64_t> NumberOf(std::string_view dict, std::string_view key) {
    const std::string_view value = DictValue(dict, key);
    // An absent key gives none, and the caller then uses its default.
    if (value.empty()) return std::nullopt;
    if (const auto whole = IntegerAt(value, 0)) return whole;
    std::size_t end = 0;
    const std::size_t dot = value.find('.');
    // -1 marks a value that is no number. Every range in ReadPredictorParms starts at 0 or above,
    // so -1 is always refused there.
    if (dot == std::string_view::npos) return std::int64_t{-1}; // no number: no reader applies it
    // A fraction reads as its whole part. Nothing or a lone sign before the dot reads as 0, and
    // any non-digit after the dot makes the value no number.
    const auto before = dot == 0 || (dot == 1 && (value[0] == '-' || value[0] == '+'))
                            ? std::optional<std::int64_t>(0)
                            : IntegerAt(value.substr(0, dot), 0, &end);
    if (!before) return std::int64_t{-1};
    for (std::size_t i = dot + 1; i < value.size(); ++i) {
        if (value[i] < '0' || value[i] > '9') return std::int64_t{-1};
    }
    return *before;
}

} // namespace

std::optional<PredictorParms> ReadPredictorParms(std::string_view dict) {
    PredictorParms parms;
    auto read = [dict](std::string_view key, int fallback, std::int64_t low,
                       std::int64_t high) -> std::optional<int> {
        const auto value = NumberOf(dict, key);
        if (!value) return fallback;
        if (*value < low || *value > high) return std::nullopt;
        return static_cast<int>(*value);
    };
    // Absent keys mean Predictor 1, Colors 1, BitsPerComponent 8, Columns 1 and EarlyChange 1.
    const auto predictor = read("Predictor", 1, 0, 15);
    const auto colors = read("Colors", 1, 1, 255);
    const auto bits = read("BitsPerComponent", 8, 1, 16);
    const auto columns = read("Columns", 1, 1, 1 << 24);
    const auto early = read("EarlyChange", 1, 0, 1);
    if (!predictor || !colors || !bits || !columns || !early) return std::nullopt;
    // Predictor 0 is read as 1, no prediction. 2 is the TIFF predictor, and 10 to 15 are the PNG
    // predictors.
    if (*predictor == 0) {
        parms.predictor = 1;
    } else if (*predictor == 1 || *predictor == 2 || *predictor >= 10) {
        parms.predictor = *predictor;
    } else {
        return std::nullopt; // 3 to 9 name no predictor
    }
    // Only 1, 2, 4, 8 and 16 bits are accepted, the widths the undoing code handles.
    if (*bits != 1 && *bits != 2 && *bits != 4 && *bits != 8 && *bits != 16) return std::nullopt;
    parms.colors = *colors;
    parms.bits_per_component = *bits;
    parms.columns = *columns;
    parms.early_change = *early == 1;
    return parms;
}

namespace {

// Samples of 1, 2 or 4 bits in one row, most significant first, each the difference from the
// one a pixel before it.
void UndoSubByteDifferences(std::uint8_t* p, std::size_t samples, std::size_t bits,
                            std::size_t colors) {
    const unsigned mask = (1u << bits) - 1;
    auto get = [&](std::size_t s) {
        // A sample's bits start at s * bits: with 2 bits, sample 5 starts at bit 10, in byte 1,
        // shifted left by 4.
        const std::size_t bit = s * bits;
        return (unsigned{p[bit / 8]} >> (8 - bits - bit % 8)) & mask;
    };
    auto put = [&](std::size_t s, unsigned value) {
        const std::size_t bit = s * bits;
        const unsigned shift = static_cast<unsigned>(8 - bits - bit % 8);
        p[bit / 8] =
            static_cast<std::uint8_t>((p[bit / 8] & ~(mask << shift)) | ((value & mask) << shift));
    };
    // From the second pixel on, each sample adds the sample one pixel before it, which is already
    // restored, modulo 2^bits through the mask.
    for (std::size_t s = colors; s < samples; ++s)
        put(s, get(s) + get(s - colors));
}

// Each sample the difference from the one a pixel before it, undone in place row by row.
void UndoDifferences(std::vector<std::uint8_t>& data, const PredictorParms& parms,
                     std::size_t row_bytes) {
    const auto bits = static_cast<std::size_t>(parms.bits_per_component);
    const auto colors = static_cast<std::size_t>(parms.colors);
    const std::size_t samples_per_row = static_cast<std::size_t>(parms.columns) * colors;
    for (std::size_t row = 0; row < data.size(); row += row_bytes) {
        std::uint8_t* p = data.data() + row;
        // The last row may be short, and have is what it holds.
        const std::size_t have = std::min(row_bytes, data.size() - row);
        if (bits == 8) {
            for (std::size_t k = colors; k < have; ++k)
                p[k] = static_cast<std::uint8_t>(p[k] + p[k - colors]);
        } else if (bits == 16) {
            // 16-bit samples are big-endian pairs added modulo 65536; an odd byte at the row's end
            // is left as it is.
            for (std::size_t k = 2 * colors; k + 1 < have; k += 2) {
                const unsigned value = ((unsigned{p[k]} << 8) | p[k + 1]) +
                                       ((unsigned{p[k - 2 * colors]} << 8) | p[k + 1 - 2 * colors]);
                p[k] = static_cast<std::uint8_t>(value >> 8);
                p[k + 1] = static_cast<std::uint8_t>(value);
            }
        } else {
            // Rows of sub-byte samples count only the samples their bytes hold, so a short last
            // row is never read past its end.
            UndoSubByteDifferences(p, std::min(samples_per_row, have * 8 / bits), bits, colors);
        }
    }
}

} // namespace

std::vector<std::uint8_t> Unpredict(std::vector<std::uint8_t> data, const PredictorParms& parms) {
    // Predictor 1, and 0 read as 1, leave the data as it is.
    if (parms.predictor < 2) return data;
    const std::size_t bits_per_pixel =
        static_cast<std::size_t>(parms.colors) * static_cast<std::size_t>(parms.bits_per_component);
    // Rows round up to whole bytes. 3 colors of 8 bits over 100 columns make 300-byte rows with
    // 3-byte pixels; 1 color of 1 bit over 10 columns makes 2-byte rows with 1-byte pixels.
    const std::size_t row_bytes =
        (bits_per_pixel * static_cast<std::size_t>(parms.columns) + 7) / 8;
    // pixel_bytes is at least 1, even for pixels smaller than a byte.
    const std::size_t pixel_bytes = (bits_per_pixel + 7) / 8;
    if (parms.predictor == 2) {
        UndoDifferences(data, parms, row_bytes);
        return data;
    }
    // A filter type before each row; the rows above the first are zeros. Each row is undone
    // in place in the output, under the row undone before it. The parameters may describe rows
    // far longer than the data: the output and the row of zeros are sized by the data, which
    // holds one byte more than its output for every row.
    const std::size_t stride = row_bytes + 1;
    // The last row may be short: with 300-byte rows (stride 301), 700 bytes make 3 rows, and the
    // last holds 97 data bytes after its type byte.
    const std::size_t rows = (data.size() + stride - 1) / stride;
    std::vector<std::uint8_t> out;
    // Each row drops its type byte, so the output is exactly data.size() - rows bytes.
    out.reserve(data.size() - rows);
    const std::vector<std::uint8_t> zeros(std::min(row_bytes, data.size()), 0);
    for (std::size_t r = 0; r < rows; ++r) {
        const std::uint8_t* in = data.data() + r * stride;
        const std::size_t have = std::min(stride, data.size() - r * stride) - 1;
        const std::size_t at = out.size();
        out.insert(out.end(), in + 1, in + 1 + have);
        // The span is made after the insert, so it points into the output's current storage. Only
        // the last row can be short, so the row above always holds row_bytes.
        const std::span<const std::uint8_t> above =
            r == 0 ? std::span<const std::uint8_t>(zeros)
                   : std::span<const std::uint8_t>(out).subspan(at - row_bytes, row_bytes);
        // Each row's first byte chooses its filter, whichever PNG predictor number from 10 to 15
        // the parameters named.
        UndoRowFilter(in[0], std::span<std::uint8_t>(out).subspan(at, have), above, pixel_bytes);
    }
    return out;
}

namespace {

enum class FilterKind { kFlate, kLZW, kASCII85, kASCIIHex, kRunLength, kUnknown };

FilterKind KindOf(std::string_view name) {
    // Each filter answers to its full name and to its abbreviation.
    if (name == "FlateDecode" || name == "Fl") return FilterKind::kFlate;
    if (name == "LZWDecode" || name == "LZW") return FilterKind::kLZW;
    if (name == "ASCII85Decode" || name == "A85") return FilterKind::kASCII85;
    if (name == "ASCIIHexDecode" || name == "AHx") return FilterKind::kASCIIHex;
    if (name == "RunLengthDecode" || name == "RL") return FilterKind::kRunLength;
    return FilterKind::kUnknown;
}

// The parameters of each filter: a dictionary for a single filter, an array's elements in order.
std::vector<std::string_view> ParmsOfFilters(std::string_view decode_parms, std::size_t count) {
    // Gives one text per filter, empty where none is given. An array hands its elements to the
    // filters in order and stops at its end; any other value goes whole to the first filter.
    std::vector<std::string_view> parms(count);
    const std::size_t pos = SkipPdfWhite(decode_parms, 0);
    if (pos < decode_parms.size() && decode_parms[pos] == '[') {
        const std::size_t end = SkipPdfValue(decode_parms, pos);
        std::size_t at = pos + 1;
        for (std::size_t k = 0; k < count; ++k) {
            at = SkipPdfWhite(decode_parms, at);
            if (at >= end || decode_parms[at] == ']') break;
            const std::size_t next = SkipPdfValue(decode_parms, at);
            // A value that does not parse ends the reading, and the filters left over keep empty
            // parameters.
            if (next == at) break;
            parms[k] = decode_parms.substr(at, next - at);
            at = next;
        }
    } else if (count > 0) {
        parms[0] = decode_parms.substr(pos);
    }
    return parms;
}

bool IsDictionary(std::string_view text) {
    const std::size_t pos = SkipPdfWhite(text, 0);
    // Only a text that opens with "<<" after whitespace counts, so null, an empty text or any
    // other value means no parameters.
    return text.substr(pos).starts_with("<<");
}

// Why a filter with these parameters cannot be decoded; empty when it can.
std::string Undecodable(const std::string& name, std::string_view parms) {
    const FilterKind kind = KindOf(name);
    // An unknown filter is named in the reason.
    if (kind == FilterKind::kUnknown) return "/" + PdfNameText(name);
    if (!IsDictionary(parms)) return {}; // null or nothing: no parameters
    // Parameters matter only to Flate and LZW, through their predictor; for the other filters any
    // dictionary passes.
    if (kind != FilterKind::kFlate && kind != FilterKind::kLZW) return {};
    if (!ReadPredictorParms(parms)) {
        // The reason quotes at most 80 characters of the parameters.
        return "/" + PdfNameText(name) + " with /DecodeParms " + std::string(parms.substr(0, 80));
    }
    return {};
}

} // namespace

std::string UndecodedFilter(std::string_view filter, std::string_view decode_parms) {
    const std::vector<std::string> names = FilterNames(filter);
    const std::vector<std::string_view> parms = ParmsOfFilters(decode_parms, names.size());
    // The first filter that cannot be decoded gives the reason; an empty text means the whole
    // chain can be decoded, and so does an empty filter.
    for (std::size_t k = 0; k < names.size(); ++k) {
        std::string why = Undecodable(names[k], parms[k]);
        if (!why.empty()) return why;
    }
    return {};
}

std::string UndecodedFilterText(std::string_view filter_named) {
    return std::string(ErrorText(kErrInvalidFileFormat)) + " - the filter " +
           std::string(filter_named) + " is not decoded by this reader";
}

namespace {

// A single filter decoded straight into the sink, every byte counted against the bound.
void DecodeOneTo(std::span<const std::uint8_t> data, FilterKind kind,
                 const PredictorParms& predictor, std::size_t bound, const InflateSink& sink,
                 std::string_view operation) {
    std::size_t total = 0;
    // Each piece is counted against the bound before it is handed on, so output past the bound
    // never reaches the sink.
    const Sink counted = [&total, bound, &sink](const std::uint8_t* p, std::size_t n) {
        total += n;
        CheckBound(total, bound);
        sink({p, n});
    };
    switch (kind) {
    case FilterKind::kFlate: {
        // Flate is held to the bound through output_cap and writes to the sink directly; empty
        // data gives nothing.
        if (data.empty()) return;
        InflateOptions options;
        options.output_cap = bound;
        GuardInflate(data, operation, [&](std::span<const std::uint8_t> raw) {
            return InflateTo(raw, options, sink);
        });
        return;
    }
    case FilterKind::kLZW:
        LZWTo(data, predictor.early_change, counted);
        return;
    case FilterKind::kASCII85:
        ASCII85To(data, counted);
        return;
    case FilterKind::kRunLength:
        RunLengthTo(data, counted);
        return;
    case FilterKind::kASCIIHex:
    // The hexadecimal decoder makes its whole output at once, at most about half the data's size,
    // and hands it on in one piece.
    case FilterKind::kUnknown: {
        sink(DecodeASCIIHex(data));
        return;
    }
    }
}

} // namespace

bool DecodeFiltersTo(std::span<const std::uint8_t> data, std::string_view filter,
                     std::string_view decode_parms, std::size_t bound, const InflateSink& sink,
                     std::string_view operation) {
    const std::vector<std::string> names = FilterNames(filter);
    const std::vector<std::string_view> parms = ParmsOfFilters(decode_parms, names.size());
    for (std::size_t k = 0; k < names.size(); ++k) {
        // Nothing reaches the sink when any filter cannot be decoded, and the caller gets false.
        if (!Undecodable(names[k], parms[k]).empty()) return false;
    }
    // With no filter the data passes through unchanged.
    if (names.empty()) {
        sink(data);
        return true;
    }
    PredictorParms predictor;
    // Only the first filter's parameters are read here, which is enough to tell whether a lone
    // filter needs a predictor.
    if (IsDictionary(parms[0])) predictor = ReadPredictorParms(parms[0]).value_or(predictor);
    // A lone filter without predictor streams into the sink. A chain or a predictor needs whole
    // buffers, so DecodeFilters decodes a copy of the data and the result is handed over in one
    // piece.
    if (names.size() == 1 && predictor.predictor < 2) {
        DecodeOneTo(data, KindOf(names[0]), predictor, bound, sink, operation);
        return true;
    }
    const auto whole = DecodeFilters({data.begin(), data.end()}, filter, decode_parms, bound);
    if (!whole) return false;
    sink(*whole);
    return true;
}

bool DecodeFiltersFrom(std::size_t size, const InflateSource& read, std::string_view filter,
                       std::string_view decode_parms, std::size_t bound, const InflateSink& sink,
                       std::string_view operation) {
    const std::vector<std::string> names = FilterNames(filter);
    const std::vector<std::string_view> parms = ParmsOfFilters(decode_parms, names.size());
    PredictorParms predictor;
    if (names.size() == 1 && IsDictionary(parms[0])) {
        predictor = ReadPredictorParms(parms[0]).value_or(predictor);
    }
    // Only a lone Flate filter that can be decoded, with no predictor and with data, is inflated
    // straight from the reader. Everything else reads all size bytes first and goes through
    // DecodeFiltersTo.
    if (names.size() != 1 || KindOf(names[0]) != FilterKind::kFlate || predictor.predictor >= 2 ||
        !Undecodable(names[0], parms[0]).empty() || size == 0) {
        // Not cleared first: read fills it.
        const std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[size]);
        // The reader may give fewer than size bytes, and only those are decoded.
        const std::size_t got = read(std::span<std::uint8_t>(data.get(), size));
        return DecodeFiltersTo(std::span<const std::uint8_t>(data.get(), got), filter, decode_parms,
                               bound, sink, operation);
    }
    // The two bytes of the zlib header, then the data in pieces.
    std::uint8_t header[2] = {};
    // The header goes through GuardInflate's checks, and fewer than two bytes is damage. The
    // lambda ignores the span it is given, because the rest is pulled from read in pieces of at
    // most kInflatePiece bytes.
    const std::size_t got = read(header);
    InflateOptions options;
    options.output_cap = bound;
    GuardInflate(std::span<const std::uint8_t>(header, got), operation,
                 [&](std::span<const std::uint8_t>) {
                     return InflateFrom(read, std::min(size, kInflatePiece), options, sink);
                 });
    return true;
}

std::optional<std::vector<std::uint8_t>> DecodeFilters(std::vector<std::uint8_t> data,
                                                       std::string_view filter,
                                                       std::string_view decode_parms,
                                                       std::optional<std::size_t> given_bound,
                                                       FlateMemory memory) {
    const std::vector<std::string> names = FilterNames(filter);
    const std::vector<std::string_view> parms = ParmsOfFilters(decode_parms, names.size());
    for (std::size_t k = 0; k < names.size(); ++k) {
        if (!Undecodable(names[k], parms[k]).empty()) return std::nullopt;
    }
    // The bound counts every stage's output, whatever the chain does in between.
    const std::size_t bound = given_bound.value_or(kMaxInflatedBytes);
    // Each stage's output becomes the next stage's input.
    for (std::size_t k = 0; k < names.size(); ++k) {
        const FilterKind kind = KindOf(names[k]);
        PredictorParms predictor;
        // Each filter reads its own parameters; without a dictionary the defaults hold.
        if (IsDictionary(parms[k])) predictor = ReadPredictorParms(parms[k]).value_or(predictor);
        switch (kind) {
        case FilterKind::kFlate:
            data = InflateStreamData(data, bound, kOperation, memory);
            break;
        case FilterKind::kLZW:
            data = DecodeLZW(data, predictor.early_change, bound);
            break;
        case FilterKind::kASCII85:
            data = DecodeASCII85(data, bound);
            break;
        case FilterKind::kASCIIHex:
            // ASCIIHex takes no bound: its output is at most about half its input.
            data = DecodeASCIIHex(data);
            break;
        case FilterKind::kRunLength:
            data = DecodeRunLength(data, bound);
            break;
        case FilterKind::kUnknown:
            return std::nullopt;
        }
        // Predictors are undone only after Flate and LZW stages, and predictor 1 leaves the data
        // unchanged.
        if (kind == FilterKind::kFlate || kind == FilterKind::kLZW) {
            data = Unpredict(std::move(data), predictor);
        }
    }
    return data;
}

} // namespace pagora::detail
