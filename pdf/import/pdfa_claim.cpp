#include "pdf/import/pdfa_claim.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pagora::detail {

namespace {

constexpr std::string_view kIdentificationSchema = "http://www.aiim.org/pdfa/ns/id/";
constexpr std::string_view kRdfSyntax = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";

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

// The value of a digit of a character reference; -1 for a character that is none.
int DigitValue(char c, bool hex) {
    if (c >= '0' && c <= '9') return c - '0';
    if (hex && c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (hex && c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Appends the character a character reference names ("#38", "#x26": the text between "&" and
// ";"); false for one that names no character.
bool AppendCharacterReference(std::string_view name, std::string& out) {
    const bool hex = name[1] == 'x';
    const std::string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty() || digits.size() > 8) return false;
    std::uint32_t point = 0;
    for (const char c : digits) {
        const int digit = DigitValue(c, hex);
        if (digit < 0) return false;
        point = point * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
    }
    return AppendUtf8(out, point);
}

// Appends the character a reference names (the text between "&" and ";"): one of the five
// entities XML defines, or a character reference; false for anything else.
bool AppendReference(std::string_view name, std::string& out) {
    static constexpr std::pair<std::string_view, char> kEntities[] = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    for (const auto& [entity, character] : kEntities) {
        if (name == entity) {
            out += character;
            return true;
        }
    }
    return name.size() >= 2 && name[0] == '#' && AppendCharacterReference(name, out);
}

// Character data with its references replaced; false for a reference XML does not define.
bool DecodeText(std::string_view text, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        const std::size_t end = text.find(';', i);
        if (end == std::string_view::npos) return false;
        if (!AppendReference(text.substr(i + 1, end - i - 1), out)) return false;
        i = end;
    }
    return true;
}

// The part a property's value names: a whole number written alone, nothing around it (a value
// is its text as it stands, and " 1 " is no integer); 0 for anything else.
int PartNumber(std::string_view value) {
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
// Where an element stands in the packet's model: the RDF element at the top (the root, or the
// root's child), a description directly inside it, whose properties are the document's, or
// anything else.
enum class Place { kOther, kRdf, kDescription };

struct Scope {
    std::string name;
    std::vector<std::pair<std::string, std::string>> bindings;
    Place place = Place::kOther;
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

    // Whether a qualified name is the local name in the namespace. An element without a prefix
    // is in the default namespace; an attribute without one is in none.
    bool Names(std::string_view name, bool element, std::string_view uri,
               std::string_view local) const {
        const std::size_t colon = name.find(':');
        if (colon == std::string_view::npos && !element) return false;
        if ((colon == std::string_view::npos ? name : name.substr(colon + 1)) != local)
            return false;
        const std::string* bound =
            Namespace(colon == std::string_view::npos ? std::string_view() : name.substr(0, colon));
        return bound != nullptr && *bound == uri;
    }

    bool IsPart(std::string_view name, bool element) const {
        return Names(name, element, kIdentificationSchema, "part");
    }

    // The place of the element just opened, from its parent's.
    Place PlaceOfLast() const {
        const std::string& name = scopes_.back().name;
        const std::size_t depth = scopes_.size();
        if (depth <= 2 && Names(name, true, kRdfSyntax, "RDF")) return Place::kRdf;
        const bool in_rdf = depth >= 2 && scopes_[depth - 2].place == Place::kRdf;
        if (in_rdf && Names(name, true, kRdfSyntax, "Description")) return Place::kDescription;
        return Place::kOther;
    }

    // Whether the element just opened is a property of the document's descriptions.
    bool InDescription() const {
        const std::size_t depth = scopes_.size();
        return depth >= 2 && scopes_[depth - 2].place == Place::kDescription;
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

    // Reads one attribute, name = "value", its references replaced; false for anything else.
    bool ReadAttribute(Attribute& attribute) {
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
        return true;
    }

    // Reads the attributes of a start tag up to its ">" or "/>": the namespaces they bind go to
    // the scope, the others to attributes. False for a tag that is not well formed.
    bool ReadAttributes(Scope& scope, std::vector<Attribute>& attributes) {
        for (;;) {
            const std::size_t before = pos_;
            SkipSpace();
            if (pos_ >= xml_.size()) return false;
            if (xml_[pos_] == '>' || xml_.substr(pos_, 2) == "/>") return true;
            if (pos_ == before) return false; // attributes are parted by white space
            Attribute attribute;
            if (!ReadAttribute(attribute)) return false;
            if (attribute.name == "xmlns") {
                scope.bindings.emplace_back("", attribute.value);
            } else if (attribute.name.rfind("xmlns:", 0) == 0) {
                scope.bindings.emplace_back(attribute.name.substr(6), attribute.value);
            } else {
                attributes.push_back(std::move(attribute));
            }
        }
    }

    bool StartTag() {
        ++pos_;
        if (root_closed_ || scopes_.size() >= kMaxDepth) return false;
        Scope scope;
        scope.name = Name();
        if (scope.name.empty()) return false;
        std::vector<Attribute> attributes;
        if (!ReadAttributes(scope, attributes)) return false;
        const bool empty = xml_[pos_] == '/';
        pos_ += empty ? 2 : 1;
        if (!scopes_.empty()) scopes_.back().has_children = true;
        scopes_.push_back(std::move(scope));
        // The element's own bindings hold for its name and its attributes. Only a property of a
        // description at the top of the RDF element states the document's claim: one in a
        // history event, in another property's value or outside the RDF element says nothing of
        // this file.
        Scope& opened = scopes_.back();
        opened.place = PlaceOfLast();
        for (const Attribute& attribute : attributes) {
            if (part_ == 0 && opened.place == Place::kDescription && IsPart(attribute.name, false))
                part_ = PartNumber(attribute.value);
        }
        opened.part = InDescription() && IsPart(opened.name, true);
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
