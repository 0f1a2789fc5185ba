// Stream objects: the filter chain of each stream kind, the stream dictionary's tail and data.
#include "pdf/writer/writer.h"

#include "pdf/writer/members.h"
#include "pdf/writer/protection.h"
#include "pdf/writer/stream_encoders.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <system_error>
#include <vector>
#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace pagora::detail {
namespace {

struct KindSettings {
    int filters;
    int level;
};

KindSettings SettingsOf(const WriterState& s, StreamKind kind) {
    switch (kind) {
    case StreamKind::kImage:
        return {s.image_filters, s.image_level};
    case StreamKind::kFile:
        return {s.file_filters, s.file_level};
    default:
        return {s.content_filters, s.content_level};
    }
}

struct Filter {
    StreamEncoder encoder;
    const char* name;
};

// The encoders a stream applies, in order, each naming its filter in front of the list.
std::vector<Filter> FiltersOf(const WriterState& s, const KindSettings& settings,
                              std::string_view filter_text, std::string& list) {
    std::vector<Filter> filters;
    // "none" keeps the data as it is, the ASCII encoders included: an ASCII filter named in front
    // of "none" would make the list invalid, and the metadata stream that passes "none" must stay
    // unfiltered for PDF/A.
    if (filter_text == "none") return filters;
    list = std::string(filter_text);
    const auto add = [&](StreamEncoder encoder, const char* name) {
        if ((settings.filters & static_cast<int>(encoder)) == 0) return;
        filters.push_back({encoder, name});
    };
    if (filter_text.empty()) {
        add(StreamEncoder::kRunLength, "/RunLengthDecode ");
        add(StreamEncoder::kFlate, "/FlateDecode ");
        if (!s.pdfa_mode) add(StreamEncoder::kLzw, "/LZWDecode ");
    }
    add(StreamEncoder::kAscii85, "/ASCII85Decode ");
    add(StreamEncoder::kAsciiHex, "/ASCIIHexDecode ");
    return filters;
}

// The stream dictionary's tail up to "stream".
void WriteStreamHead(WriterState& s, std::string list, int length1, std::int64_t length) {
    if (!list.empty()) {
        if (list.find(' ') != std::string::npos) list = "[" + list + "]";
        WriteFileLine(s, "/Filter " + list);
    }
    if (length1 > 0) WriteFileLine(s, "/Length1 " + std::to_string(length1));
    WriteFileLine(s, "/Length " + std::to_string(length) + " >>\rstream");
}

// The last stage of a file's encoding: ciphers when the document is protected and writes to a
// temporary file, counting the bytes.
class TemporaryFileSink : public ByteSink {
public:
    TemporaryFileSink(std::FILE* file, Rc4Stream* cipher) : file_(file), cipher_(cipher) {}
    void Write(std::span<const std::uint8_t> bytes) override {
        if (bytes.empty()) return;
        std::span<const std::uint8_t> out = bytes;
        if (cipher_ != nullptr) {
            ciphered_.assign(bytes.begin(), bytes.end());
            cipher_->Apply(ciphered_);
            out = ciphered_;
        }
        errno = 0;
        if (std::fwrite(out.data(), 1, out.size(), file_) != out.size()) RaiseTemporaryFailure();
        length_ += static_cast<std::int64_t>(out.size());
    }
    void Finish() override {
        errno = 0;
        if (std::fflush(file_) != 0) RaiseTemporaryFailure();
    }
    std::int64_t Length() const { return length_; }

private:
    std::FILE* file_;
    Rc4Stream* cipher_;
    std::vector<std::uint8_t> ciphered_;
    std::int64_t length_ = 0;
};

// Codes what feed writes for the stream of the object numbered object_number through the kind's
// encoders (and the cipher) into a temporary file.
EncodedFile EncodeStream(WriterState& s, int object_number, StreamKind kind,
                         const std::function<void(ByteSink&)>& feed) {
    EncodedFile encoded;
    errno = 0;
    encoded.temporary.reset(OpenTemporaryFile());
    Rc4Stream cipher;
    if (s.encrypted) cipher = s.rc4.StreamFor(GetObjectKey(s, object_number));
    TemporaryFileSink sink(encoded.temporary.get(), s.encrypted ? &cipher : nullptr);
    // The chain is built from its end: the encoder applied first is the first to see the bytes,
    // and the list names it last.
    const KindSettings settings = SettingsOf(s, kind);
    const std::vector<Filter> filters = FiltersOf(s, settings, "", encoded.filters);
    std::vector<std::unique_ptr<ByteSink>> stages;
    ByteSink* first = &sink;
    for (auto filter = filters.rbegin(); filter != filters.rend(); ++filter) {
        stages.push_back(MakeEncoderStage(filter->encoder, settings.level, *first));
        first = stages.back().get();
    }
    for (const Filter& filter : filters)
        encoded.filters = filter.name + encoded.filters;
    feed(*first);
    first->Finish();
    encoded.length = sink.Length();
    return encoded;
}

std::span<const std::uint8_t> BytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

} // namespace

