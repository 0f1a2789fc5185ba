// Text helpers: literal strings, names, replacement, splitting and byte readers.
#include "pdf/fonts/code_pages.h"
#include "pdf/writer/doc_encoding.h"
#include "pdf/writer/pdf_syntax.h"
#include "pdf/writer/protection.h"
#include "pdf/writer/writer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>

namespace pagora::detail {

namespace {

// The letter after the backslash for each byte a literal string must escape, 0 for the others.
constexpr std::array<char, 256> kStringEscapes = [] {
    std::array<char, 256> escapes{};
    escapes['\\'] = '\\';
    escapes['('] = '(';
    escapes[')'] = ')';
    escapes['\r'] = 'r';
    escapes['\n'] = 'n';
    return escapes;
}();

// Whether any of the eight bytes of a word is one a literal string escapes: a byte equal to b
// leaves a zero byte in the word xor b, which the borrow of subtracting one from each byte shows.
bool HoldsEscapedByte(std::uint64_t word) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
    const auto holds = [word](unsigned char byte) {
        const std::uint64_t x = word ^ (kOnes * byte);
        return (x - kOnes) & ~x & kHighBits;
    };
    return (holds('\\') | holds('(') | holds(')') | holds('\r') | holds('\n')) != 0;
}

} // namespace

void AppendEscaped(std::string& out, std::string_view text) {
    // Runs of plain bytes are appended whole: most text has no byte to escape at all, and it is
    // passed over eight bytes at a time.
    std::size_t from = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        if (i + 8 <= text.size()) {
            std::uint64_t word = 0;
            std::memcpy(&word, text.data() + i, sizeof word);
            if (!HoldsEscapedByte(word)) {
                i += 8;
                continue;
            }
        }
        const std::size_t end = std::min(i + 8, text.size());
        for (; i < end; ++i) {
            const char escape = kStringEscapes[static_cast<unsigned char>(text[i])];
            if (escape == 0) continue;
            out.append(text.substr(from, i - from));
            out += '\\';
            out += escape;
            from = i + 1;
        }
    }
    out.append(text.substr(from));
}

std::string EscapeString(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    AppendEscaped(out, text);
    return out;
}

namespace {

// The bytes a literal holds, enciphered in pieces of this size when protected: a long text (a
// note, a title) is never copied whole on its way into the literal.
constexpr std::size_t kCipherPiece = std::size_t{1} << 16;

// The length of a text once escaped.
std::size_t EscapedSize(std::string_view text) {
    std::size_t size = text.size();
    for (const char c : text)
        size += kStringEscapes[static_cast<unsigned char>(c)] != 0 ? 1 : 0;
    return size;
}

// Appends "(" + the escaped bytes + ")" to out, the bytes being what produce hands to its
// argument piece by piece, enciphered as one string under the current object's key when the
// document is protected (the empty text never). The pieces are produced twice, once to size the
// literal and once to write it, so that out grows once and no whole copy of the bytes is made.
template <typename Produce>
void AppendProducedLiteral(WriterState& s, std::string& out, const Produce& produce) {
    std::string piece;
    const auto pass = [&s, &piece, &produce](const auto& use) {
        std::optional<Rc4Stream> cipher;
        produce([&](std::string_view bytes) {
            if (!s.encrypted) {
                use(bytes);
                return;
            }
            if (!cipher && !bytes.empty()) {
                int object = s.kept.current_object;
                cipher = s.rc4.StreamFor(GetObjectKey(s, object));
            }
            for (std::size_t at = 0; at < bytes.size(); at += kCipherPiece) {
                piece.assign(bytes.substr(at, kCipherPiece));
                cipher->Apply(
                    std::span(reinterpret_cast<std::uint8_t*>(piece.data()), piece.size()));
                use(std::string_view(piece));
            }
        });
    };
    std::size_t size = 2;
    pass([&size](std::string_view bytes) { size += EscapedSize(bytes); });
    // Room for the short entries and the end of the dictionary that follow the literal, which
    // would otherwise double a long text's string on its way out; a string that has the room
    // already is left as it is (asking again would double it all the same).
    constexpr std::size_t kRoomAfter = 256;
    if (out.capacity() - out.size() < size) out.reserve(out.size() + size + kRoomAfter);
    out += '(';
    pass([&out](std::string_view bytes) { AppendEscaped(out, bytes); });
    out += ')';
}

} // namespace

