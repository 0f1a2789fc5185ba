// Internal operations of the page content subsystem that the other subsystems and the later
// content operations (text, images, tables, barcodes, patterns) call.
#pragma once

#include "pdf/writer/members.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace pagora::detail {

// ---- Colours ---------------------------------------------------------------------------------

// A colour string and, for a pattern name, the colour that paints an uncoloured pattern.
struct ParsedColor {
    std::string color;
    std::string pattern_color;
};

// Turns a caller's colour text into a colour string: a number (red in the low byte), "#RRGGBB",
// "%black percent", "@c;m;y;k" percentages or "@r;g;b" bytes, one of the named colours, or a
// pattern name optionally followed by "|" and its colour. Raises error 13 for "#" followed by
// something other than hexadecimal digits or a name that is neither a colour nor a pattern of the
// document, and error 6 for a number outside 32 bits; `operation` names the public operation for
// the error.
ParsedColor ParseColor(const Pagora::Members& m, std::string_view color,
                       std::string_view operation);

// "#RRGGBB" (the six characters after the "#") as "r g b", each component 0 to 1.
std::string HexColorToRgb(const Pagora::Members& m, std::string_view hex,
                          std::string_view operation);

// A colour byte as a component 0 to 1.
std::string ColorComponentText(const Pagora::Members& m, uint8_t value);

// A colour string as an archival document writes it: a CMYK colour given in RGB; any other
// colour, and every colour of another document, as it is.
std::string ArchivalColor(const WriterState& s, const std::string& color);
// An RGB ("#"), CMYK ("@") or grey ("%") colour string, as opposed to none or a pattern.
bool IsPlainColor(std::string_view color);

std::string BoolToText(bool value);

// Write the operator line that makes a colour string the fill (stroke) colour, and switch
// filling (stroking) on, or off for an empty colour string. Silent in an uncoloured pattern.
void WriteColorFill(Pagora::Members& m, const std::string& color, const std::string& pattern_color);
void WriteColorLine(Pagora::Members& m, const std::string& color, const std::string& pattern_color);

// The operator line that makes a (non-empty) colour string the fill or the stroke colour.
std::string ColorOperator(const Pagora::Members& m, const std::string& color,
                          const std::string& pattern_color, bool fill);

// ---- Position and the drawing-state stack ------------------------------------------------------

// The box of the last drawn element, in points of the default PDF space (y upwards).
void SetLastBounds(Pagora::Members& m, float x1, float y1, float x2, float y2);

// Current position from user units.
void SetPosition(Pagora::Members& m, float x, float y);

// Completes the box an image or an imported page is drawn in, from its natural size in points
// and the unit k: a box of 0 × 0 takes the natural size, a box with one side 0 the other side in
// the natural proportions. Returns false, leaving the box alone, when both sides were given.
bool CompleteBox(double natural_width, double natural_height, double k, float& width,
                 float& height);

// The drawing state the library believes current, and putting it back without writing anything
// (for the content around a container that ends, which never saw the container's).
DrawingState SaveDrawingState(const ContentState& c);
void RestoreDrawingState(ContentState& c, const DrawingState& saved);

// Follows a transformation line ("a b c d e f cm") written to the content of the open page,
// object or tiling cell in the space objects painted there stand in (ContentMoved).
void MoveContentSpace(Pagora::Members& m, std::string_view line);

// Saves the drawing state (position, unit, colours, font, line width); writes nothing.
void PushGraphicState(Pagora::Members& m);
// Restores the last saved state and writes its colours, line width and font again; nothing when
// no state is saved.
void PopGraphicState(Pagora::Members& m);

// The font selection that a state restore selects again.
struct FontSelection {
    std::string family;
    int32_t style = 0;
    float size = 0;
    int32_t encoding = 0;
};
FontSelection CurrentFontSelection(const Pagora::Members& m);
void ReselectFont(Pagora::Members& m, const FontSelection& font);

// Sets the line width from user units and writes its operator; a negative width is ignored.
void ApplyLineWidth(Pagora::Members& m, float width);

// ---- Paths -----------------------------------------------------------------------------------

// Path option bits taken by every shape.
inline constexpr int32_t kNoStroke = 1;
inline constexpr int32_t kClosePath = 2;
inline constexpr int32_t kFillPath = 4;
inline constexpr int32_t kClipPath = 128;

// The one painting line for a path option word (possibly empty, leaving the path open).
std::string PaintOperator(int32_t options);
void WritePaintOperator(Pagora::Members& m, int32_t options);

// Text trimmed of blanks at both ends and upper-cased (ASCII letters), as names are compared.
std::string TrimmedUpper(std::string_view text);

// ---- Patterns across containers ----------------------------------------------------------------

enum class Container : std::uint8_t; // writer.h

// The record of a pattern named token, its object's text the head, the matrix's numbers and the
// tail, followed, for a tiling, by the cell's content; head, tail and cell are kept among the
// copy sources.
PatternRecord NewPatternRecord(WriterState& s, std::string_view token, std::string_view head,
                               std::string_view tail, std::string_view cell);
