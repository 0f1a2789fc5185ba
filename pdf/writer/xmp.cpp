// The XMP metadata packet that every document carries.
#include "pdf/writer/writer.h"

#include "pdf/fonts/code_pages.h"
#include "pdf/writer/document_metadata.h"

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

// The character a byte of a property stands for; an unmapped byte is the replacement character.
char32_t PropertyCharacter(const UnicodeMap& map, char c) {
    const auto code = static_cast<unsigned char>(c);
    return map[code] == 0 && code != 0 ? char32_t{0xFFFD} : map[code];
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

// The packet of a PDF/A-1B document: the RDF inside its x:xmpmeta element, every description
// about the document under rdf:about, each schema under its own prefix only, and the
// identification of the archive format. Archive checkers read it strictly; the packet of other
// documents keeps its long-standing form.
std::string PdfaPacket(const WriterState& s) {
    const std::string d = XmpDate(s.creation_date);
    std::string x;
    x.reserve(PacketRoom(s, true));
    auto line = [&x](const std::string& text) {
        if (!x.empty()) x += '\n';
        x += text;
    };
    auto property_line = [&x, &line](const char* head, const DocProperty& value, const char* tail) {
        line(head);
        AppendXmlText(x, value, true);
        x += tail;
    };
    line("<?xpacket begin='\xEF\xBB\xBF' id='W5M0MpCehiHzreSzNTczkc9d'?>");
    line("<x:xmpmeta xmlns:x='adobe:ns:meta/'>");
    line("<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>");
    line("  <rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'>");
    line("    <dc:format>application/pdf</dc:format>");
    property_line("    <dc:title><rdf:Alt><rdf:li xml:lang='x-default'>", s.title,
                  "</rdf:li></rdf:Alt></dc:title>");
    property_line("    <dc:description><rdf:Alt><rdf:li xml:lang='x-default'>", s.subject,
                  "</rdf:li></rdf:Alt></dc:description>");
    property_line("    <dc:creator><rdf:Seq><rdf:li>", s.author,
                  "</rdf:li></rdf:Seq></dc:creator>");
    line("  </rdf:Description>");
    line("  <rdf:Description rdf:about='' xmlns:pdf='http://ns.adobe.com/pdf/1.3/'>");
    property_line("    <pdf:Producer>", s.producer, "</pdf:Producer>");
    property_line("    <pdf:Keywords>", s.keywords, "</pdf:Keywords>");
    line("  </rdf:Description>");
    line("  <rdf:Description rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/'>");
    line("    <xmp:MetadataDate>" + d + "</xmp:MetadataDate>");
    line("    <xmp:CreateDate>" + d + "</xmp:CreateDate>");
    property_line("    <xmp:CreatorTool>", s.creator, "</xmp:CreatorTool>");
    line("  </rdf:Description>");
    line("  <rdf:Description rdf:about='' xmlns:pdfaid='http://www.aiim.org/pdfa/ns/id/'>");
    line("    <pdfaid:part>1</pdfaid:part>");
    line("    <pdfaid:conformance>B</pdfaid:conformance>");
    line("  </rdf:Description>");
    line("</rdf:RDF>");
    line("</x:xmpmeta>");
    line("<?xpacket end='r'?>");
    return x;
}

} // namespace

std::string BuildXmpMetadata(const WriterState& s) {
    if (s.pdfa_mode && !s.pdfa_broken) return PdfaPacket(s);
    const std::string d = XmpDate(s.creation_date);
    const std::string dc = "http://purl.org/dc/elements/1.1/";
    const std::string pdf = "http://ns.adobe.com/pdf/1.3/";
    const std::string xap = "http://ns.adobe.com/xap/1.0/";
    std::string x;
    x.reserve(PacketRoom(s, false));
    auto line = [&x](const std::string& text) {
        if (!x.empty()) x += '\r';
        x += text;
    };
    auto property_line = [&x, &line](const char* head, const DocProperty& value, const char* tail) {
        line(head);
        AppendXmlText(x, value, false);
        x += tail;
    };
    line("<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>");
    line("<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#' "
         "xmlns:iX='http://ns.adobe.com/iX/1.0/'>");
    line("  <rdf:Description about='' xmlns='" + dc + "' xmlns:dc='" + dc + "'>");
    property_line("     <dc:title><rdf:Alt><rdf:li xml:lang='x-default'>", s.title,
                  "</rdf:li></rdf:Alt></dc:title>");
    property_line("     <dc:description><rdf:Alt><rdf:li xml:lang='x-default'>", s.subject,
                  "</rdf:li></rdf:Alt></dc:description>");
    property_line("     <dc:creator><rdf:Seq><rdf:li>", s.author,
                  "</rdf:li></rdf:Seq></dc:creator>");
    line("  </rdf:Description>");
    line("  <rdf:Description about='' xmlns='" + pdf + "' xmlns:pdf='" + pdf + "'>");
    property_line("     <pdf:Producer>", s.producer, "</pdf:Producer>");
    property_line("     <pdf:Keywords>", s.keywords, "</pdf:Keywords>");
    line("  </rdf:Description>");
    line("  <rdf:Description about='' xmlns='" + xap + "' xmlns:xap='" + xap + "'>");
    line("    <xap:MetadataDate>" + d + "</xap:MetadataDate>");
    line("    <xap:CreateDate>" + d + "</xap:CreateDate>");
    property_line("    <xap:CreatorTool>", s.creator, "</xap:CreatorTool>");
    line("  </rdf:Description>");
    line("</rdf:RDF>");
    line("<?xpacket end='r'?>");
    return x;
}

} // namespace pagora::detail
