// The stream encoders that WriteStream applies: each replaces the data by its encoded bytes.
#include "pdf/writer/stream_encoders.h"

#include "pdf/writer/ascii85.h"
#include "pdf/writer/ascii_hex.h"
#include "pdf/writer/deflate.h"
#include "pdf/writer/lzw.h"
#include "pdf/writer/run_length.h"
#include "pdf/writer/writer.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

namespace pagora::detail {
namespace {

std::span<const std::uint8_t> BytesOf(const std::string& data) {
    return {reinterpret_cast<const std::uint8_t*>(data.data()), data.size()};
}

void Replace(std::string& data, const std::vector<std::uint8_t>& encoded) {
    data.assign(reinterpret_cast<const char*>(encoded.data()), encoded.size());
}

// Above this size a stream pays for its own working memory easily, and keeping that much for the
// rest of the thread's life would cost more than it saves.
constexpr std::size_t kReusedFlateInputLimit = std::size_t{8} << 20;

void Deflate(std::span<const std::uint8_t> input, int level, std::string& out) {
    if (input.size() > kReusedFlateInputLimit) {
        FlateEncoder encoder;
        encoder.Encode(input, level, out);
        return;
    }
    // A document writes many small streams (every page's content); their dictionaries and token
    // buffers are kept from one to the next.
    thread_local FlateEncoder encoder;
    thread_local std::vector<std::uint8_t> coded;
    encoder.Encode(input, level, coded);
    Replace(out, coded);
}

// The largest piece a stage hands on at once.
constexpr std::size_t kStagePiece = std::size_t{64} << 10;

// Hands bytes on in pieces of at most kStagePiece, coded by code(input, output).
template <typename Code>
void InPieces(std::span<const std::uint8_t> bytes, ByteSink& next, std::vector<std::uint8_t>& out,
              Code code) {
    while (!bytes.empty()) {
        const std::size_t take = std::min(bytes.size(), kStagePiece);
        out.clear();
        code(bytes.first(take), out);
        next.Write(out);
        bytes = bytes.subspan(take);
    }
}

class AsciiHexStage : public ByteSink {
public:
    explicit AsciiHexStage(ByteSink& next) : next_(next) {}
    void Write(std::span<const std::uint8_t> bytes) override {
        InPieces(bytes, next_, out_, [](auto piece, auto& out) { AppendASCIIHex(piece, out); });
    }
    void Finish() override { next_.Finish(); }

private:
    ByteSink& next_;
    std::vector<std::uint8_t> out_;
};

// Whole groups of four bytes code the same wherever the input is cut; the group left over and
// the end marker wait for the end.
class Ascii85Stage : public ByteSink {
public:
    explicit Ascii85Stage(ByteSink& next) : next_(next) {}
    void Write(std::span<const std::uint8_t> bytes) override {
        while (!bytes.empty() && carry_.size() < 4) {
            carry_.push_back(bytes.front());
            bytes = bytes.subspan(1);
        }
        if (carry_.size() < 4) return;
        CodeGroups(carry_);
        carry_.clear();
        const std::size_t whole = bytes.size() / 4 * 4;
        InPieces(bytes.first(whole), next_, out_, [](auto piece, auto& out) {
            out = EncodeASCII85(piece);
            out.resize(out.size() - 2); // the end marker
        });
        carry_.assign(bytes.begin() + static_cast<std::ptrdiff_t>(whole), bytes.end());
    }
    void Finish() override {
        out_ = EncodeASCII85(carry_);
        next_.Write(out_);
        next_.Finish();
    }

private:
    void CodeGroups(std::span<const std::uint8_t> groups) {
        out_ = EncodeASCII85(groups);
        out_.resize(out_.size() - 2);
        next_.Write(out_);
    }

    ByteSink& next_;
    std::vector<std::uint8_t> carry_; // fewer than four bytes between calls
    std::vector<std::uint8_t> out_;
};

class RunLengthStage : public ByteSink {
public:
    explicit RunLengthStage(ByteSink& next) : next_(next) {}
    void Write(std::span<const std::uint8_t> bytes) override {
        while (!bytes.empty()) {
            const std::size_t take = std::min(bytes.size(), kStagePiece);
            pending_.insert(pending_.end(), bytes.begin(),
                            bytes.begin() + static_cast<std::ptrdiff_t>(take));
            bytes = bytes.subspan(take);
            out_.clear();
            const std::size_t coded = EncodeRunLengthPiece(pending_, false, out_);
            pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(coded));
            next_.Write(out_);
        }
    }
    void Finish() override {
        out_.clear();
        EncodeRunLengthPiece(pending_, true, out_);
        next_.Write(out_);
        next_.Finish();
    }

private:
    ByteSink& next_;
    std::vector<std::uint8_t> pending_; // the bytes the next piece decides on
    std::vector<std::uint8_t> out_;
};

// Deflate takes its input kFlatePiece bytes at a time. An input that fits in one piece is coded
// whole, as Deflate codes it; a longer one is coded as one stream whose matches and blocks run on
// across the pieces, which gives the very stream Deflate gives for it too.
class FlateStage : public ByteSink {
public:
    static constexpr std::size_t kFlatePiece = FlateEncoder::kLargestOneBlockInput;

