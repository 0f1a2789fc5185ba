#include "pdf/content/jpeg_reader.h"

#include "pdf/writer/errors.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <vector>

namespace pagora::detail {

namespace {

using Bytes = std::span<const std::uint8_t>;

// A reading that ends with this run-time error number (or kRefusedSilently).
struct JpegFailure {
    int number;
};

[[noreturn]] void Damaged() {
    throw JpegFailure{kErrSubscript};
}

// Marker codes (the byte after 0xFF).
constexpr std::uint8_t kBaseline = 0xC0;
constexpr std::uint8_t kExtended = 0xC1;
constexpr std::uint8_t kProgressive = 0xC2;
constexpr std::uint8_t kHuffmanTables = 0xC4;
constexpr std::uint8_t kArithmeticConditioning = 0xCC;
constexpr std::uint8_t kStartOfImage = 0xD8;
constexpr std::uint8_t kEndOfImage = 0xD9;
constexpr std::uint8_t kStartOfScan = 0xDA;
constexpr std::uint8_t kQuantisationTables = 0xDB;
constexpr std::uint8_t kLineCount = 0xDC;
constexpr std::uint8_t kRestartInterval = 0xDD;
constexpr std::uint8_t kComment = 0xFE;
constexpr std::uint8_t kLsFrame = 0xF7; // a frame of the lossless successor format

// Frame headers of every coding process. C4 (Huffman tables), C8 (reserved) and CC (arithmetic
// conditioning) share the range but are none.
bool IsFrameHeader(std::uint8_t code) {
    return (code >= 0xC0 && code <= 0xCF && code != kHuffmanTables && code != 0xC8 &&
            code != kArithmeticConditioning) ||
           code == kLsFrame;
}

const char* ColourSpaceFor(int components) {
    switch (components) {
    case 1:
        return "DeviceGray";
    case 3:
        return "DeviceRGB";
    case 4:
        return "DeviceCMYK";
    default:
        return nullptr;
    }
}

// A Huffman table as a decoder reads codes bit by bit: for each code length the highest code
// of that length (-1 for none) and what turns a code into the index of its value.
struct HuffmanDecoder {
    static constexpr int kFastBits = 9;
    std::array<std::int32_t, 17> highest{};
    std::array<std::int32_t, 17> offset{};
    std::vector<std::uint8_t> values;
    // For each value of the next kFastBits bits that a code of at most that length starts: its
    // length times 256 plus its value; 0 where a longer code, or none, starts.
    std::array<std::uint16_t, 1u << kFastBits> fast{};
};

// The tables a scan may name, as the segments before it defined them: quantisation, then
// Huffman DC and AC tables, four slots each.
struct DefinedTables {
    std::array<bool, 4> quantisation{};
    std::array<bool, 4> dc{};
    std::array<bool, 4> ac{};
    std::array<HuffmanDecoder, 4> dc_decoders;
    std::array<HuffmanDecoder, 4> ac_decoders;
    std::uint32_t restart_interval = 0;
};

// Quantisation tables: a precision (8 or 16 bits) and a slot (0 to 3), then 64 values.
bool ReadQuantisationTables(Bytes body, DefinedTables& defined) {
    if (body.empty()) return false;
    for (std::size_t i = 0; i < body.size();) {
        const int precision = body[i] >> 4;
        const int slot = body[i] & 0x0F;
        if (precision > 1 || slot > 3) return false;
        const std::size_t size = precision == 0 ? 64 : 128;
        if (body.size() - i - 1 < size) return false;
        defined.quantisation[static_cast<std::size_t>(slot)] = true;
        i += 1 + size;
    }
    return true;
}

// The number of codes that counts (of the codes of each length from 1 to 16) declares;
// kOverfull when a length is given more codes than it holds.
constexpr std::size_t kOverfull = static_cast<std::size_t>(-1);

std::size_t CodeCount(Bytes counts) {
    std::size_t total = 0;
    std::uint32_t code = 0;
    for (std::size_t length = 1; length <= 16; ++length) {
        const std::uint32_t count = counts[length - 1];
        code += count;
        if (count != 0 && code >= (std::uint32_t{1} << length)) return kOverfull;
        code <<= 1;
        total += count;
    }
    return total;
}

// Fills a decoder with the codes of counts and their values.
void BuildDecoder(HuffmanDecoder& decoder, Bytes counts, Bytes values) {
    decoder.values.assign(values.begin(), values.end());
    decoder.fast.fill(0);
    std::int32_t next = 0;
    std::int32_t index = 0;
    for (std::size_t length = 1; length <= 16; ++length) {
        const std::int32_t count = counts[length - 1];
        decoder.highest[length] = count == 0 ? -1 : next + count - 1;
        decoder.offset[length] = index - next;
        if (length <= HuffmanDecoder::kFastBits) {
            const auto spread =
                static_cast<unsigned>(HuffmanDecoder::kFastBits) - static_cast<unsigned>(length);
            for (std::int32_t c = 0; c < count; ++c) {
                const auto entry = static_cast<std::uint16_t>(
                    length << 8 | values[static_cast<std::size_t>(index + c)]);
                const auto first = static_cast<std::size_t>(next + c) << spread;
                std::fill_n(decoder.fast.begin() + static_cast<std::ptrdiff_t>(first),
                            std::size_t{1} << spread, entry);
            }
        }
        index += count;
        next = (next + count) << 1;
    }
}

// Huffman tables: a class (DC or AC) and a slot (0 to 3), the number of codes of each length 1
// to 16, then that many values. The codes must fit their lengths, the all-ones code left free,
// and a DC table's values are bit counts of a difference, at most 15 (decoders refuse more).
bool ReadHuffmanTables(Bytes body, DefinedTables& defined) {
    if (body.empty()) return false;
    for (std::size_t i = 0; i < body.size();) {
        const int table_class = body[i] >> 4;
        const int slot = body[i] & 0x0F;
        if (table_class > 1 || slot > 3 || body.size() - i - 1 < 16) return false;
        const Bytes counts = body.subspan(i + 1, 16);
        const std::size_t total = CodeCount(counts);
        if (total > 256 || body.size() - i - 17 < total) return false;
        const Bytes values = body.subspan(i + 17, total);
        if (table_class == 0 &&
            std::any_of(values.begin(), values.end(), [](std::uint8_t v) { return v > 15; })) {
            return false;
        }
        (table_class == 0 ? defined.dc : defined.ac)[static_cast<std::size_t>(slot)] = true;
        BuildDecoder((table_class == 0 ? defined.dc_decoders
                                       : defined.ac_decoders)[static_cast<std::size_t>(slot)],
                     counts, values);
        i += 17 + total;
    }
    return true;
}

// One frame component: its identifier, sampling factors and quantisation table.
struct Component {
    std::uint8_t id = 0;
    int blocks = 0; // horizontal times vertical sampling factor
    std::size_t quantisation = 0;
    bool scanned = false;
    int horizontal = 1;
    int vertical = 1;
    // Progressive frames: the point transform of each coefficient's last scan (-1 before its
    // first), and for each block which coefficients are non-zero so far, which the refining
    // scans of the AC coefficients need to read their bits.
    std::array<int, 64> last_bit{};
    std::vector<std::uint64_t> non_zero;
};

struct Frame {
    std::uint8_t code = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int horizontal = 1; // the largest sampling factors
    int vertical = 1;
    std::vector<Component> components;
};

// A frame header's body: 8-bit samples of a process viewers draw (baseline, extended or
// progressive Huffman coding), a size, one, three or four components, and for each distinct
// identifiers, sampling factors of 1 to 4 and a quantisation slot that exists.
Frame ReadFrame(std::uint8_t code, Bytes body, JpegResult& result) {
    if (body.size() < 6) Damaged();
    result.height = body[1] << 8 | body[2];
    result.width = body[3] << 8 | body[4];
    result.components = body[5];
    const char* space = ColourSpaceFor(result.components);
    const bool drawable = code == kBaseline || code == kExtended || code == kProgressive;
    // Lossless, hierarchical and arithmetic-coded pictures, and samples of 12 or 16 bits, would
    // be declared as 8-bit DCT data that PDF readers cannot draw. A colour space without a name,
    // or a picture without rows, is no valid image either.
    if (!drawable || body[0] != 8 || space == nullptr || result.width == 0 || result.height == 0)
        throw JpegFailure{kErrInvalidCall};
    const std::size_t count = body[5];
    if (body.size() != 6 + 3 * count) Damaged();
    Frame frame;
    frame.code = code;
    for (std::size_t c = 0; c < count; ++c) {
        const Bytes entry = body.subspan(6 + 3 * c, 3);
        const int horizontal = entry[1] >> 4;
        const int vertical = entry[1] & 0x0F;
        if (horizontal < 1 || horizontal > 4 || vertical < 1 || vertical > 4 || entry[2] > 3)
            Damaged();
        for (const Component& other : frame.components) {
            if (other.id == entry[0]) Damaged();
        }
        Component component;
        component.id = entry[0];
        component.blocks = horizontal * vertical;
        component.quantisation = entry[2];
        component.horizontal = horizontal;
        component.vertical = vertical;
        component.last_bit.fill(-1);
        frame.components.push_back(std::move(component));
        frame.horizontal = std::max(frame.horizontal, horizontal);
        frame.vertical = std::max(frame.vertical, vertical);
    }
    // The coded data is walked block by block; a picture larger than any the library places is
    // refused before that.
    if (static_cast<std::uint32_t>(result.width) > kMaxImageSide ||
        static_cast<std::uint32_t>(result.height) > kMaxImageSide)
        throw JpegFailure{kErrOutOfMemory};
    frame.width = static_cast<std::uint32_t>(result.width);
    frame.height = static_cast<std::uint32_t>(result.height);
    result.colour_space = space;
    return frame;
}

// A scan as its header describes it.
struct Scan {
    std::vector<Component*> components;
    std::vector<const HuffmanDecoder*> dc;
    std::vector<const HuffmanDecoder*> ac;
    int first = 0;
    int last = 63;
    int high = 0;
    int low = 0;
    bool progressive = false;
};

// The Huffman tables a scan's components must name.
struct TablesNeeded {
    bool dc;
    bool ac;
};

// A scan's spectral range and approximation, as the frame's process allows them: a sequential
// scan codes every coefficient at once; a progressive one a DC band or one component's AC band,
// each scan one bit finer than the last.
TablesNeeded CheckSpectralSelection(const Scan& scan, std::size_t count) {
    if (!scan.progressive) {
        if (scan.first != 0 || scan.last != 63 || scan.high != 0 || scan.low != 0) Damaged();
        return {true, true};
    }
    const bool dc_band = scan.first == 0;
    if (dc_band ? scan.last != 0 : (scan.first > scan.last || scan.last > 63 || count != 1)) {
        Damaged();
    }
    if ((scan.high != 0 && scan.low != scan.high - 1) || scan.low > 13) Damaged();
    // A first DC scan codes differences; a DC refinement adds raw bits; AC scans, first or
    // refining, code with the AC table.
    return {dc_band && scan.high == 0, !dc_band};
}

// The frame component a scan's selector names; a scan names each component once.
Component& SelectedComponent(Frame& frame, const Scan& scan, std::uint8_t id) {
    const auto component =
        std::find_if(frame.components.begin(), frame.components.end(),
                     [id](const Component& candidate) { return candidate.id == id; });
    if (component == frame.components.end()) Damaged();
    if (std::find(scan.components.begin(), scan.components.end(), &*component) !=
        scan.components.end()) {
        Damaged();
    }
    return *component;
}

// The tables a scan component names must be defined before the scan, a baseline frame's
// Huffman tables in slots 0 and 1 only.
void RequireTables(const DefinedTables& defined, const Component& component, TablesNeeded needs,
                   std::size_t dc, std::size_t ac, std::size_t slots) {
    if (!defined.quantisation[component.quantisation]) Damaged();
    if (needs.dc && (dc >= slots || !defined.dc[dc])) Damaged();
    if (needs.ac && (ac >= slots || !defined.ac[ac])) Damaged();
}

// AC coefficients follow their block's DC coefficient, and each scan refines the bit its
// coefficient's last scan stopped at.
void ContinueProgression(Component& component, const Scan& scan) {
    std::array<int, 64>& bits = component.last_bit;
    if (scan.first > 0 && bits[0] < 0) Damaged();
    for (int k = scan.first; k <= scan.last; ++k) {
        const int expected =
            bits[static_cast<std::size_t>(k)] < 0 ? 0 : bits[static_cast<std::size_t>(k)];
        if (scan.high != expected) Damaged();
        bits[static_cast<std::size_t>(k)] = scan.low;
    }
}

// A scan header's body, as a decoder checks it before the scan: one to four components of the
// frame, each once, with their quantisation and Huffman tables defined before it (in slots 0
// and 1 only for a baseline frame), no more than ten blocks to an interleaved unit, and a
// spectral range and approximation that the frame's process allows, continuing what the
// scans before it gave each coefficient (decoders complain of any other progression).
Scan ReadScan(Bytes body, Frame& frame, const DefinedTables& defined) {
    if (body.empty()) Damaged();
    const std::size_t count = body[0];
    if (count < 1 || count > 4 || body.size() != 1 + 2 * count + 3) Damaged();
    Scan scan;
    scan.first = body[1 + 2 * count];
    scan.last = body[2 + 2 * count];
    scan.high = body[3 + 2 * count] >> 4;
    scan.low = body[3 + 2 * count] & 0x0F;
    scan.progressive = frame.code == kProgressive;
    const TablesNeeded needs = CheckSpectralSelection(scan, count);
    const std::size_t slots = frame.code == kBaseline ? 2 : 4;
    int blocks = 0;
    for (std::size_t c = 0; c < count; ++c) {
        const std::size_t dc = body[2 + 2 * c] >> 4;
        const std::size_t ac = body[2 + 2 * c] & 0x0F;
        Component& component = SelectedComponent(frame, scan, body[1 + 2 * c]);
        RequireTables(defined, component, needs, dc, ac, slots);
        if (scan.progressive) ContinueProgression(component, scan);
        component.scanned = true;
        blocks += component.blocks;
        scan.components.push_back(&component);
        scan.dc.push_back(needs.dc ? &defined.dc_decoders[dc] : nullptr);
        scan.ac.push_back(needs.ac ? &defined.ac_decoders[ac] : nullptr);
    }
    if (count > 1 && blocks > 10) Damaged();
    return scan;
}

// The bits of a scan's coded data, as a decoder reads them. A decoder that needs a bit past
// the data's end, or past a marker, pads with zeros and complains, so that is damage.
class CodedBits {
public:
    CodedBits(Bytes data, std::size_t p) : data_(data), p_(p) {}

