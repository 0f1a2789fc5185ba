// The public loading of TrueType fonts from files.
#include "pdf/writer/Pagora.h"

#include "pdf/fonts/charset_differences.h"
#include "pdf/fonts/code_pages.h"
#include "pdf/fonts/font_file_source.h"
#include "pdf/fonts/font_names.h"
#include "pdf/fonts/font_registry.h"
#include "pdf/fonts/fonts.h"
#include "pdf/fonts/pdfa_fonts.h"
#include "pdf/fonts/truetype.h"
#include "pdf/fonts/truetype_font.h"
#include "pdf/writer/members.h"
#include "pdf/writer/writer.h"

#include <filesystem>
#include <optional>

namespace pagora {

namespace {

constexpr std::string_view kOperation = "AddFont";

// The name of a font whose file names none: its file name without blanks, so that the font
// still has an alias to be selected by and a base name.
std::string NameFromPath(const std::filesystem::path& path) {
    std::string name;
    for (const char c : path.stem().string()) {
        if (c != ' ') name += c;
    }
    return name.empty() ? std::string("TrueType") : name;
}

// The program's stream from its filter on: copied from the file as it lies when no encoder or
// cipher changes it, else coded from the whole file in memory.
std::optional<PdfError> WriteProgram(detail::WriterState& s, detail::FontFileSource& source) {
    const auto length = static_cast<std::int64_t>(source.Size());
    // The length fits: no font file larger than kMaxFontFileBytes is read.
    const auto length1 = static_cast<int>(length);
    if (detail::StreamKeptAsItIs(s, detail::StreamKind::kFile)) {
        return detail::WritePlainStream(s, length, length1,
                                        [&](const auto& take) { return source.CopyTo(take); });
    }
    detail::WriteStream(s, source.Whole(), 0, "", length1, detail::StreamKind::kFile);
    return std::nullopt;
}

} // namespace

std::string Pagora::AddFont(const std::string& TTFFile, const std::string& FontAlias, bool Embedded,
                            int Encoding) try {
    detail::WriterState& s = m_->writer;
    detail::FontState& fonts = m_->fonts;
    const auto record_error = [&](int number, std::string description) {
        detail::RecordError(s, PdfError(number, "", std::move(description)), kOperation, TTFFile);
    };
    // Archived documents embed every font; its charset stays, written in the form they allow.
    if (s.pdfa_mode) Embedded = true;
    // The alias becomes a PDF name, which cannot hold NUL.
    if (FontAlias.find('\0') != std::string::npos) {
        record_error(detail::kErrInvalidCall, detail::ErrorText(detail::kErrInvalidCall));
        return std::string();
    }
    const std::filesystem::path path(TTFFile);

    // The file is read in pieces: the tables' checks take what they need, and the program is
    // copied from the file to the document, so that a font of megabytes never stands in memory.
    // A program that is coded, enciphered or rewritten for an archive is read whole instead,
    // before anything of the font is written: the bytes written are then those checked, and a
    // file that changed since its tables were read leaves nothing behind.
    const bool read_whole =
        Embedded && (s.pdfa_mode || !detail::StreamKeptAsItIs(s, detail::StreamKind::kFile));
    std::optional<detail::FontFileSource> source;
    detail::TrueTypeMetrics metrics;
    try {
        source.emplace(TTFFile, kOperation);
        metrics = detail::ReadTrueType(*source, detail::GetCharsetUnicodeMap(Encoding));
        if (read_whole && metrics.failures.empty()) source->Whole();
    } catch (const PdfError& error) {
        // Nothing registered: a file that cannot be read gives no font to select.
        detail::RecordError(s, error, kOperation, TTFFile);
        return std::string();
    }
    for (const detail::TrueTypeFailure& failure : metrics.failures) {
        record_error(failure.number, detail::ErrorText(failure.number) + " (" + failure.step + ")");
    }
    // A file the reader could not walk through (text, a cut or damaged font) gives no font: its
    // widths and names would be guesses, and its program would break the document for viewers.
    // Nothing of it is registered or written; a later selection of the alias gets a standard
    // font.
    if (!metrics.failures.empty()) return std::string();
    if (metrics.full_name.empty()) metrics.full_name = NameFromPath(path);

    // The alias is spelled as SetFont spells the family it is given (without blanks, the
    // standard families under their own names, a charset other than Western appended to
    // those), so that SetFont with the alias finds this font and never another. A second font
    // under a name already taken gets a name of its own, so that the document never holds two
    // fonts under one resource name.
    std::string wanted = detail::CanonicalFamily(FontAlias);
    if (wanted.empty()) wanted = detail::CanonicalFamily(metrics.full_name);
    std::string alias =
        detail::UniqueAlias(fonts, detail::FontAlias(wanted, 0, Encoding), Encoding);
    const detail::OutputMark written = detail::MarkOutput(s);
    const std::size_t resources = s.font_resources.size();
    // A program copied from a file that changed while it was copied.
    std::optional<PdfError> changed;
    detail::FontRecord& record = detail::AddFontRecord(fonts);
    try {
        record.key = detail::UpperAscii(alias);
        record.alias = alias;
        record.charset = Encoding;
        if (Encoding != 0) record.differences = detail::GetCharsetDifferences(Encoding);
        detail::FillTrueTypeRecord(record, metrics);
        const std::string descriptor =
            detail::TrueTypeDescriptor(metrics, detail::FormatReal(s, metrics.italic_angle));
        if (s.pdfa_mode) {
            detail::WritePdfaTrueTypeFont(*m_, alias, source->Whole(), metrics, Encoding);
        } else if (!Embedded) {
            detail::WriteFont(*m_, alias, descriptor);
        } else {
            detail::WriteFont(*m_, alias, descriptor, [&]() -> std::optional<PdfError> {
                changed = WriteProgram(s, *source);
                return changed;
            });
        }
    } catch (...) {
        // Nothing is registered: a record without its dictionary would be named in content that
        // no font object answers, and a later selection of the alias gets a standard font
        // instead. The objects written (a program copied from a file that changed while it was
        // copied, finished with zeros) are cut from the file where it can be cut; where not,
        // they stay whole and named by nothing, and the alias is free for a later AddFont.
        fonts.list.pop_back();
        s.font_resources.resize(resources);
        detail::TakeBackObjects(s, written);
        detail::RecordFailure(s, kOperation, TTFFile);
        // A file that changed gives no font, as one that could not be read gives none; a
        // document that could not take a sound font (none open) still gives the alias.
        if (changed) return std::string();
    }
    return alias;
} catch (...) {
    detail::RecordFailure(m_->writer, "AddFont", TTFFile);
    return std::string();
}

} // namespace pagora
