// What the catalog tells of the document: its XMP metadata, the output intent's colour profile
// and the page labels.
#pragma once

#include "pdf/writer/writer_state.h"

#include <cstddef>
#include <string>

namespace pagora::detail {

// An XMP packet, and where in its text the lines that claim the archive format stand (none in
// the packet of a document that claims nothing).
struct XmpPacket {
    std::string text;
    std::size_t claim_at = 0;
    std::size_t claim_length = 0; // 0: no claim
};
// The XMP packet of the document's properties (UTF-8): an archival document's in the form archive
// checkers read, lines separated by LF, with its claim; any other's lines separated by CR.
XmpPacket BuildXmpMetadata(const WriterState& s);
// The ICC colour profile that the PDF/A output intent embeds.
std::string BuildOutputIntentProfile();
// The /Nums entries of the page labels, their prefixes as literals of the current object.
std::string PageLabelNumbers(WriterState& s);

} // namespace pagora::detail
