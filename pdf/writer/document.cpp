// The document's life-cycle: the new object, Abort, BeginDoc and OpenDoc.
#include "pdf/writer/writer.h"

#include "pdf/content/content.h"
#include "pdf/fonts/fonts.h"
#include "pdf/writer/members.h"
#include "pdf/writer/outlines.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <system_error>
#include <utility>

namespace pagora {
namespace {

// A number as "%0*d" or "%0*lX" writes it: at least width characters, a sign counted among
// them, zeros between the sign and the digits. Written here rather than through the C library's
// formatting, whose code and locale set-up a fresh object would otherwise page in for two numbers.
template <typename Whole>
void AppendPadded(std::string& out, Whole value, int width, int base = 10) {
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value, base);
    std::string_view text(digits, static_cast<std::size_t>(result.ptr - digits));
    if (!text.empty() && text.front() == '-') {
        out += '-';
        text.remove_prefix(1);
        --width;
    }
    if (static_cast<int>(text.size()) < width)
        out.append(static_cast<std::size_t>(width) - text.size(), '0');
    for (const char c : text)
        out += c >= 'a' && c <= 'f' ? static_cast<char>(c - 'a' + 'A') : c;
}

// "D:yyyymmddhhmmss" and the local offset from UTC as "+hh'mm'".
std::string CreationDateText(const LocalTime& t) {
    const int offset = t.utc_offset_minutes;
    const int magnitude = offset < 0 ? -offset : offset;
    std::string text = "D:";
    AppendPadded(text, t.year, 4);
    for (const int part : {t.month, t.day, t.hour, t.minute, t.second})
        AppendPadded(text, part, 2);
    text += offset < 0 ? '-' : '+';
    AppendPadded(text, magnitude / 60, 2);
    text += '\'';
    AppendPadded(text, magnitude % 60, 2);
    text += '\'';
    return text;
}

// A random whole number from 0 to 16777215, halves going to the even neighbour.
long RandomPrefixNumber(PagoraHost& host) {
    host.Randomize();
    const double scaled = host.Random() * 16777215.0;
    // Rounded here for the fractions a host gives: the math library's rounding is one more
    // library entry to bind and page in for a fresh object.
    if (!(scaled >= 0 && scaled <= 16777215.0)) return static_cast<long>(std::nearbyint(scaled));
    const auto whole = static_cast<long>(scaled);
    const double rest = scaled - static_cast<double>(whole);
    return rest > 0.5 || (rest == 0.5 && whole % 2 != 0) ? whole + 1 : whole;
}

std::string UpperHex(long value, int width) {
    std::string text;
    AppendPadded(text, static_cast<unsigned long>(value), width, 16);
    return text;
}

// Abort gives every member its default except those it keeps.
void ResetWriterState(detail::WriterState& s) {
    detail::WriterState fresh;
    fresh.kept = std::move(s.kept);
    s = std::move(fresh); // closes an open output file as it stands
}

// What a document starts with beyond its members' defaults: its date, which is also its file's
// identifier, the prefix of its resource names and the root of its outline.
void StartDocument(Pagora::Members& m) {
    auto& s = m.writer;
    s.creation_date = CreationDateText(m.host->Now());
    s.file_id = s.creation_date;
    s.resource_prefix = "A" + UpperHex(RandomPrefixNumber(*m.host), 1) + "+";
    detail::AddBookmarkRecord(s, s.title.text, 0, 0);
}

} // namespace

// A new object's members hold their values after Abort already: resetting them would only page
// in the code that moves every subsystem's state, the largest the library has.
Pagora::Pagora(std::shared_ptr<PagoraHost> host) : m_(std::make_unique<Members>()) {
    m_->host = host ? std::move(host) : DefaultHost();
    try {
        StartDocument(*m_);
    } catch (...) {
        detail::RethrowFailure("Abort");
    }
}

void Pagora::Abort() try {
    ResetWriterState(m_->writer);
    detail::ResetFontState(*m_);
    detail::ResetContentState(m_->content);
    m_->import = detail::ImportState{}; // forgets every source document read
    StartDocument(*m_);
} catch (...) {
    detail::RethrowFailure("Abort");
}

std::string Pagora::BeginDoc(const std::string& strFileName) try {
    auto& s = m_->writer;
    std::string name = strFileName;
    // Each step runs even when an earlier one failed; the last failure is what ErrNumber tells.
    auto step = [&](auto&& action) {
        try {
            action();
        } catch (...) {
            detail::RecordFailure(s, "BeginDoc", name);
        }
    };
    // A second document on the same object would carry the first one's pages, fonts and
    // objects into its file: only Abort starts afresh. A name cut short by a NUL byte would
    // open another file than the one asked for.
    if (s.document_begun || name.find('\0') != std::string::npos) {
        const int number = s.document_begun ? detail::kErrInvalidCall : detail::kErrBadFileNumber;
        step([&] { detail::RaiseError(number, "BeginDoc"); });
        return std::string();
    }
    // A reusable object or tiling cell begun before the document would take every page's
    // drawing into a recording the document never had: the document starts with none.
    detail::DropOpenRecordings(s);
    long random_number = 0;
    step([&] { random_number = RandomPrefixNumber(*m_->host); });
    step([&] {
        if (s.output_file_number != 0) s.output.reset();
    });
    step([&] {
        if (name.empty()) name = "~" + UpperHex(random_number, 6) + ".pdf";
    });
    step([&] {
        s.output.reset();
        s.output_file_number = 1;
        s.output_file_name = name;
        s.output_position = 0;
        s.output.reset(std::fopen(name.c_str(), "wb"));
        if (!s.output) {
            detail::RaiseError(
                detail::FileErrorNumber(std::error_code(errno, std::generic_category()),
                                        detail::kErrPathNotFound),
                "BeginDoc");
        }
        s.document_begun = true;
    });
    // Without a file the header cannot be written: the failure that left no file is what the
    // caller is told, not the write that follows from it.
    step([&] {
        if (s.output)
            detail::WriteFileLine(s, "%PDF-1.3\n%\xFF\xFF\xFF\xFF\n% Pagora Library 2020.1");
    });
    step([&] { s.last_object_number = 3; });
    return s.output_file_name;
} catch (...) {
    detail::RecordFailure(m_->writer, "BeginDoc", strFileName);
    return std::string();
}

void Pagora::OpenDoc() try { m_->host->OpenDocument(m_->writer.output_file_name); } catch (...) {
    detail::RethrowFailure("OpenDoc");
}

} // namespace pagora
