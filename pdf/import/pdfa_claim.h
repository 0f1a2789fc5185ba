// The archival claim of a metadata packet, read as XML: what GetInfo reports and what page
// import trusts come from the one reading.
#pragma once

#include <string_view>

namespace pagora::detail {

// The part of the archival standard a metadata packet claims: the "part" property of the
// identification schema (its namespace bound to any prefix), written as an element or as an
// attribute of an rdf:Description directly inside the rdf:RDF element (the packet's root or the
// root's child), its value a whole number as it stands. 0 when it claims none: the name in a
// comment, in text or under another namespace is no claim, nor is a part inside another
// property's value (a history event's) or outside rdf:RDF, and neither is anything in a packet
// that is no well-formed XML.
int PdfaClaimedPart(std::string_view packet);

} // namespace pagora::detail
