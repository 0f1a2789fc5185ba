// The archival claim of a metadata packet is read from the packet as XML: the identification
// schema's part, under whatever prefix binds its namespace, as an element or an attribute of a
// description at the top of the RDF element.
#include "pdf/import/pdfa_claim.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using pagora::detail::PdfaClaimedPart;

// Holds the identification namespace already wrapped in apostrophes, so each case can append it
// straight after "=" as an attribute value, whether on a description, on a property element or on
// the root.
const std::string kId = "'http://www.aiim.org/pdfa/ns/id/'";

// A packet as producers write it, with the description given.
std::string Packet(const std::string& description) {
    // Places the description directly inside rdf:RDF, which makes it a top-level description; the
    // processing instructions around the packet and the run of 20 spaces before the closing one
    // are there so the parser must pass over them. Cases that need the property somewhere else, or
    // need a different or broken structure, write their whole text themselves instead of calling
    // this.
    return "<?xpacket begin='\xEF\xBB\xBF' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
           "<x:xmpmeta xmlns:x='adobe:ns:meta/'>\n"
           "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>\n" +
           description + "\n</rdf:RDF>\n</x:xmpmeta>\n" + std::string(20, ' ') +
           "\n<?xpacket end='w'?>";
}

// One input and its expected result; a case keeps no state, so the order of the array does not
// matter.
struct Case {
    // Only printed when a check fails, to tell which case it was.
    const char* name;
    // The whole text handed to PdfaClaimedPart, not just a fragment.
    std::string packet;
    // The part the reader must return. 0 stands for no claim, and it is expected for every case
    // that is not a well-formed part property of a top-level description: comments, escaped text,
    // other namespaces, unbound or out-of-scope prefixes, broken or truncated XML, a document
    // type, nested descriptions and values with blanks around the digits.
    int part;
};

