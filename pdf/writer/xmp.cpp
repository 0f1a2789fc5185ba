// The XMP metadata packet that every document carries.
#include "pdf/writer/writer.h"

#include "pdf/fonts/code_pages.h"
#include "pdf/writer/document_metadata.h"

#include <initializer_list>
#include <string_view>
#include <utility>

namespace pagora::detail {
namespace {

// The bytes a character takes in the packet, as AppendXmlText writes it (code pages map into the
// basic plane: three bytes at most).
std::size_t XmlCharacterSize(char32_t point, bool keep_cr) {
    if (point == '&') return 5;
    if (point == '<' || point == '>') return 4;
    if (point == '\r') return keep_cr ? 5 : 1;
    if (point < 0x20 && point != '\t' && point != '\n') return 0;
    if (point < 0x80) return 1;
    return point < 0x800 ? 2 : 3;
}

const UnicodeMap& MapOf(const DocProperty& property) {
    return GetCharsetUnicodeMap(property.charset);
}

// The character a byte of a property stands for.
char32_t PropertyCharacter(const UnicodeMap& map, char c) {
    return CodePageCharacter(map, static_cast<unsigned char>(c));
}

// The bytes a property takes in the packet.
std::size_t XmlTextSize(const DocProperty& property, bool keep_cr) {
    const UnicodeMap& map = MapOf(property);
    std::size_t size = 0;
    for (const char c : property.text)
        size += XmlCharacterSize(PropertyCharacter(map, c), keep_cr);
    return size;
}

// Room for a whole packet: its properties and the fixed lines around them, so that it is written
// once into its place and never moved to a larger one on the way (a long title would otherwise
// be held two and three times over).
std::size_t PacketRoom(const WriterState& s, bool keep_cr) {
    constexpr std::size_t kFixedLines = 4096;
    std::size_t room = kFixedLines;
    for (const DocProperty* p :
         {&s.title, &s.subject, &s.author, &s.producer, &s.keywords, &s.creator})
        room += XmlTextSize(*p, keep_cr);
    return room;
}

// Appends a property as XML character data: the document's single-byte text in UTF-8, with the
// three characters XML reserves replaced by their entities and the control characters XML forbids
// left out.
void AppendXmlText(std::string& out, const DocProperty& property, bool keep_cr) {
    // Written into the packet character by character: a title may be long, and its UTF-8 form
    // or a second copy of it would double what the document holds.
    const UnicodeMap& map = MapOf(property);
    for (const char c : property.text) {
        const char32_t point = PropertyCharacter(map, c);
        switch (point) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '\r':
            // A reader of XML turns a raw CR into LF; a character reference keeps it, so that the
            // text read back equals the document's own property.
            out += keep_cr ? "&#xD;" : "\r";
            break;
        case '\t':
        case '\n':
            out += static_cast<char>(point);
            break;
        default:
            // Other control characters are not allowed anywhere in an XML document: one in a
            // title would make the whole packet unreadable.
            if (point >= 0x20) AppendUtf8(out, point);
        }
    }
}

// "D:yyyymmddhhmmss+hh'mm'" as "yyyy-mm-ddThh:mm:ss+hh:mm".
std::string XmpDate(const std::string& d) {
    if (d.size() < 22) return {};
    return d.substr(2, 4) + "-" + d.substr(6, 2) + "-" + d.substr(8, 2) + "T" + d.substr(10, 2) +
           ":" + d.substr(12, 2) + ":" + d.substr(14, 2) + d.substr(16, 3) + ":" + d.substr(20, 2);
}

constexpr std::string_view kDublinCore = "http://purl.org/dc/elements/1.1/";
constexpr std::string_view kPdfSchema = "http://ns.adobe.com/pdf/1.3/";
constexpr std::string_view kBasicSchema = "http://ns.adobe.com/xap/1.0/";

// Writes a packet line by line, in one of the two forms. An archival packet separates its lines
// by LF, keeps a CR in a property as a character reference (an XML reader would turn a raw one
// into LF), describes the document under rdf:about with each schema under its own prefix only;
// the packet of other documents keeps its long-standing form. It alone writes the lines of every
// packet, and it keeps the place of the identification lines it wrote, so that the claim can be
// taken back out of the written file whatever its lines say.
class PacketWriter {
public:
    PacketWriter(const WriterState& s, bool archival)
        : archival_(archival), separator_(archival ? '\n' : '\r') {
        packet_.text.reserve(PacketRoom(s, archival));
    }
    void Line(std::string_view text) {
        if (!packet_.text.empty()) packet_.text += separator_;
        packet_.text += text;
    }
    // The descriptions of the document's properties, schema by schema.
    void DocumentProperties(const WriterState& s) {
        const std::string d = XmpDate(s.creation_date);
        // The long-standing form sets the lines of its first two schemas one further in, and
        // names the basic schema "xap".
        const std::string in = archival_ ? "    " : "     ";
        const std::string basic = archival_ ? "xmp" : "xap";
        OpenDescription("dc", kDublinCore);
        if (archival_) Line("    <dc:format>application/pdf</dc:format>");
        Property(in + "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>", s.title,
                 "</rdf:li></rdf:Alt></dc:title>");
        Property(in + "<dc:description><rdf:Alt><rdf:li xml:lang='x-default'>", s.subject,
                 "</rdf:li></rdf:Alt></dc:description>");
        Property(in + "<dc:creator><rdf:Seq><rdf:li>", s.author,
                 "</rdf:li></rdf:Seq></dc:creator>");
        Line("  </rdf:Description>");
        OpenDescription("pdf", kPdfSchema);
        Property(in + "<pdf:Producer>", s.producer, "</pdf:Producer>");
        Property(in + "<pdf:Keywords>", s.keywords, "</pdf:Keywords>");
        Line("  </rdf:Description>");
        OpenDescription(basic, kBasicSchema);
        Line("    <" + basic + ":MetadataDate>" + d + "</" + basic + ":MetadataDate>");
        Line("    <" + basic + ":CreateDate>" + d + "</" + basic + ":CreateDate>");
        Property("    <" + basic + ":CreatorTool>", s.creator, "</" + basic + ":CreatorTool>");
        Line("  </rdf:Description>");
    }
    // Lines that identify the document as archival: where they stand is kept.
    void Claim(std::initializer_list<std::string_view> lines) {
        Line({});
        const std::size_t from = packet_.text.size();
        bool first = true;
        for (const std::string_view text : lines) {
            if (!first) packet_.text += separator_;
            packet_.text += text;
            first = false;
        }
        packet_.claim_at = from;
        packet_.claim_length = packet_.text.size() - from;
    }
    XmpPacket Finish() { return std::move(packet_); }

private:
    // A line holding a property between its opening and its closing tag.
    void Property(std::string_view head, const DocProperty& value, std::string_view tail) {
        Line(head);
        AppendXmlText(packet_.text, value, archival_);
        packet_.text += tail;
    }
    void OpenDescription(std::string_view prefix, std::string_view uri) {
        const std::string bound = "xmlns:" + std::string(prefix) + "='" + std::string(uri) + "'";
        if (archival_) {
            Line("  <rdf:Description rdf:about='' " + bound + ">");
        } else {
            Line("  <rdf:Description about='' xmlns='" + std::string(uri) + "' " + bound + ">");
        }
    }