    std::uint32_t Bit() { return Bits(1); }

    std::uint32_t Bits(int count) {
        if (count == 0) return 0;
        if (held_ < count) Fill();
        if (held_ < count) Damaged();
        const auto value = static_cast<std::uint32_t>(buffer_ >> (64 - count));
        Drop(count);
        return value;
    }

    std::uint8_t Decode(const HuffmanDecoder& table) {
        if (held_ < 16) Fill();
        const std::uint16_t fast = table.fast[buffer_ >> (64 - HuffmanDecoder::kFastBits)];
        if (fast != 0) {
            const int length = fast >> 8;
            if (length > held_) Damaged();
            Drop(length);
            return static_cast<std::uint8_t>(fast & 0xFF);
        }
        for (int length = 1; length <= 16; ++length) {
            const auto code = static_cast<std::int32_t>(buffer_ >> (64 - length));
            const auto l = static_cast<std::size_t>(length);
            if (code <= table.highest[l]) {
                if (length > held_) Damaged();
                const auto index = static_cast<std::size_t>(code + table.offset[l]);
                if (index >= table.values.size()) Damaged();
                Drop(length);
                return table.values[index];
            }
        }
        Damaged(); // no code of the table: decoders call it a bad Huffman code
    }

    // A restart marker with the number that follows in turn: the rest of the byte is padding.
    void Restart(int number) {
        const std::size_t at = MarkerAt();
        std::size_t p = at;
        while (p + 1 < data_.size() && data_[p + 1] == 0xFF)
            ++p;
        if (p + 1 >= data_.size() || data_[p + 1] != 0xD0 + number) Damaged();
        p_ = p + 2;
        buffer_ = 0;
        held_ = 0;
        at_marker_ = false;
    }