    FlateStage(ByteSink& next, int level) : next_(next), level_(level) {
        // Room for a whole piece at once: grown by doubling, the piece would be copied and its
        // fresh pages first written twice over, which costs a short stream more than its coding.
        // The piece becomes the buffer of a longer stream, which goes on in it a while before it
        // drops what it has coded. Reserved pages the input never reaches are never touched.
        pending_.reserve(kFlatePiece + kFlatePiece / 4);
        AppendZlibHeader(out_);
        next_.Write(out_);
    }
    void Write(std::span<const std::uint8_t> bytes) override {
        adler_ = Adler32(bytes, adler_);
        while (!bytes.empty() && stream_ == nullptr) {
            // A full piece is coded only once more input shows it is not the last; it then
            // becomes the stream's own buffer, and later input goes to the stream as it comes.
            if (pending_.size() == kFlatePiece) {
                stream_ = std::make_unique<FlateStream>(level_);
                out_.clear();
                stream_->Write(std::move(pending_), out_);
                next_.Write(out_);
                break;
            }
            const std::size_t take = std::min(bytes.size(), kFlatePiece - pending_.size());
            pending_.insert(pending_.end(), bytes.begin(),
                            bytes.begin() + static_cast<std::ptrdiff_t>(take));
            bytes = bytes.subspan(take);
        }
        if (stream_ != nullptr && !bytes.empty()) {
            out_.clear();
            stream_->Write(bytes, out_);
            next_.Write(out_);
        }
    }
    void Finish() override {
        out_.clear();
        if (stream_ == nullptr)
            encoder_.EncodeRaw(pending_, level_, out_);
        else
            stream_->Finish(out_);
        AppendZlibTrailer(adler_, out_);
        next_.Write(out_);
        next_.Finish();
    }

private:
    ByteSink& next_;
    int level_;
    FlateEncoder encoder_;
    std::unique_ptr<FlateStream> stream_; // once the input is longer than a piece
    std::uint32_t adler_ = 1;
    std::vector<std::uint8_t> pending_; // the first piece, until the input outgrows it
    std::vector<std::uint8_t> out_;
};

// LZW's codes run on across the whole input; it is coded at the end.
class LzwStage : public ByteSink {
public:
    LzwStage(ByteSink& next, int level) : next_(next), level_(level) {}
    void Write(std::span<const std::uint8_t> bytes) override {
        whole_.insert(whole_.end(), bytes.begin(), bytes.end());
    }
    void Finish() override {
        const std::vector<std::uint8_t> out = EncodeLZW(whole_, level_);
        whole_ = {};
        next_.Write(out);
        next_.Finish();
    }

private:
    ByteSink& next_;
    int level_;
    std::vector<std::uint8_t> whole_;
};

} // namespace

std::unique_ptr<ByteSink> MakeEncoderStage(StreamEncoder encoder, int level, ByteSink& next) {
    switch (encoder) {
    case StreamEncoder::kRunLength:
        return std::make_unique<RunLengthStage>(next);
    case StreamEncoder::kFlate:
        return std::make_unique<FlateStage>(next, level);
    case StreamEncoder::kLzw:
        return std::make_unique<LzwStage>(next, level);
    case StreamEncoder::kAscii85:
        return std::make_unique<Ascii85Stage>(next);
    case StreamEncoder::kAsciiHex:
        return std::make_unique<AsciiHexStage>(next);
    }
    return nullptr;
}

bool EncodeStreamBytes(StreamEncoder encoder, std::span<const std::uint8_t> input, int level,
                       std::string& out) {
    switch (encoder) {
    case StreamEncoder::kRunLength:
        Replace(out, EncodeRunLength(input));
        return true;
    case StreamEncoder::kFlate:
        Deflate(input, level, out);
        return true;
    case StreamEncoder::kLzw:
        Replace(out, EncodeLZW(input, level));
        return true;
    case StreamEncoder::kAscii85:
        Replace(out, EncodeASCII85(input));
        return true;
    case StreamEncoder::kAsciiHex:
        Replace(out, EncodeASCIIHex(input));
        return true;
    }
    return false;
}

bool ApplyStreamEncoder(StreamEncoder encoder, std::string& data, int level) {
    std::string coded;
    if (!EncodeStreamBytes(encoder, BytesOf(data), level, coded)) return false;
    data.swap(coded);
    return true;
}

} // namespace pagora::detail
