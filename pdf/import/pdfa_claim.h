// The archival claim of a metadata packet, read as XML: what GetInfo reports and what page
// import trusts come from the one reading.
#pragma once

#include <string_view>

namespace pagora::detail {

// The part of the archival standard a metadata packet claims: the "part" property of the
// identification schema (its namespace bound to any prefix), written as an element or as an
// attribute. 0 when it claims none: the name in a comment, in text or under another namespace
// is no claim, and neither is anything in a packet that is no well-formed XML.
int PdfaClaimedPart(std::string_view packet);

} // namespace pagora::detail