    // Where the coded data ends: every whole byte was used, and a marker comes next (a decoder
    // complains of bytes it had no use for).
    std::size_t End() { return MarkerAt(); }

private:
    // Loads whole bytes behind the bits held, up to a marker or the end of the data.
    void Fill() {
        while (held_ <= 56 && !at_marker_ && p_ < data_.size()) {
            const std::uint8_t byte = data_[p_];
            if (byte == 0xFF) {
                // Only a stuffed zero makes 0xFF a data byte; anything else is a marker.
                if (p_ + 1 >= data_.size() || data_[p_ + 1] != 0x00) {
                    at_marker_ = true;
                    return;
                }
                ++p_;
            }
            ++p_;
            buffer_ |= std::uint64_t{byte} << (56 - held_);
            held_ += 8;
        }
    }

    void Drop(int count) {
        buffer_ <<= count;
        held_ -= count;
    }

    // The position of the marker after the bits used: no whole byte may be left unused.
    std::size_t MarkerAt() {
        if (held_ >= 8) Damaged();
        if (p_ + 1 >= data_.size() || data_[p_] != 0xFF || data_[p_ + 1] == 0x00) Damaged();
        return p_;
    }

    Bytes data_;
    std::size_t p_;
    std::uint64_t buffer_ = 0; // the bits held, the next one highest
    int held_ = 0;
    bool at_marker_ = false;
};

std::uint32_t CeilDiv(std::uint32_t value, std::uint32_t by) {
    return (value + by - 1) / by;
}

// A component's size in blocks.
std::uint32_t BlocksAcross(const Frame& frame, const Component& c) {
    return CeilDiv(CeilDiv(frame.width * static_cast<std::uint32_t>(c.horizontal),
                           static_cast<std::uint32_t>(frame.horizontal)),
                   8);
}
std::uint32_t BlocksDown(const Frame& frame, const Component& c) {
    return CeilDiv(CeilDiv(frame.height * static_cast<std::uint32_t>(c.vertical),
                           static_cast<std::uint32_t>(frame.vertical)),
                   8);
}

// The coded blocks of one scan, decoded as far as their codes go (no coefficient is kept but
// whether it is non-zero). Every unit of the scan must decode from its codes, the restart
// markers must come where the interval puts them, in turn, and the data must end where the
// last unit does. Returns the position of the marker after the data.
class ScanDecoder {
public:
    ScanDecoder(Bytes data, std::size_t p, const Frame& frame, const Scan& scan,
                std::uint32_t restart_interval)
        : bits_(data, p), frame_(frame), scan_(scan), restart_interval_(restart_interval) {}

