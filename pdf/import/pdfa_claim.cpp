#include "pdf/import/pdfa_claim.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace pagora::detail {

namespace {

constexpr std::string_view kIdentificationSchema = "http://www.aiim.org/pdfa/ns/id/";

// Packets are small; one past this many nested elements is no packet a producer writes, and
// the walk keeps its scopes on the heap whatever the depth.
constexpr std::size_t kMaxDepth = 512;

bool IsXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsNameEnd(char c) {
    return IsXmlSpace(c) || c == '=' || c == '>' || c == '/' || c == '"' || c == '\'' || c == '<';
}

// Appends the character as UTF-8; false for one that is no character.
bool AppendUtf8(std::string& out, std::uint32_t point) {
    if (point == 0 || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return false;
    if (point < 0x80) {
        out += static_cast<char>(point);
    } else if (point < 0x800) {
        out += static_cast<char>(0xC0 | point >> 6);
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        out += static_cast<char>(0xE0 | point >> 12);
        out += static_cast<char>(0x80 | (point >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | point >> 18);
        out += static_cast<char>(0x80 | (point >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (point >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    }
    return true;
}

// Character data with its references replaced; false for a reference XML does not define.
// NOLINTNEXTLINE(readability-function-cognitive-complexity): one switch over XML's references
bool DecodeText(std::string_view text, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        const std::size_t end = text.find(';', i);
        if (end == std::string_view::npos) return false;
        const std::string_view name = text.substr(i + 1, end - i - 1);
        i = end;
        if (name == "amp") {
            out += '&';
        } else if (name == "lt") {
            out += '<';
        } else if (name == "gt") {
            out += '>';
        } else if (name == "quot") {
            out += '"';
        } else if (name == "apos") {
            out += '\'';
        } else if (name.size() >= 2 && name[0] == '#') {
            const bool hex = name[1] == 'x';
            const std::string_view digits = name.substr(hex ? 2 : 1);
            if (digits.empty() || digits.size() > 8) return false;
            std::uint32_t point = 0;
            for (const char c : digits) {
                int digit = -1;
                if (c >= '0' && c <= '9') digit = c - '0';
                if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
                if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
                if (digit < 0) return false;
                point = point * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
            }
            if (!AppendUtf8(out, point)) return false;
        } else {
            return false;
        }
    }
    return true;
}

// The part a property's value names: a whole number, white space around it; 0 for anything else.
int PartNumber(std::string_view value) {
    while (!value.empty() && IsXmlSpace(value.front()))
        value.remove_prefix(1);
    while (!value.empty() && IsXmlSpace(value.back()))
        value.remove_suffix(1);
    if (value.empty() || value.size() > 3) return 0;
    int part = 0;
    for (const char c : value) {
        if (c < '0' || c > '9') return 0;
        part = part * 10 + (c - '0');
    }
    return part;
}

struct Attribute {
    std::string name;
    std::string value;
};

// One element open in the walk: the namespaces it binds (prefix, URI; "" the default) and, for
// an identification part, the text it holds so far.
struct Scope {
    std::string name;
    std::vector<std::pair<std::string, std::string>> bindings;
    bool part = false;
    bool has_children = false;
    std::string text;
};

class PacketReader {
public:
    explicit PacketReader(std::string_view packet) : xml_(packet) {}

    int Read() {
        // A byte order mark in UTF-8 may open the packet.
        if (xml_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
        while (pos_ < xml_.size()) {
            if (xml_[pos_] != '<') {
                if (!Text()) return 0;
            } else if (!Markup()) {
                return 0;
            }
        }
        // A packet cut before its end claims nothing, whatever it held so far.
        return root_closed_ && scopes_.empty() ? part_ : 0;
    }

private:
    // The URI a prefix stands for where the walk is; none for a prefix no element binds.
    const std::string* Namespace(std::string_view prefix) const {
        for (auto scope = scopes_.rbegin(); scope != scopes_.rend(); ++scope) {
            for (const auto& [bound, uri] : scope->bindings)
                if (bound == prefix) return &uri;
        }
        return nullptr;
    }

    // Whether a qualified name is the identification schema's "part". An element without a
    // prefix is in the default namespace; an attribute without one is in none.
    bool IsPart(std::string_view name, bool element) const {
        const std::size_t colon = name.find(':');
        if (colon == std::string_view::npos && !element) return false;
        const std::string_view local =
            colon == std::string_view::npos ? name : name.substr(colon + 1);
        if (local != "part") return false;
        const std::string* uri =
            Namespace(colon == std::string_view::npos ? std::string_view() : name.substr(0, colon));
        return uri != nullptr && *uri == kIdentificationSchema;
    }

    bool Text() {
        const std::size_t end = std::min(xml_.find('<', pos_), xml_.size());
        const std::string_view raw = xml_.substr(pos_, end - pos_);
        pos_ = end;
        if (scopes_.empty()) {
            for (const char c : raw)
                if (!IsXmlSpace(c)) return false; // text outside the root element
            return true;
        }
        std::string text;
        if (!DecodeText(raw, text)) return false;
        if (scopes_.back().part) scopes_.back().text += text;
        return true;
    }

    bool Skip(std::string_view close) {
        const std::size_t end = xml_.find(close, pos_);
        if (end == std::string_view::npos) return false;
        pos_ = end + close.size();
        return true;
    }

    bool Markup() {
        const std::string_view rest = xml_.substr(pos_);
        if (rest.substr(0, 4) == "<!--") return Skip("-->");
        if (rest.substr(0, 2) == "<?") return Skip("?>");
        if (rest.substr(0, 9) == "<![CDATA[") {
            if (scopes_.empty()) return false;
            const std::size_t begin = pos_ + 9;
            if (!Skip("]]>")) return false;
            if (scopes_.back().part) scopes_.back().text += xml_.substr(begin, pos_ - 3 - begin);
            return true;
        }
        // A document type could define entities of its own: no packet needs one.
        if (rest.substr(0, 2) == "<!") return false;
        if (rest.substr(0, 2) == "</") return EndTag();
        return StartTag();
    }

    std::string Name() {
        const std::size_t begin = pos_;
        while (pos_ < xml_.size() && !IsNameEnd(xml_[pos_]))
            ++pos_;
        return std::string(xml_.substr(begin, pos_ - begin));
    }

    void SkipSpace() {
        while (pos_ < xml_.size() && IsXmlSpace(xml_[pos_]))
            ++pos_;
    }

    bool EndTag() {
        pos_ += 2;
        const std::string name = Name();
        SkipSpace();
        if (scopes_.empty() || pos_ >= xml_.size() || xml_[pos_] != '>' ||
            scopes_.back().name != name)
            return false;
        ++pos_;
        Close();
        return true;
    }

    void Close() {
        const Scope& closed = scopes_.back();
        if (closed.part && !closed.has_children && part_ == 0) part_ = PartNumber(closed.text);
        scopes_.pop_back();
        if (scopes_.empty()) root_closed_ = true;
    }

    // NOLINTNEXTLINE(readability-function-cognitive-complexity): a tag's attributes in one pass
    bool StartTag() {
        ++pos_;
        if (root_closed_ || scopes_.size() >= kMaxDepth) return false;
        Scope scope;
        scope.name = Name();
        if (scope.name.empty()) return false;
        std::vector<Attribute> attributes;
        for (;;) {
            const std::size_t before = pos_;
            SkipSpace();
            if (pos_ >= xml_.size()) return false;
            if (xml_[pos_] == '>' || xml_.substr(pos_, 2) == "/>") break;
            if (pos_ == before) return false; // attributes are parted by white space
            Attribute attribute;
            attribute.name = Name();
            SkipSpace();
            if (attribute.name.empty() || pos_ >= xml_.size() || xml_[pos_] != '=') return false;
            ++pos_;
            SkipSpace();
            if (pos_ >= xml_.size() || (xml_[pos_] != '"' && xml_[pos_] != '\'')) return false;
            const char quote = xml_[pos_++];
            const std::size_t end = xml_.find(quote, pos_);
            if (end == std::string_view::npos) return false;
            const std::string_view raw = xml_.substr(pos_, end - pos_);
            if (raw.find('<') != std::string_view::npos) return false;
            if (!DecodeText(raw, attribute.value)) return false;
            pos_ = end + 1;
            if (attribute.name == "xmlns") {
                scope.bindings.emplace_back("", attribute.value);
            } else if (attribute.name.rfind("xmlns:", 0) == 0) {
                scope.bindings.emplace_back(attribute.name.substr(6), attribute.value);
            } else {
                attributes.push_back(std::move(attribute));
            }
        }
        const bool empty = xml_[pos_] == '/';
        pos_ += empty ? 2 : 1;
        if (!scopes_.empty()) scopes_.back().has_children = true;
        scopes_.push_back(std::move(scope));
        // The element's own bindings hold for its name and its attributes.
        for (const Attribute& attribute : attributes) {
            if (part_ == 0 && IsPart(attribute.name, false)) part_ = PartNumber(attribute.value);
        }
        scopes_.back().part = IsPart(scopes_.back().name, true);
        if (empty) Close();
        return true;
    }

    std::string_view xml_;
    std::size_t pos_ = 0;
    std::vector<Scope> scopes_;
    bool root_closed_ = false;
    int part_ = 0;
};

} // namespace

int PdfaClaimedPart(std::string_view packet) {
    return PacketReader(packet).Read();
}

} // namespace pagora::detail