namespace {

constexpr std::string_view kTemporaryFailureSource = "Pagora.TemporaryFile";

// The temporary folder's failure: the number, and a description that names the folder (or says
// "temporary folder" where the system names none). The public operation names itself as the
// error goes out.
[[noreturn]] void RaiseTemporaryFolderFailure(int number) {
    std::error_code error;
    const std::string folder = std::filesystem::temp_directory_path(error).string();
    throw PdfError(number, std::string(kTemporaryFailureSource),
                   ErrorText(number) + " - " + (error ? std::string("temporary folder") : folder));
}

} // namespace

// The C library's tmpfile() ignores the temporary folder, and on Windows writes to the root of
// the drive, where a user may not create files.
std::FILE* OpenTemporaryFile() {
    std::error_code error;
    const std::string folder = std::filesystem::temp_directory_path(error).string();
    // A folder that is missing or no folder is no fault of the caller's files either.
    if (error) RaiseTemporaryFolderFailure(FileErrorNumber(error, kErrPathNotFound));
#ifdef _WIN32
    // The system makes the name and the empty file; "D" deletes it when it is closed.
    char name[MAX_PATH + 1];
    if (GetTempFileNameA(folder.c_str(), "pgr", 0, name) == 0) RaiseTemporaryFailure();
    std::FILE* file = std::fopen(name, "w+bD");
    if (file == nullptr) {
        const int cause = errno;
        std::remove(name);
        errno = cause;
        RaiseTemporaryFailure();
    }
    return file;
#else
    std::string name = folder + "/pagora-XXXXXX";
    const int descriptor = mkstemp(name.data());
    if (descriptor < 0) RaiseTemporaryFailure();
    unlink(name.c_str());
    std::FILE* file = fdopen(descriptor, "w+b");
    if (file == nullptr) {
        const int cause = errno;
        close(descriptor);
        errno = cause;
        RaiseTemporaryFailure();
    }
    return file;
#endif
}

void RaiseTemporaryFailure() {
    RaiseTemporaryFolderFailure(WriteFailureNumber());
}

bool IsTemporaryFailure(const PdfError& error) {
    return error.Source() == kTemporaryFailureSource;
}

