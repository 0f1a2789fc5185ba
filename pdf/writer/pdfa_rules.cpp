#include "pdf/writer/pdfa_rules.h"

#include "pdf/fonts/code_pages.h"
#include "pdf/fonts/fonts.h"
#include "pdf/import/scanner.h"
#include "pdf/writer/form_levels.h"
#include "pdf/writer/writer.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace pagora::detail {

void RefuseInPdfa(const WriterState& s, std::string_view operation, std::string_view what) {
    if (!s.pdfa_mode) return;
    RaiseError(kErrInvalidCall, operation,
               std::string(what) + " cannot be part of a PDF/A document");
}

void DropPdfaClaim(WriterState& s, int error, std::string_view operation, std::string_view why) {
    if (!s.pdfa_mode) return;
    s.pdfa_broken = true;
    RecordError(s, PdfError(error, "", ErrorText(error)), operation,
                std::string(why) + ": the document is no PDF/A document");
}

namespace {

bool GateOpen(const WriterState& s) {
    return s.pdfa_mode && !s.pdfa_broken && s.pdfa_breach.empty();
}

// Keeps what a content stream paints at which level, for PdfaCheckFormNesting: a reusable
// object's under its name, any other stream's with the others. A copy of an object holds the
// same content as the object, and is counted as the object it copies.
void NoteNesting(WriterState& s, const SyntaxLimits& limits, const std::string* form) {
    if (form == nullptr) {
        for (const auto& [name, depth] : limits.Painted()) {
            int& deepest = s.pdfa_painted[CopiedObjectName(s, name)];
            deepest = std::max(deepest, depth);
        }
        return;
    }
    WriterState::FormNesting& nesting = s.pdfa_form_nesting[*form];
    nesting.deepest = limits.Deepest();
    nesting.painted.clear();
    for (const auto& [name, depth] : limits.Painted())
        nesting.painted.emplace_back(CopiedObjectName(s, name), depth);
}

// Judges the text that feed hands to the scanner, in one or more parts, as one text.
void Judge(WriterState& s, SyntaxLimits::Mode mode, const std::function<void(SyntaxLimits&)>& feed,
           const std::string* form = nullptr) {
    if (!GateOpen(s)) return;
    SyntaxLimits limits(mode);
    feed(limits);
    limits.Feed("\n");
    s.pdfa_breach = limits.Breach();
    if (mode == SyntaxLimits::Mode::kContent) NoteNesting(s, limits, form);
}

// Overwrites the identification part of the metadata packet with blanks: XML takes white space
// between its elements, and the file's offsets stay as they are.
void EraseWrittenClaim(WriterState& s) {
    if (s.pdfa_claim_offset < 0 || !s.output) return;
    std::FILE* file = s.output.get();
    const std::string blanks(s.pdfa_claim_length, ' ');
    errno = 0;
    if (std::fflush(file) != 0 || SeekFile(file, s.pdfa_claim_offset) != 0 ||
        std::fwrite(blanks.data(), 1, blanks.size(), file) != blanks.size() ||
        std::fseek(file, 0, SEEK_END) != 0) {
        RaiseOutputFailure(s, "EndDoc");
    }
    s.pdfa_claim_offset = -1;
}

} // namespace

void PdfaCheckContent(WriterState& s, std::string_view content) {
    Judge(s, SyntaxLimits::Mode::kContent, [&](SyntaxLimits& limits) { limits.Feed(content); });
}

void PdfaCheckContent(WriterState& s, HeldPageContent& content) {
    Judge(s, SyntaxLimits::Mode::kContent, [&](SyntaxLimits& limits) {
        content.Visit(false, [&](std::string_view part) { limits.Feed(part); });
    });
}

void PdfaCheckFormContent(WriterState& s, const std::string& name, std::string_view content) {
    Judge(
        s, SyntaxLimits::Mode::kContent, [&](SyntaxLimits& limits) { limits.Feed(content); },
        &name);
}

void PdfaCheckFormNesting(WriterState& s) {
    if (!GateOpen(s)) return;
    std::unordered_map<std::string, int> known;
    for (const auto& [name, depth] : s.pdfa_painted) {
        if (depth + FormLevels(s.pdfa_form_nesting, name, known) >= kMaxGraphicsStateDepth) {
            s.pdfa_breach = kDeepNesting;
            return;
        }
    }
}