    std::size_t Run() {
        const bool interleaved = scan_.components.size() > 1;
        std::uint32_t units = 0;
        std::uint32_t across = 0;
        if (interleaved) {
            across = CeilDiv(frame_.width, 8 * static_cast<std::uint32_t>(frame_.horizontal));
            units =
                across * CeilDiv(frame_.height, 8 * static_cast<std::uint32_t>(frame_.vertical));
        } else {
            Component& c = *scan_.components.front();
            across = BlocksAcross(frame_, c);
            units = across * BlocksDown(frame_, c);
            if (scan_.progressive && scan_.first > 0 && c.non_zero.empty())
                c.non_zero.assign(units, 0);
        }
        int restart = 0;
        for (std::uint32_t unit = 0; unit < units; ++unit) {
            if (restart_interval_ != 0 && unit != 0 && unit % restart_interval_ == 0) {
                bits_.Restart(restart);
                restart = (restart + 1) % 8;
                eob_run_ = 0;
            }
            if (interleaved) {
                for (std::size_t i = 0; i < scan_.components.size(); ++i) {
                    for (int b = 0; b < scan_.components[i]->blocks; ++b)
                        Block(i, nullptr);
                }
            } else {
                Component& c = *scan_.components.front();
                Block(0, c.non_zero.empty() ? nullptr : &c.non_zero[unit]);
            }
        }
        return bits_.End();
    }

private:
    void Block(std::size_t i, std::uint64_t* non_zero) {
        if (!scan_.progressive) {
            Sequential(i);
        } else if (scan_.first == 0) {
            // The DC coefficient: a coded difference first, one raw bit a refinement.
            if (scan_.high == 0) {
                bits_.Bits(bits_.Decode(*scan_.dc[i]));
            } else {
                bits_.Bit();
            }
        } else if (scan_.high == 0) {
            FirstAc(i, *non_zero);
        } else {
            RefineAc(i, *non_zero);
        }
    }