void AppendLiteral(WriterState& s, std::string& out, std::string_view text) {
    // The caller's text stays plain: a member formatted again inside another object is then
    // enciphered under that object's key.
    AppendProducedLiteral(s, out, [text](const auto& take) { take(text); });
}

std::string FormatLiteral(WriterState& s, std::string_view text) {
    std::string out;
    AppendLiteral(s, out, text);
    return out;
}

namespace {

// Whether a character may stand in a written text string as its own code: PDFDocEncoding defines
// the code and gives it that character. ASCII and Latin-1 agree with it but for the accents it
// puts at 0x18 to 0x1F, the marks and the euro sign it puts at 0x80 to 0xA0, and the codes it
// leaves undefined (the controls other than tab, LF and CR, 0x7F, 0x9F, 0xAD). A text holding any
// other character is written as UTF-16BE: a reader would show an undefined code as it pleases, and
// an archival file's properties would no longer match their metadata.
bool PlainInDocEncoding(char32_t point) {
    return point < 0x100 && kDocEncoding[point] == point &&
           DefinedInDocEncoding(static_cast<unsigned char>(point));
}

// Plain bytes that begin as a byte-order mark would be read as one ("\xFE\xFF" is "þÿ").
bool BeginsAsByteOrderMark(std::string_view plain) {
    return plain.starts_with("\xFE\xFF") || plain.starts_with("\xFF\xFE") ||
           plain.starts_with("\xEF\xBB\xBF");
}

void AppendUtf16(std::string& out, char32_t point) {
    const auto unit = [&out](char32_t value) {
        out += static_cast<char>(value >> 8 & 0xFF);
        out += static_cast<char>(value & 0xFF);
    };
    if (point < 0x10000) {
        unit(point);
        return;
    }
    unit(0xD800 + ((point - 0x10000) >> 10));
    unit(0xDC00 + ((point - 0x10000) & 0x3FF));
}

} // namespace

namespace {

// Hands the bytes of a caller's text as a PDF text string to take, in pieces: the text itself
// when it stands as it is, else its UTF-16BE form with the byte-order mark.
template <typename Take>
void ProduceTextString(std::string_view text, int charset, bool ascii_only, const Take& take) {
    const UnicodeMap& map = GetCharsetUnicodeMap(charset);
    bool plain = true;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (map[byte] != byte || !PlainInDocEncoding(byte) || (ascii_only && byte >= 0x80)) {
            plain = false;
            break;
        }
    }
    if (plain && !BeginsAsByteOrderMark(text)) {
        take(text);
        return;
    }
    std::string utf16 = "\xFE\xFF";
    utf16.reserve(std::min(2 + 2 * text.size(), 2 * kCipherPiece + 4));
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // The metadata of an archival document holds no control character but these three.
        if (ascii_only && byte < 0x20 && !DefinedInDocEncoding(byte)) continue;
        // Every code page maps into the basic plane.
        AppendUtf16(utf16, CodePageCharacter(map, byte));
        if (utf16.size() >= 2 * kCipherPiece) {
            take(std::string_view(utf16));
            utf16.clear();
        }
    }
    take(std::string_view(utf16));
}

} // namespace

void AppendTextString(WriterState& s, std::string& out, std::string_view text, int charset,
                      bool ascii_only) {
    AppendProducedLiteral(
        s, out, [&](const auto& take) { ProduceTextString(text, charset, ascii_only, take); });
}

std::string UnicodeTextString(std::u32string_view text) {
    std::string plain;
    plain.reserve(text.size());
    for (const char32_t point : text) {
        if (!PlainInDocEncoding(point)) break;
        plain += static_cast<char>(point);
    }
    if (plain.size() == text.size() && !BeginsAsByteOrderMark(plain)) return plain;
    std::string utf16 = "\xFE\xFF";
    utf16.reserve(2 + 2 * text.size());
    for (const char32_t point : text)
        AppendUtf16(utf16, point);
    return utf16;
}