// The positive cases vary only the spelling of the property: element or attribute, any prefix or
// the default namespace, a binding on the element itself or on an ancestor, and the digit given as
// a character reference or inside a CDATA section. Each of them still yields the plain number, for
// example 2 for id:part="2".
TEST(PdfaClaim, OnlyTheSchemasPartPropertyIsAClaim) {
    // Several cases build the same claim but give it no place where it counts, such as a history
    // event or another property's value. They check that the position of the description is tested
    // and not just the presence of the name and the namespace.
    const Case cases[] = {
        {"element",
         Packet("<rdf:Description rdf:about='' xmlns:pdfaid=" + kId +
                "><pdfaid:part>1</pdfaid:part>"
                "<pdfaid:conformance>B</pdfaid:conformance></rdf:Description>"),
         1},
        {"attribute",
         Packet("<rdf:Description rdf:about='' xmlns:pdfaid=" + kId +
                " pdfaid:part='1' pdfaid:conformance='B'/>"),
         1},
        {"another prefix", Packet("<rdf:Description xmlns:id=" + kId + " id:part=\"2\"/>"), 2},
        {"bound on the element itself",
         Packet("<rdf:Description><a:part xmlns:a=" + kId + ">3</a:part></rdf:Description>"), 3},
        {"default namespace",
         Packet("<rdf:Description><part xmlns=" + kId + ">1</part></rdf:Description>"), 1},
        {"bound on the root",
         "<x:xmpmeta xmlns:x='adobe:ns:meta/' xmlns:p=" + kId +
             "><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
             "<rdf:Description><p:part>1</p:part></rdf:Description></rdf:RDF></x:xmpmeta>",
         1},
        {"the RDF element as the root",
         "<r:RDF xmlns:r='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><r:Description "
         "xmlns:pdfaid=" +
             kId + " pdfaid:part='1'/></r:RDF>",
         1},
        {"the second description",
         Packet("<rdf:Description rdf:about=''/><rdf:Description xmlns:pdfaid=" + kId +
                "><pdfaid:part>1</pdfaid:part></rdf:Description>"),
         1},
        {"character reference",
         Packet("<rdf:Description xmlns:pdfaid=" + kId +
                "><pdfaid:part>&#49;</pdfaid:part></rdf:Description>"),
         1},
        {"in a section of character data",
         Packet("<rdf:Description xmlns:pdfaid=" + kId +
                "><pdfaid:part><![CDATA[1]]></pdfaid:part></rdf:Description>"),
         1},
        // No claim.
        {"in a comment",
         Packet("<rdf:Description rdf:about=''>"
                "<!-- <pdfaid:part>1</pdfaid:part> --></rdf:Description>"),
         0},
        {"in a comment, the namespace bound",
         Packet("<rdf:Description rdf:about='' xmlns:pdfaid=" + kId +
                "><!-- <pdfaid:part>1</pdfaid:part> --></rdf:Description>"),
         0},
        {"in text",
         Packet("<rdf:Description xmlns:pdfaid=" + kId +
                "><dc:title xmlns:dc='http://purl.org/dc/elements/1.1/'>"
                "&lt;pdfaid:part&gt;1&lt;/pdfaid:part&gt;</dc:title></rdf:Description>"),
         0},
        {"in an attribute's value",
         Packet("<rdf:Description xmlns:pdfaid=" + kId + " rdf:about=\"pdfaid:part='1'\"/>"), 0},
        {"in a section of character data outside the property",
         Packet("<rdf:Description xmlns:pdfaid=" + kId +
                "><x:t xmlns:x='urn:x'><![CDATA[<pdfaid:part>1</pdfaid:part>]]></x:t>"
                "</rdf:Description>"),
         0},
        {"another namespace",
         Packet("<rdf:Description xmlns:pdfaid='http://example.com/id/'>"
                "<pdfaid:part>1</pdfaid:part></rdf:Description>"),
         0},
        {"prefix never bound",
         Packet("<rdf:Description><pdfaid:part>1</pdfaid:part></rdf:Description>"), 0},
        {"binding out of scope",
         Packet("<rdf:Description><a xmlns:pdfaid=" + kId +
                "/><pdfaid:part>1</pdfaid:part></rdf:Description>"),
         0},
        {"attribute without a prefix",
         Packet("<pdfaid:x xmlns:pdfaid=" + kId + " xmlns=" + kId + " part='1'/>"), 0},
        {"the namespace alone", Packet("<rdf:Description xmlns:pdfaid=" + kId + "/>"), 0},
        {"no number",
         Packet("<rdf:Description xmlns:pdfaid=" + kId +
                "><pdfaid:part>one</pdfaid:part></rdf:Description>"),
         0},
        {"a part holding elements",
         Packet("<rdf:Description xmlns:pdfaid=" + kId +
                "><pdfaid:part><b>1</b></pdfaid:part></rdf:Description>"),
         0},
        {"cut short",
         "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:Description xmlns:pdfaid=" + kId +
             "><pdfaid:part>1</pdfaid:part></rdf:Description>",
         0},
        {"tags that do not match",
         Packet("<rdf:Description xmlns:pdfaid=" + kId +
                "><pdfaid:part>1</pdfaid:part></rdf:Descr>"),
         0},
        {"a document type",
         "<!DOCTYPE x [<!ENTITY one '1'>]><x:x xmlns:x=" + kId + "><x:part>&one;</x:part></x:x>",
         0},
        {"an unknown reference",
         Packet("<rdf:Description xmlns:pdfaid=" + kId +
                "><pdfaid:part>&one;</pdfaid:part></rdf:Description>"),
         0},
        // The claim is a property of the document: of a description at the top of the RDF
        // element, nowhere else.
        {"outside the RDF element",
         "<x:xmpmeta xmlns:x='adobe:ns:meta/' xmlns:p=" + kId + "><p:part>1</p:part></x:xmpmeta>",
         0},
        {"an attribute outside the RDF element",
         "<x:xmpmeta xmlns:x='adobe:ns:meta/' xmlns:p=" + kId + " p:part='1'/>", 0},
        {"in a description outside the RDF element",
         "<x:xmpmeta xmlns:x='adobe:ns:meta/' xmlns:rdf='http://www.w3.org/1999/02/"
         "22-rdf-syntax-ns#'><rdf:Description xmlns:p=" +
             kId + "><p:part>1</p:part></rdf:Description></x:xmpmeta>",
         0},
        {"in an event of the history",
         Packet("<rdf:Description rdf:about='' xmlns:xmpMM='http://ns.adobe.com/xap/1.0/mm/' "
                "xmlns:stEvt='http://ns.adobe.com/xap/1.0/sType/ResourceEvent#' "
                "xmlns:pdfaid=" +
                kId +
                "><xmpMM:History><rdf:Seq><rdf:li rdf:parseType='Resource'>"
                "<stEvt:action>converted</stEvt:action><pdfaid:part>1</pdfaid:part>"
                "</rdf:li></rdf:Seq></xmpMM:History></rdf:Description>"),
         0},
        {"an attribute of an event of the history",
         Packet("<rdf:Description rdf:about='' xmlns:xmpMM='http://ns.adobe.com/xap/1.0/mm/' "
                "xmlns:pdfaid=" +
                kId +
                "><xmpMM:History><rdf:Seq><rdf:li><rdf:Description pdfaid:part='1'/>"
                "</rdf:li></rdf:Seq></xmpMM:History></rdf:Description>"),
         0},
        {"in another property's structured value",
         Packet("<rdf:Description rdf:about='' xmlns:x='urn:x' xmlns:pdfaid=" + kId +
                "><x:thing rdf:parseType='Resource'><pdfaid:part>1</pdfaid:part></x:thing>"
                "</rdf:Description>"),
         0},
        {"in a description that is another property's value",
         Packet("<rdf:Description rdf:about='' xmlns:x='urn:x' xmlns:pdfaid=" + kId +
                "><x:thing><rdf:Description><pdfaid:part>1</pdfaid:part></rdf:Description>"
                "</x:thing></rdf:Description>"),
         0},
        {"an RDF element nested in a property",
         Packet("<rdf:Description rdf:about='' xmlns:x='urn:x' xmlns:pdfaid=" + kId +
                "><x:thing><rdf:RDF><rdf:Description pdfaid:part='1'/></rdf:RDF></x:thing>"
                "</rdf:Description>"),
         0},
        // A value is its text as it stands.
        {"blanks around the number",
         Packet("<rdf:Description xmlns:pdfaid=" + kId +
                "><pdfaid:part> 1 </pdfaid:part></rdf:Description>"),
         0},
        {"blanks in the attribute",
         Packet("<rdf:Description xmlns:pdfaid=" + kId + " pdfaid:part=' 1'/>"), 0},
        {"a line end after the number",
         Packet("<rdf:Description xmlns:pdfaid=" + kId +
                "><pdfaid:part>1\n</pdfaid:part></rdf:Description>"),
         0},
        {"empty", "", 0},
        {"text only", "pdfaid:part='1'", 0},
    };
    // EXPECT_EQ does not stop the loop, so a single run reports every failing case, each with its
    // name and the full packet that produced it.
    for (const Case& c : cases)
        EXPECT_EQ(PdfaClaimedPart(c.packet), c.part) << c.name << "\n" << c.packet;
}

} // namespace