    void Sequential(std::size_t i) {
        bits_.Bits(bits_.Decode(*scan_.dc[i]));
        Band(i, 1, 63, nullptr);
    }

    void FirstAc(std::size_t i, std::uint64_t& non_zero) {
        if (eob_run_ > 0) {
            --eob_run_;
            return;
        }
        const std::uint32_t ended = Band(i, scan_.first, scan_.last, &non_zero);
        eob_run_ = ended == 0 ? 0 : ended - 1;
    }

    // The coded coefficients first to last of one block, each a run of zeros and a value, until
    // an end of block. Returns how many blocks that end closes, this one included (in a
    // progressive scan a run of them, counted in bits after the code), or 0 when the band was
    // coded to its last coefficient.
    std::uint32_t Band(std::size_t i, int first, int last, std::uint64_t* non_zero) {
        for (int k = first; k <= last; ++k) {
            const std::uint8_t symbol = bits_.Decode(*scan_.ac[i]);
            const int run = symbol >> 4;
            const int size = symbol & 15;
            if (size != 0) {
                k += run;
                bits_.Bits(size);
                if (non_zero != nullptr && k < 64) *non_zero |= std::uint64_t{1} << k;
            } else if (run == 15) {
                k += 15;
            } else {
                return scan_.progressive ? (1u << run) + bits_.Bits(run) : 1;
            }
        }
        return 0;
    }