std::string DocEncodingForm(std::u32string_view text, char missing) {
    std::string out;
    out.reserve(text.size());
    for (const char32_t point : text) {
        const int code = DocEncodingCode(point);
        out += code < 0 ? missing : static_cast<char>(code);
    }
    return out;
}

std::string FormatTextString(WriterState& s, std::string_view text, int charset) {
    std::string out;
    AppendTextString(s, out, text, charset);
    return out;
}

std::string FormatName(std::string_view text) {
    std::string out = "/";
    out += PdfNameText(text);
    return out;
}

namespace {

// The prefix of the names of copies: the document's, its closing "+" (or, with none drawn yet,
// nothing) followed by "~".
std::string CopyPrefix(const WriterState& s) {
    std::string prefix = s.resource_prefix;
    if (!prefix.empty() && prefix.back() == '+') prefix.pop_back();
    prefix += '~';
    return prefix;
}

} // namespace

std::string MovedCopyName(const WriterState& s, std::string_view alias, std::string_view token) {
    std::string name = "/" + CopyPrefix(s);
    name += PdfNameText(alias);
    name += '~';
    name += token;
    return name;
}

std::string CopiedObjectName(const WriterState& s, const std::string& written) {
    const std::string prefix = CopyPrefix(s);
    // The token holds no "~": the last one ends the alias, which may hold some.
    const std::size_t token = written.rfind('~');
    if (written.compare(0, prefix.size(), prefix) != 0 || token < prefix.size()) return written;
    return s.resource_prefix + written.substr(prefix.size(), token - prefix.size());
}

std::string ReplaceText(std::string_view text, std::string_view find, std::string_view replacement,
                        std::size_t start, int count) {
    if (find.empty() || count < 1 || start >= text.size()) return std::string(text);
    std::string out(text.substr(0, start));
    std::size_t pos = start;
    int done = 0;
    while (done < count) {
        const std::size_t hit = text.find(find, pos);
        if (hit == std::string_view::npos) break;
        out.append(text.substr(pos, hit - pos));
        out.append(replacement);
        pos = hit + find.size();
        ++done;
    }
    out.append(text.substr(pos));
    return out;
}

std::vector<std::string> SplitText(std::string_view text, std::string_view delimiter) {
    std::vector<std::string> pieces;
    if (text.empty() || delimiter.empty()) {
        pieces.emplace_back(text);
        return pieces;
    }
    std::size_t pos = 0;
    for (;;) {
        const std::size_t hit = text.find(delimiter, pos);
        if (hit == std::string_view::npos) break;
        pieces.emplace_back(text.substr(pos, hit - pos));
        pos = hit + delimiter.size();
    }
    pieces.emplace_back(text.substr(pos));
    return pieces;
}

std::int64_t ReadBigEndian(std::string_view bytes, std::size_t position, int size,
                           bool is_unsigned) {
    if (size != 2 && size != 4) return 0;
    const auto n = static_cast<std::size_t>(size);
    if (position > bytes.size() || bytes.size() - position < n) {
        RaiseError(kErrSubscript, "ReadBigEndian");
    }
    std::int64_t v = 0;
    for (std::size_t i = 0; i < n; ++i)
        v = v * 256 + static_cast<unsigned char>(bytes[position + i]);
    if (!is_unsigned) {
        const std::int64_t half = std::int64_t{1} << (8 * n - 1);
        if (v >= half) v -= half * 2;
    }
    return v;
}

std::string HexToBytes(std::string_view hex) {
    auto digit = [](char c) -> int {
        const int value = HexDigitValue(static_cast<unsigned char>(c));
        if (value < 0) RaiseError(kErrInvalidCall, "HexToBytes");
        return value;
    };
    std::string out;
    out.reserve(hex.size() / 2);
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out += static_cast<char>(digit(hex[i]) * 16 + digit(hex[i + 1]));
    }
    return out;
}

} // namespace pagora::detail