std::optional<PdfError> WriteContentStream(WriterState& s, std::string_view head,
                                           HeldPageContent& content) {
    std::string list;
    const bool plain =
        FiltersOf(s, SettingsOf(s, StreamKind::kContent), "", list).empty() && !s.encrypted;
    if (content.spilled > 0) {
        // Whatever can fail on the temporary files fails here, before the stream's first byte:
        // a stream cut after its /Length would leave the page and every object after it broken.
        std::optional<EncodedFile> encoded;
        try {
            content.Flush();
            if (!plain) {
                // The /Length in front of the data is known once all of it is coded: the content
                // passes through the encoders into a file of its own rather than into memory
                // beside itself. The pieces stay until the coding is done, for the memory to
                // take over should the folder have no room.
                try {
                    encoded = EncodeStream(s, s.kept.current_object, StreamKind::kContent,
                                           [&](ByteSink& first) {
                                               first.Write(BytesOf(head));
                                               content.Visit(false, [&](std::string_view part) {
                                                   first.Write(BytesOf(part));
                                               });
                                           });
                } catch (const PdfError& error) {
                    // A folder that took the page's content but has no room left for its
                    // coding loses nothing: the content is coded in memory, as a page whose
                    // content never reached the folder is.
                    if (!IsTemporaryFailure(error)) throw;
                    content.Gather();
                }
            }
        } catch (const PdfError& error) {
            std::string nothing;
            WriteStream(s, nothing, 0, "none", 0, StreamKind::kContent);
            return error;
        }
        if (encoded) {
            WriteEncodedFile(s, *encoded);
            return std::nullopt;
        }
    }
    if (!plain) {
        JoinPageContent(head, content);
        WriteStream(s, content.last, 0, "", 0, StreamKind::kContent);
        return std::nullopt;
    }
    const std::int64_t length = static_cast<std::int64_t>(head.size()) + content.Size();
    WriteStreamHead(s, list, 0, length);
    // An archival reader wants an end of line before "endstream" even after no data at all.
    if (length > 0 || s.pdfa_mode) {
        WriteFileBytes(s, head);
        content.Visit(true, [&](std::string_view part) { WriteFileBytes(s, part); });
        WriteFileLine(s, "");
    }
    WriteFileLine(s, "endstream");
    return std::nullopt;
}

namespace {

// Codes input by the kind's encoders into coded, the first of them reading input where it lies,
// and puts each one's filter in front of list. Returns false when none applied (coded is then
// untouched).
bool ApplyEncoders(const WriterState& s, StreamKind kind, std::string_view filter_text,
                   std::span<const std::uint8_t> input, std::string& coded, std::string& list) {
    const KindSettings settings = SettingsOf(s, kind);
    bool applied = false;
    for (const Filter& filter : FiltersOf(s, settings, filter_text, list)) {
        const bool done = applied ? ApplyStreamEncoder(filter.encoder, coded, settings.level)
                                  : EncodeStreamBytes(filter.encoder, input, settings.level, coded);
        if (!done) continue;
        list = filter.name + list;
        applied = true;
    }
    return applied;
}

// The dictionary's tail, the data and "endstream".
void WriteStreamData(WriterState& s, std::string_view data, const std::string& list, int length1) {
    WriteStreamHead(s, list, length1, static_cast<std::int64_t>(data.size()));
    // An archival reader wants an end of line before "endstream" even after no data at all.
    if (!data.empty() || s.pdfa_mode) WriteFileLine(s, data);
    WriteFileLine(s, "endstream");
}

// The rest of a stream once its encoders have run: the cipher (in place), then the data.
void FinishStream(WriterState& s, std::string& data, int object_number, const std::string& list,
                  int length1) {
    if (s.encrypted) {
        if (object_number == 0) object_number = s.kept.current_object;
        if (!data.empty()) EncipherForObject(s, object_number, data);
    }
    WriteStreamData(s, data, list, length1);
}

} // namespace

void WriteStream(WriterState& s, std::string& data, int object_number, std::string_view filter_text,
                 int length1, StreamKind kind) {
    std::string list;
    std::string coded;
    if (ApplyEncoders(s, kind, filter_text, BytesOf(data), coded, list)) data.swap(coded);
    FinishStream(s, data, object_number, list, length1);
}

void WriteStream(WriterState& s, std::span<const std::uint8_t> data, int object_number,
                 std::string_view filter_text, int length1, StreamKind kind) {
    std::string list;
    std::string coded;
    if (!ApplyEncoders(s, kind, filter_text, data, coded, list)) {
        if (!s.encrypted) {
            WriteStreamData(s, {reinterpret_cast<const char*>(data.data()), data.size()}, list,
                            length1);
            return;
        }
        coded.assign(data.begin(), data.end());
    }
    FinishStream(s, coded, object_number, list, length1);
}