    // A refining scan adds one bit to every coefficient already non-zero in its band, and codes
    // runs of the others up to the coefficients that become non-zero now.
    void RefineAc(std::size_t i, std::uint64_t& non_zero) {
        int k = scan_.first;
        if (eob_run_ == 0) {
            for (; k <= scan_.last; ++k) {
                const std::uint8_t symbol = bits_.Decode(*scan_.ac[i]);
                const int run = symbol >> 4;
                const int size = symbol & 15;
                if (size != 0) {
                    if (size != 1) Damaged(); // decoders call any other size a bad code
                    bits_.Bit();
                } else if (run != 15) {
                    eob_run_ = (1u << run) + bits_.Bits(run);
                    break;
                }
                k = PassRun(k, run, non_zero);
                if (size != 0 && k < 64) non_zero |= std::uint64_t{1} << k;
            }
        }
        if (eob_run_ > 0) {
            for (; k <= scan_.last; ++k) {
                if (IsSet(non_zero, k)) bits_.Bit();
            }
            --eob_run_;
        }
    }

    static bool IsSet(std::uint64_t non_zero, int k) { return k < 64 && (non_zero >> k & 1u) != 0; }

    // From k on, refines the coefficients already non-zero and passes run of the zero ones;
    // returns the position of the next zero one, or the end of the band.
    int PassRun(int k, int run, std::uint64_t non_zero) {
        do {
            if (IsSet(non_zero, k)) {
                bits_.Bit();
            } else if (--run < 0) {
                break;
            }
            ++k;
        } while (k <= scan_.last);
        return k;
    }

