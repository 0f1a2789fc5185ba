// The rules an archival (PDF/A-1B) document keeps: an element no archival file may hold is
// refused whole, and one that cannot be made to conform takes the document's claim away.
#pragma once

#include "pdf/writer/writer_state.h"

#include <string>
#include <string_view>

namespace pagora::detail {

struct FontRecord;
struct HeldPageContent;

// Raises error 5 naming PDF/A when the document is archival, before anything is written: the
// element (a script, an embedded file) is refused and the rest of the file stays archival.
void RefuseInPdfa(const WriterState& s, std::string_view operation, std::string_view what);

// In an archival document, records why the file cannot be one (error number, source
// "Pagora." + operation, the reason) and drops its claim: no identification in the metadata
// and no output intent. Nothing happens outside PDF/A mode.
void DropPdfaClaim(WriterState& s, int error, std::string_view operation, std::string_view why);

// Judges a content stream of an archival document (a page's, an overlay's, a reusable
// object's, a pattern cell's, a field's appearance, an imported page's) before it is encoded:
// the first value beyond what an archival reader must handle becomes the cause for which EndDoc
// drops the claim.
void PdfaCheckContent(WriterState& s, std::string_view content);
// The same for a page's content in its parts, judged as one text.
void PdfaCheckContent(WriterState& s, HeldPageContent& content);
// The same for a reusable object's content, painted under the name given (as written, without
// the slash): the levels it nests are added to those open wherever it is painted.
void PdfaCheckFormContent(WriterState& s, const std::string& name, std::string_view content);
// A form whose content was judged elsewhere (an imported page's), painted under the name given
// (as written, without the slash): the levels it opens when painted, its own and those of the
// forms it paints, are added to those open wherever it is painted.
void PdfaNoteFormLevels(WriterState& s, const std::string& name, int levels);
// Judges, once every content stream is known, the graphics-state levels open at once where forms
// are painted inside forms: the levels open where each is painted and those it nests itself.
void PdfaCheckFormNesting(WriterState& s);

// The same for object text that is about to be written (judged before its turn comes, so that
// the claim can go before the output intent is written).
void PdfaCheckObjectText(WriterState& s, std::string_view text);

// Text about to be drawn in a font, whatever draws it (a text line, a field's appearance): a
// byte the font's charset leaves undefined, or a control character, has no glyph in any program
// the document embeds, and a code the embedded program maps to no glyph is drawn as .notdef;
// either makes the cause, naming the byte and the font, for which EndDoc drops the claim.
void PdfaCheckDrawnBytes(WriterState& s, std::string_view text, const FontRecord& font);

// EndDoc's decision, taken wherever the file could still be made to keep no claim: when the
// gate saw something no archival file may hold, the claim is dropped with error 5 naming the
// cause; a claim already written into the metadata packet is blanked out in place (the packet
// keeps its length, so nothing after it moves).
void SettlePdfaClaim(WriterState& s);

// The annotation flags an archival document writes for the caller's: printed, and never
// invisible, hidden or kept from view, so that every reader shows and prints the same page.
int PdfaAnnotationFlags(const WriterState& s, int flags);

// A document property as the information dictionary holds it, appended to out as a literal text
// string of the charset the properties were given in. An archival document's holds the same text
// its metadata packet holds, so that checkers find the two alike: text beyond ASCII is written in
// UTF-16, without the control characters the packet leaves out.
void AppendInfoText(WriterState& s, std::string& out, const DocProperty& property);

// Content copied from a drawing file with its CMYK colours ("c m y k k", "c m y k K") given in
// RGB as a screen shows them, for an archival document; other documents keep the content as it
// is. An operator whose operands are not four numbers stays unchanged.
std::string PdfaRgbContent(const WriterState& s, std::string content);

} // namespace pagora::detail