EncodedFile EncodeFile(WriterState& s, std::FILE* source, int object_number, StreamKind kind,
                       std::string_view operation) {
    return EncodeStream(s, object_number, kind, [&](ByteSink& first) {
        std::vector<std::uint8_t> buffer(std::size_t{64} << 10);
        std::size_t got = 0;
        errno = 0;
        while ((got = std::fread(buffer.data(), 1, buffer.size(), source)) > 0)
            first.Write(std::span(buffer.data(), got));
        if (std::ferror(source) != 0) RaiseReadFailure(operation);
    });
}

void WriteEncodedFile(WriterState& s, EncodedFile& encoded) {
    WriteStreamHead(s, encoded.filters, 0, encoded.length);
    std::FILE* file = encoded.temporary.get();
    std::rewind(file);
    std::vector<char> buffer(std::size_t{64} << 10);
    std::int64_t left = encoded.length;
    while (left > 0) {
        const std::size_t want = static_cast<std::size_t>(
            std::min<std::int64_t>(left, static_cast<std::int64_t>(buffer.size())));
        errno = 0;
        if (std::fread(buffer.data(), 1, want, file) != want) RaiseTemporaryFailure();
        WriteFileBytes(s, std::string_view(buffer.data(), want));
        left -= static_cast<std::int64_t>(want);
    }
    if (encoded.length > 0) WriteFileLine(s, "");
    WriteFileLine(s, "endstream");
}

bool StreamKeptAsItIs(const WriterState& s, StreamKind kind) {
    std::string list;
    return FiltersOf(s, SettingsOf(s, kind), "", list).empty() && !s.encrypted;
}

std::optional<PdfError>
WritePlainStream(WriterState& s, std::int64_t length, int length1,
                 const std::function<std::optional<PdfError>(
                     const std::function<void(std::span<const std::uint8_t>)>&)>& feed) {
    WriteStreamHead(s, "", length1, length);
    std::int64_t left = length;
    std::optional<PdfError> failure = feed([&](std::span<const std::uint8_t> piece) {
        const auto size = static_cast<std::size_t>(std::min<std::int64_t>(left, std::ssize(piece)));
        WriteFileBytes(s, {reinterpret_cast<const char*>(piece.data()), size});
        left -= static_cast<std::int64_t>(size);
    });
    if (left > 0) {
        const std::string zeros(static_cast<std::size_t>(std::min<std::int64_t>(left, 65536)),
                                '\0');
        while (left > 0) {
            const std::int64_t size = std::min<std::int64_t>(left, std::ssize(zeros));
            WriteFileBytes(s, std::string_view(zeros.data(), static_cast<std::size_t>(size)));
            left -= size;
        }
    }
    // An archival reader wants an end of line before "endstream" even after no data at all.
    if (length > 0 || s.pdfa_mode) WriteFileLine(s, "");
    WriteFileLine(s, "endstream");
    return failure;
}

int WriteTextStream(WriterState& s, std::string_view text) {
    const int number = BeginIndirectObject(s, 0);
    WriteFileLine(s, "<<");
    std::string data(text);
    WriteStream(s, data, 0, "", 0, StreamKind::kContent);
    EndIndirectObject(s);
    return number;
}

} // namespace pagora::detail

namespace pagora {

void Pagora::SetCompression(int ForText, int ForImage, int ForEmbeddedFile) try {
    auto& s = m_->writer;
    s.content_filters = ForText & 0xFF;
    s.content_level = (ForText & 0xF00) >> 8;
    s.image_filters = ForImage & 0xFF;
    s.image_level = (ForImage & 0xF00) >> 8;
    s.file_filters = ForEmbeddedFile & 0xFF;
    s.file_level = (ForEmbeddedFile & 0xF00) >> 8;
} catch (...) {
    detail::RethrowFailure("SetCompression");
}

} // namespace pagora