void PdfaNoteFormLevels(WriterState& s, const std::string& name, int levels) {
    if (!GateOpen(s)) return;
    WriterState::FormNesting& nesting = s.pdfa_form_nesting[name];
    nesting.deepest = levels;
    nesting.painted.clear();
}

void PdfaCheckObjectText(WriterState& s, std::string_view text) {
    Judge(s, SyntaxLimits::Mode::kObject, [&](SyntaxLimits& limits) { limits.Feed(text); });
}

namespace {

bool DrawableInCharset(unsigned char byte, const CodePageMap& code_page) {
    const char32_t point = code_page[byte];
    return byte >= 32 && point >= 32 && !(point >= 0x7F && point <= 0x9F);
}

std::string ByteText(unsigned char byte) {
    char code[8];
    std::snprintf(code, sizeof code, "0x%02X", byte);
    return code;
}

} // namespace

void PdfaCheckDrawnBytes(WriterState& s, std::string_view text, const FontRecord& font) {
    if (!GateOpen(s)) return;
    const auto& code_page = GetCharsetUnicodeMap(font.charset);
    // The cause is written only for the byte that breaks the rule: every line drawn passes here.
    const auto where = [&font](unsigned char byte) {
        return " (" + ByteText(byte) + " in the charset " + std::to_string(font.charset) + ")";
    };
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (!DrawableInCharset(byte, code_page)) {
            s.pdfa_breach = "a byte with no glyph in its font" + where(byte);
            return;
        }
        // The reader would draw .notdef, which an archival file may not show.
        if (font.no_glyph[byte]) {
            s.pdfa_breach = "a byte with no glyph in the font " + font.base_name + where(byte);
            return;
        }
    }
}

void SettlePdfaClaim(WriterState& s) {
    if (!s.pdfa_mode || s.pdfa_broken) return;
    std::string cause = s.pdfa_breach;
    if (cause.empty()) cause = s.pdfa_syntax.Breach();
    if (cause.empty() && s.last_object_number > kMaxObjectNumber)
        cause = "more than 8,388,607 objects";
    if (cause.empty()) return;
    DropPdfaClaim(s, kErrInvalidCall, "EndDoc", cause);
    EraseWrittenClaim(s);
}

int PdfaAnnotationFlags(const WriterState& s, int flags) {
    if (!s.pdfa_mode) return flags;
    constexpr int kInvisible = 1, kHidden = 2, kPrint = 4, kNoView = 32, kToggleNoView = 256;
    return (flags & ~(kInvisible | kHidden | kNoView | kToggleNoView)) | kPrint;
}

void AppendInfoText(WriterState& s, std::string& out, const DocProperty& property) {
    AppendTextString(s, out, property.text, property.charset, s.pdfa_mode);
}

namespace {

// The colour of "c m y k k" (or "K") ending at token t as "r g b rg" (or "RG"); empty when the
// four operands are not numbers.
std::string RgbOperator(const WriterState& s, const std::vector<ScanToken>& tokens, std::size_t t) {
    double cmyk[4];
    for (std::size_t j = 0; j < 4; ++j) {
        const auto value = TokenNumber(tokens[t - 4 + j]);
        if (!value) return {};
        cmyk[j] = std::clamp(*value, 0.0, 1.0);
    }
    std::string out;
    for (std::size_t j = 0; j < 3; ++j)
        out += FormatReal(s, static_cast<float>((1 - cmyk[j]) * (1 - cmyk[3]))) + " ";
    return out + (tokens[t].text == "k" ? "rg" : "RG");
}

} // namespace

std::string PdfaRgbContent(const WriterState& s, std::string content) {
    if (!s.pdfa_mode) return content;
    const std::vector<ScanToken> tokens = ReadTokens(content);
    std::string out;
    std::size_t copied = 0;
    for (std::size_t t = 4; t < tokens.size(); ++t) {
        const bool cmyk = tokens[t].kind == ScanTokenKind::kKeyword &&
                          (tokens[t].text == "k" || tokens[t].text == "K");
        const std::string rgb = cmyk ? RgbOperator(s, tokens, t) : std::string();
        if (rgb.empty()) continue;
        const auto begin = static_cast<std::size_t>(tokens[t - 4].begin);
        out.append(content, copied, begin - copied);
        out += rgb;
        copied = static_cast<std::size_t>(tokens[t].end);
    }
    out.append(content, copied, std::string::npos);
    return out;
}

} // namespace pagora::detail