    CodedBits bits_;
    const Frame& frame_;
    const Scan& scan_;
    std::uint32_t restart_interval_;
    std::uint32_t eob_run_ = 0;
};

// The body of the segment whose length field is at p: the length counts itself, and the
// segment must lie within the data.
Bytes SegmentBody(Bytes data, std::size_t p) {
    if (data.size() - p < 2) Damaged();
    const std::size_t length = std::size_t{data[p]} << 8 | data[p + 1];
    if (length < 2 || length > data.size() - p) Damaged();
    return data.subspan(p + 2, length - 2);
}

// The segments whose fields a decoder checks and complains of: the version of the common
// interchange header (major version 1), and the colour transform of Adobe's segment (none or
// YCbCr for three components, none or YCCK for four).
void CheckApplicationSegment(std::uint8_t code, Bytes body, const Frame* frame) {
    constexpr std::uint8_t kJfif[] = {'J', 'F', 'I', 'F', 0};
    if (code == 0xE0 && body.size() >= 14 &&
        std::equal(std::begin(kJfif), std::end(kJfif), body.begin()) && body[5] != 1) {
        Damaged();
    }
    constexpr std::uint8_t kAdobe[] = {'A', 'd', 'o', 'b', 'e'};
    if (code == 0xEE && frame != nullptr && body.size() >= 12 &&
        std::equal(std::begin(kAdobe), std::end(kAdobe), body.begin())) {
        const std::uint8_t transform = body[11];
        const std::size_t components = frame->components.size();
        if ((components == 3 && transform > 1) ||
            (components == 4 && transform != 0 && transform != 2)) {
            Damaged();
        }
    }
}

bool IsAdobeSegment(std::uint8_t code, Bytes body) {
    constexpr std::uint8_t kAdobe[] = {'A', 'd', 'o', 'b', 'e'};
    return code == 0xEE && body.size() >= 5 &&
           std::equal(std::begin(kAdobe), std::end(kAdobe), body.begin());
}

// What the segments read so far have defined.
struct Segments {
    DefinedTables defined;
    Frame frame;
    bool frame_found = false;
    bool scanned = false;
    Bytes adobe; // the last Adobe segment, judged against the frame
};

// The code of the marker at p, which moves past it. Between segments only a marker may stand,
// after any fill bytes; data that ends before a frame holds no picture and is refused silently.
std::uint8_t NextMarker(Bytes data, std::size_t& p, bool frame_found) {
    if (p < data.size() && data[p] != 0xFF) Damaged();
    while (p < data.size() && data[p] == 0xFF)
        ++p;
    if (p >= data.size()) {
        if (!frame_found) throw JpegFailure{kRefusedSilently};
        Damaged();
    }
    return data[p++];
}

// At the end of the image every component needs a scan, or the picture lacks a colour.
void FinishPicture(const Segments& segments) {
    if (!segments.frame_found) throw JpegFailure{kRefusedSilently};
    if (!segments.scanned ||
        std::any_of(segments.frame.components.begin(), segments.frame.components.end(),
                    [](const Component& c) { return !c.scanned; })) {
        Damaged();
    }
}

// Markers other than these stand alone (a second start, a restart outside a scan, the temporary
// marker), are reserved or belong to extensions no decoder reads.
bool IsKnownSegment(std::uint8_t code) {
    return IsFrameHeader(code) || code == kHuffmanTables || code == 0xC8 ||
           code == kArithmeticConditioning || code == kStartOfScan || code == kQuantisationTables ||
           code == kLineCount || code == kRestartInterval || (code >= 0xE0 && code <= 0xEF) ||
           code == kComment;
}

// Quantisation tables, Huffman tables and the restart interval; other segments define none.
void ReadTableSegment(std::uint8_t code, Bytes body, DefinedTables& defined) {
    if (code == kQuantisationTables) {
        if (!ReadQuantisationTables(body, defined)) Damaged();
    } else if (code == kHuffmanTables) {
        if (!ReadHuffmanTables(body, defined)) Damaged();
    } else if (code == kRestartInterval) {
        if (body.size() != 2) Damaged();
        defined.restart_interval = std::uint32_t{body[0]} << 8 | body[1];
    }
}

// An application segment: checked as a decoder checks it, Adobe's kept for the first scan.
void ReadApplicationSegment(std::uint8_t code, Bytes body, Segments& segments, JpegResult& result) {
    // The inverted CMYK samples that Adobe's encoders write are announced here.
    if (!segments.frame_found && IsAdobeSegment(code, body)) result.inverted = true;
    CheckApplicationSegment(code, body, segments.frame_found ? &segments.frame : nullptr);
    if (IsAdobeSegment(code, body)) segments.adobe = body;
}

// A segment other than a scan.
void ReadSegment(std::uint8_t code, Bytes body, Segments& segments, JpegResult& result) {
    if (IsFrameHeader(code)) {
        if (segments.frame_found) Damaged(); // one picture has one frame
        segments.frame = ReadFrame(code, body, result);
        segments.frame_found = true;
    } else if (code == 0xC8 || code == kArithmeticConditioning) {
        throw JpegFailure{kErrInvalidCall}; // extensions and arithmetic coding
    } else if (code >= 0xE0 && code <= 0xEF) {
        ReadApplicationSegment(code, body, segments, result);
    } else {
        ReadTableSegment(code, body, segments.defined);
    }
}

// A scan header and the coded data from next on; returns the position of the marker after it.
std::size_t ReadScanSegment(Bytes data, std::size_t next, Bytes body, Segments& segments) {
    if (!segments.frame_found) Damaged(); // a scan needs the frame it belongs to
    // The decoder judges Adobe's segment against the frame when the first scan starts.
    if (!segments.scanned && !segments.adobe.empty())
        CheckApplicationSegment(0xEE, segments.adobe, &segments.frame);
    const Scan scan = ReadScan(body, segments.frame, segments.defined);
    segments.scanned = true;
    return ScanDecoder(data, next, segments.frame, scan, segments.defined.restart_interval).Run();
}

// Walks the segments from just after the start-of-image marker to the end-of-image marker.
void WalkSegments(Bytes data, std::size_t p, JpegResult& result) {
    Segments segments;
    for (;;) {
        const std::uint8_t code = NextMarker(data, p, segments.frame_found);
        if (code == kEndOfImage) {
            FinishPicture(segments);
            return;
        }
        if (!IsKnownSegment(code)) Damaged();
        const Bytes body = SegmentBody(data, p);
        const std::size_t next = p + 2 + body.size();
        if (code == kStartOfScan) {
            p = ReadScanSegment(data, next, body, segments);
        } else {
            ReadSegment(code, body, segments, result);
            p = next;
        }
    }
}

} // namespace

JpegResult ReadJpeg(std::span<const std::uint8_t> data) {
    JpegResult result;
    if (data.size() < 2) {
        result.error = kErrFileNotFound;
        return result;
    }
    const std::size_t last = data.size() - 1;
    if (last <= 10) {
        result.error = kRefusedSilently;
        return result;
    }
    const std::size_t limit = last - 10;
    std::size_t p = 0;
    while (p < limit && !(data[p] == 0xFF && data[p + 1] == kStartOfImage && data[p + 2] == 0xFF))
        ++p;
    if (p >= limit) {
        // Data without a start-of-image marker would become an image object of no size.
        result.error = kRefusedSilently;
        return result;
    }
    result.start = p;
    try {
        WalkSegments(data, p + 2, result);
    } catch (const JpegFailure& failure) {
        const std::size_t start = result.start;
        result = JpegResult{};
        result.start = start;
        result.error = failure.number;
    }
    return result;
}

} // namespace pagora::detail