    bool archival_;
    char separator_;
    XmpPacket packet_;
};

// The packet of a PDF/A-1B document: the RDF inside its x:xmpmeta element and the identification
// of the archive format. Archive checkers read it strictly.
XmpPacket PdfaPacket(const WriterState& s) {
    PacketWriter x(s, true);
    x.Line("<?xpacket begin='\xEF\xBB\xBF' id='W5M0MpCehiHzreSzNTczkc9d'?>");
    x.Line("<x:xmpmeta xmlns:x='adobe:ns:meta/'>");
    x.Line("<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>");
    x.DocumentProperties(s);
    x.Claim({"  <rdf:Description rdf:about='' xmlns:pdfaid='http://www.aiim.org/pdfa/ns/id/'>",
             "    <pdfaid:part>1</pdfaid:part>", "    <pdfaid:conformance>B</pdfaid:conformance>",
             "  </rdf:Description>"});
    x.Line("</rdf:RDF>");
    x.Line("</x:xmpmeta>");
    x.Line("<?xpacket end='r'?>");
    return x.Finish();
}

} // namespace

XmpPacket BuildXmpMetadata(const WriterState& s) {
    if (s.pdfa_mode && !s.pdfa_broken) return PdfaPacket(s);
    PacketWriter x(s, false);
    x.Line("<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>");
    x.Line("<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#' "
           "xmlns:iX='http://ns.adobe.com/iX/1.0/'>");
    x.DocumentProperties(s);
    x.Line("</rdf:RDF>");
    x.Line("<?xpacket end='r'?>");
    return x.Finish();
}

} // namespace pagora::detail