// Lists a written pattern in the page's resources under its token and keeps its record for the
// copies containers paint with.
void RegisterPattern(WriterState& s, PatternRecord record, int object_number);
// The pattern of the document whose resource name is token ("/" + prefix + alias), or null.
const PatternRecord* FindPattern(const WriterState& s, const std::string& token);
// Notes that the open object or tiling cell paints with the pattern named (upper-cased alias),
// writing the copy of it that lands, in that container's space, where it does on the page.
void NotePatternUse(WriterState& s, const std::string& name);
// The same for the container given: a page notes the patterns it paints with that need a copy
// for its size.
void NotePatternUseIn(WriterState& s, const std::string& name, Container where);
// Whether the pattern of that name paints the object being recorded (painted in it, it would
// paint it within itself without end).
bool PatternPaintsOpenObject(const WriterState& s, const std::string& name);
// Ends the open page's or overlay's record of copies: the resources its dictionary names.
std::string EndPageResources(WriterState& s, PageRecord& page);
// Notes that the open container paints the object named alias (as painting names it), writing
// the copy of it that the container's space needs (a page notes only those). Gives the key to
// paint it by (ObjectResourceName): its alias, or where the container's content moved, the key of
// the copy made for that move (each move a copy of its own, which one container may paint
// several of); on a page, one of an object not recorded yet stands for the copy made when it is.
std::string NoteObjectUse(WriterState& s, const std::string& alias);
// The alias an object's key (as NoteObjectUse gives it) names, and the name painting writes.
std::string_view PaintedAlias(std::string_view key);
std::string ObjectResourceName(const WriterState& s, std::string_view key);
// What the content of the container given (a page or overlay, an object, a tiling cell) has
// concatenated since it began; Concatenated gives `first` and then `then` as one transformation.
SpaceMatrix& ContentMoved(WriterState& s, Container where);
SpaceMatrix Concatenated(const SpaceMatrix& first, const SpaceMatrix& then);
// Notes that a page painted the object form_objects[index] before it was recorded: the ended
// page given, or the open page (null). A page of another space than the object's gets the copy
// for its own, so that the object lands as it would have had it been recorded beforehand.
void NoteLateObjectUse(WriterState& s, std::size_t index, PageRecord* ended);
// Whether the ended container whose uses are entry (in container_resources; -1 for none) paints,
// directly or through what it paints, the object being recorded.
bool PaintsOpenObject(const WriterState& s, std::int32_t entry);
// Ends the record of the patterns and objects a container paints with: 0 when it used none, else
// the number of the resource object its dictionary names (written by the document's tail), its
// record then the last of container_resources.
int EndContainerResources(WriterState& s, ContainerResources& used);
// Appends to text the /Pattern entries of the patterns the container paints with, each the
// container's own copy where it has one.
void AppendPatternEntries(const WriterState& s, const ContainerResources& used, std::string& text);
// Appends to text the /XObject entries of the objects the container paints, each the copy made
// for its space where it has one.
void AppendObjectEntries(const WriterState& s, const ContainerResources& used, std::string& text);
// Appends to text the pages' /XObject entries with a page's copies of objects in place.
void AppendPageObjectEntries(const WriterState& s, const ContainerResources& used,
                             std::string& text);
// The /XObject entries of the pictures and imported pages, the reusable objects left out.
std::string PictureEntries(const WriterState& s);

// ---- Services to the writer ------------------------------------------------------------------

// What the layer objects leave for the resources and the catalog.
struct LayerOutput {
    std::string properties; // the /Properties entries of the shared resources
    std::string groups, on, off, order, usage;
    bool has_printer = false, has_screen = false;
};

// Writes the group and membership objects; nothing without layers or groups.
LayerOutput WriteLayerObjects(Pagora::Members& m);

// The catalog's /OCProperties line when the document has layers; the catalog is the current
// object.
void WriteLayerCatalogLine(Pagora::Members& m, const LayerOutput& layers);

// Gives the page-content members their values after Abort (members marked kept stay).
void ResetContentState(ContentState& content);

// Forgets an open reusable object or tiling cell with what it recorded, as if never begun.
void DropOpenRecordings(WriterState& s);

// Draws the reusable objects placed automatically on the page being begun (at_end false) or
// ended (at_end true). Called only while reusable objects exist.
void PlaceAutoObjects(Pagora::Members& m, bool at_end);

// A new page's content starts in the PDF's initial state (black, line width 1, the style's
// defaults): whatever the library holds that differs from it is written first, so that the state
// it believes in and the one the page shows agree. The style begins afresh on every page.
void StartPageState(Pagora::Members& m);
// Writes the drawing state in force at the start of the object or tiling cell just begun.
void StartContainerState(Pagora::Members& m);
// The lines that take the drawing state in force in the open content back to the one every
// content stream begins with, each followed by a blank; empty where it is that state. An object
// is painted after them, so that it begins in the state it was recorded to begin in wherever it
// is painted.
std::string StateResetText(Pagora::Members& m);

// The transparency state line ("/name gs") of an opacity for fill and line, the fill alone or the
// line alone (percent, clamped), and of a blend mode (index, clamped); its object is written the
// first time. An archival document holds no transparency: nothing asks for one there.
enum class Opacity : std::uint8_t { kBoth, kFill, kLine };
std::string OpacityStateLine(Pagora::Members& m, Opacity which, int32_t value);
std::string BlendStateLine(Pagora::Members& m, int32_t mode);

// An overlay page starts in black: fill and stroke colour operators in its buffer and black
// text colour, as SetColorFill, SetColorLine and SetColorText("Black") leave them.
void StartOverlayColours(Pagora::Members& m);

} // namespace pagora::detail
