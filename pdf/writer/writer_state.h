// State of the writer subsystem: document, file output, pages and the document tail.
//
// Each member's default value is its value after Abort; the members that Abort keeps are
// gathered in `kept`.
#pragma once

#include "pdf/writer/name_index.h"
#include "pdf/writer/page_order.h"
#include "pdf/writer/rc4.h"
#include "pdf/writer/syntax_limits.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace pagora::detail {

// One page, in the order the pages were begun.
struct PageRecord {
    // The page object, 0 until the page is ended; its own content stream is object_number + 1.
    int object_number = 0;
    std::string dictionary;        // the page dictionary after /Contents and /Annots, up to ">>"
    bool has_placeholders = false; // annots holds "##alias##" placeholders
    std::string extra_contents;    // "n 0 R " of each overlay's content stream
    std::string annots;            // "n 0 R " of each annotation and widget, and placeholders
    float height = 0;              // its height in points, which its patterns are placed by
    // Its left and top margins in points when it was ended, which its content is moved by: an
    // overlay's drawing stands in the same space.
    float left = 0, top = 0;
    // Its entry in container_resources when it paints with copies of patterns made for its size
    // (-1: it names the resources every page names).
    std::int32_t resources = -1;
};

// One reusable object, in the order begun.
struct FormObjectRecord {
    std::string alias;  // as passed: not trimmed, case kept
    std::string annots; // "n 0 R " of the annotations made while it was recorded
    int options = 0;    // placement bits; 0 = placed only by DrawObject
    // Its line in xobject_resources once written (npos before), and its entry in
    // container_resources when it paints with patterns or objects (-1: none).
    std::size_t entry_at = std::string::npos;
    std::int32_t uses = -1;
    // The space it was recorded for (see PaintSpace) and what of it the patterns it paints with,
    // directly or through objects, are placed by: kSpaceMargins for gradients, kSpaceHeight as
    // well for tilings.
    float left = 0, top = 0, height = 0;
    std::uint8_t depends = 0;
    // Of an object that depends on its space: the dictionary up to its resources and the
    // content, kept among the copy sources (at recording_at, -1 for none) so that a copy can be
    // written for another space; head_end splits them. Its copies are found in the document's
    // table of copies (CopyRecord).
    std::int64_t recording_at = -1;
    std::size_t recording_size = 0;
    std::size_t head_end = 0;
    int object_number = 0; // its own object once written, which a name of a copy may stand for
};

// A copy of a pattern or of an object written for a space other than its own: what it copies
// and for which space, as a key (see patterns.cpp), and its object. A pattern painted on pages of
// a hundred thousand sizes has as many copies, so they are found by key in one table. The keys
// lie one after another in the document's copy_keys, from key_at: a key of its own would cost
// each copy an allocation three times the key's size.
struct CopyRecord {
    std::size_t key_at = 0;
    std::uint32_t key_size = 0; // a key is a few dozen bytes
    int object = 0;
};

// What a container's space is measured by where it paints: its content stands under
// "1 0 0 -1 left height-top" and a gradient's points are measured from the top of a sheet of
// that height (a page's margins and height; a tiling cell's none and its flip); and what its
// content concatenated ("a b c d e f cm") before painting, `moved`: an object painted there is
// moved with that content, the patterns it paints with are not, as the page's own stay where the
// page puts them.
using SpaceMatrix = std::array<double, 6>;
inline constexpr SpaceMatrix kUnmoved{1, 0, 0, 1, 0, 0};
struct PaintSpace {
    float left = 0, top = 0, height = 0;
    SpaceMatrix moved = kUnmoved;
};
constexpr std::uint8_t kSpaceMargins = 1;
constexpr std::uint8_t kSpaceHeight = 2;

// One pattern of the document, kept so that it can be written again under another matrix for
// a container whose space is not the page's. A document may hold a hundred thousand: the record
// stays small, as every one is moved each time the list outgrows its room.
struct PatternRecord {
    // Its resource name as content names it (the token). The object's text up to its matrix's
    // numbers (the head), the text after them (the tail), and a tiling's cell content as
    // recorded, before any filter, lie one after another among the copy sources from source_at:
    // a document that paints a pattern in no other space never reads them back.
    std::string token;
    std::int64_t source_at = 0;
    std::uint32_t head_size = 0; // a dictionary is never 4 GB
    std::uint32_t tail_size = 0;
    std::size_t cell_size = 0;
    bool tiling = false;      // a tiling pattern, whose cell follows as a stream
    std::int32_t uses = -1;   // a tiling's entry in container_resources, if its cell uses any
    float page_height = 0;    // a gradient's: the page height its own matrix turns over
    std::size_t entry_at = 0; // where its line starts in the page's pattern resources
    // The serial of the last object and the last tiling cell that noted it (ContainerResources),
    // so that a second use in the same container costs no search.
    std::uint32_t object_note = 0;
    std::uint32_t tiling_note = 0;
    std::uint32_t page_note = 0;

    std::string_view Token() const { return token; }
};

// The resources of a reusable object or tiling cell that paints with patterns or objects: the
// fonts, pictures and states every content stream may name, and only the patterns and objects it
// paints with, each pattern under its own name mapped to the copy made for its space. A
// container never lists itself or one that holds it: a reader walking resources would loop.
struct ContainerResources {
    int object_number = 0;    // taken when the container ends, written with the document's tail
    std::uint32_t serial = 0; // given at its first pattern, never given again (0: none yet)
    // Position in patterns and the copy's object (0: the page's own), in order of first use.
    std::vector<std::pair<std::size_t, int>> patterns;
    // The objects it paints, by the name painting uses, in order of first use, each with the
    // copy made for its space (0: the object's own). One painted where the container's content
    // moved is keyed by its alias, a NUL (which no alias holds) and the token its copy is named
    // by (see MovedCopyName); `moves` gives what the content concatenated there, by that key.
    std::vector<std::pair<std::string, int>> objects;
    std::vector<std::pair<std::string, SpaceMatrix>> moves;
    // A page's whose content may name more than it noted (one that named every page's before
    // it needed a copy): every resource the pages name, with its own copies in place.
    bool whole_page = false;
};

// One outline item. The first is the document title's item, which Abort records; the public
// operations number the items from 1 ("@1" is the title's item).
struct BookmarkRecord {
    int kind = 0;
    std::string caption;
    // The document's first item shows its title: SetDocProperty marks it so rather than copying
    // a title that may be long, and its caption is read from the title when written.
    bool caption_is_title = false;
    int charset = 0; // of the caption's code page: the font's in force when it was given
    int level = 0;
    int page = 0;
    std::string color;
    int style = 0;
    std::string destination;
    int parent = 0, object_number = 0, first = 0, last = 0, next = 0, prev = 0;
};

// One range of page labels. The prefix stays plain text until the catalog is written, so that
// a protected document encrypts it with the catalog's key.
struct PageLabelRecord {
    int page_index = 0; // 0-based index of the range's first page
    int style = 0;      // 1 decimal, 2 and 3 Roman, 4 and 5 letters
    std::string prefix;
    int first_value = -1; // -1: the style's default start
    int charset = 0;      // of the prefix's code page: the font's in force when it was given
};

// One named destination.
struct DestinationRecord {
    int page = 0;
    std::string fit;
    std::string name;
    std::string page_spec;
};

// One form field of the page being built, written as a widget when the page ends.
struct FormFieldRecord {
    std::string name;               // /T
    std::string field_dict;         // the widget dictionary's beginning, from "<<" on
    std::string action;             // an entry " /A ..." appended unchanged, or empty
    std::string additional_actions; // the entries inside /AA, or empty
    bool calculated = false;        // has a calculation script: listed in /CO
    std::string caption;            // /CA of check boxes, radio and push buttons
    std::string appearance;         // /DA text
    std::string characteristics;    // the entries inside /MK
    std::string tooltip;            // /TU, or empty
    std::string appearance_streams; // " /AP ..." of an archival document, or empty
    std::string value;              // a text field's value; "|"-separated options of a choice
    int default_option = -1;        // index of a choice's default option, -1 for none
    int field_type = 0;             // 0 text, 1 check box, 2 list, 3 combo, 4 radio, 5 push
    int charset = 0; // of the texts' code page: the font's in force when the field was drawn
};

// One embedded file. Its name stays plain text until the object that holds the name tree is
// written, so that a protected document encrypts it with that object's key; it is kept as the
// characters it stands for, whichever code page or file system spelled it.
struct EmbeddedFileRecord {
    std::u32string name;
    int filespec_object = 0;
};

// Kinds of stream, which choose the filter settings that apply.
enum class StreamKind : std::uint8_t { kContent = 0, kImage = 1, kFile = 2 };

struct FileCloser {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
using OutputFile = std::unique_ptr<std::FILE, FileCloser>;

// A document property: its text in the code page of the charset of the font in force when it was
// set, as every text the caller gives. Each keeps its own: an author set under a Cyrillic font
// stays Cyrillic when the title is set later under a Greek one.
struct DocProperty {
    std::string text;
    int charset = 0;
};

// What later copies of patterns and reusable objects are written from (KeepCopySource): the
// first `spilled` bytes in a nameless temporary file, the rest held in memory until they make a
// piece. A hundred thousand objects recorded early then hold their recordings on disk, as a page
// does its content. Where no temporary file can be made or written, everything stays in memory.
struct CopySources {
    OutputFile file;
    std::int64_t spilled = 0;
    std::string held;
    bool memory_only = false;
};

struct WriterState {
    // ---- Document properties
    DocProperty title{"(senza titolo)"};
    DocProperty subject;
    DocProperty keywords;
    DocProperty author{"Oskelbrann"};
    DocProperty creator{"Pagora Library"};
    DocProperty producer{"Pagora Library 2020.1"};
    std::string creation_date; // "D:yyyymmddhhmmss+hh'mm'", set by Abort from the host clock
    std::string file_id;       // a copy of creation_date
    bool pdfa_mode = false;
    // Set when a font could not be embedded in PDF/A mode: the file then no longer claims to be
    // PDF/A (no identification in its metadata, no output intent), since it would not be one.
    bool pdfa_broken = false;
    // The archival gate: every object's text is followed as written, content streams are judged
    // before they are encoded, and the first thing an archival reader need not handle is kept
    // as the cause for which EndDoc drops the claim.
    SyntaxLimits pdfa_syntax{SyntaxLimits::Mode::kObject};
    std::string pdfa_breach;
    // Graphics-state levels across forms, which a reader counts as one stack: each reusable
    // object's own deepest nesting and the XObjects it paints at which level (by the name as
    // written), and the XObjects the other content streams paint at which level.
    struct FormNesting {
        int deepest = 0;
        std::vector<std::pair<std::string, int>> painted;
    };
    std::unordered_map<std::string, FormNesting> pdfa_form_nesting;
    std::unordered_map<std::string, int> pdfa_painted;
    // Where the identification part of the metadata packet lies in the file, and its length, so
    // that a cause found after the packet was written can still blank the claim out.
    std::int64_t pdfa_claim_offset = -1;
    std::size_t pdfa_claim_length = 0;
    int version_level = 0;
    int viewer_preferences = 8192;
    std::vector<PageLabelRecord> page_labels; // in call order

    // ---- Output file and cross-reference
    int output_file_number = 0;  // 0: no file; not 0 with no open file: a failed open
    bool document_begun = false; // a file was opened since the last Abort
    OutputFile output;
    std::int64_t output_position = 0; // bytes written to the open file
    std::string output_file_name;
    std::int64_t final_file_size = 0;
    int last_object_number = 0;
    // The file position of each object by its number, -1 for a number no object took (object 0,
    // the head of the free list, is never written).
    std::vector<std::int64_t> object_offsets;

    // ---- Resource lists
    std::string resource_prefix; // "A" + 1 to 6 hex digits + "+", drawn by Abort
    std::string xobject_resources;
    std::string font_resources;
    std::string ext_gstate_resources;
    std::string pattern_resources;
    std::vector<EmbeddedFileRecord> embedded_files; // in call order
    std::string field_refs;
    std::string calculation_order;
    // Fields past what one array may list hang under groups of their own (no name, no widget):
    // each group's object number and the "n 0 R " of its kids, and the fields written so far.
    std::vector<int> field_groups;
    std::vector<std::string> field_group_kids;
    std::size_t fields_written = 0;

    // ---- Pages and content buffers
    float page_width = 596.0f;
    float page_height = 842.0f;
    float scale_factor = 1.0f;
    int default_page_view = 0;
    int page_view = 0;
    float margin_left = 0.0f, margin_right = 0.0f, margin_top = 0.0f, margin_bottom = 0.0f;
    bool clip_to_margins = false;
    bool in_page = false;
    bool overlay_open = false; // the open page is an overlay begun by BeginOnPage
    bool in_object = false;    // a reusable object is open (set by the page content)
    bool in_tiling = false;    // a tiling pattern is open (set by the page content)
    // The open tiling cell was begun after the open reusable object: it, not the object,
    // receives what is drawn (see ContentBuffer).
    bool tiling_innermost = false;
    bool tiling_uncoloured = false;
    int current_page = 0; // position of the page or overlay opened last (GetPage), 0 for none
    std::vector<PageRecord> pages; // in the order begun; pages.size() is the page count
    PageOrder page_order;          // page_order[position - 1] is an index into pages
    // The pages (indices into pages) whose annots may hold placeholders: an object that ends
    // resolves its name in these alone.
    std::vector<std::size_t> placeholder_pages;
    std::string page_annots;
    // The content of the open page (or overlay), reusable object and tiling cell, line by line.
    std::string page_content;
    // The open page's earlier content, in pieces of kPageContentPiece bytes that page_content
    // continues: first page_spilled bytes in page_spill, a nameless temporary file, so that a
    // page of a hundred megabytes holds one piece in memory; then, where no temporary file could
    // be made or written, the pieces held in page_pieces.
    OutputFile page_spill;
    std::int64_t page_spilled = 0;
    std::vector<std::string> page_pieces;
    // What the open page's (or overlay's) content concatenated since it began (BeginSpace, the
    // Axis operations), as written: the space objects painted there now stand in.
    SpaceMatrix page_moved = kUnmoved;
    // The same for the reusable object and the tiling cell being recorded, since they began.
    SpaceMatrix object_moved = kUnmoved;
    SpaceMatrix tiling_moved = kUnmoved;
    // The moves under which pages painted objects not recorded yet, each named by a token of
    // its own ("L" and this count) until the object is recorded and its copy known.
    std::uint32_t early_moves = 0;
    // The page (or overlay) ended last was written without its content, which a failing
    // temporary file took (see WriteContentStream).
    bool page_content_lost = false;
    std::string object_content;
    std::string tiling_content;
    std::string page_open_script;
    std::string page_close_script;

    // ---- Counts of the page content
    std::vector<FormObjectRecord> form_objects; // reusable objects begun, the open one last
    // The first object of each alias, which painting by name finds among thousands.
    std::unordered_map<std::string, std::size_t> form_object_index;
    // The aliases an object or tiling cell painted before any object of theirs was recorded.
    std::unordered_set<std::string> painted_unrecorded;
    // The aliases painted anywhere for which no object has been recorded yet: the document's end
    // tells the caller of each left, whose painting would name nothing.
    std::unordered_set<std::string> painted_not_yet_recorded;
    // The objects placed on pages by their options, in the order begun: a page's start and end
    // visit these alone, not every object the document holds.
    std::vector<std::size_t> auto_objects;
    std::string tiling_alias;      // trimmed and upper-cased name of the open tiling pattern
    std::string tiling_dictionary; // its dictionary, written when it ends
    std::string tiling_flip;       // y + flip is the cell's y upwards: YMin + YMax in points
    float tiling_height = 0;       // the same as a number
    // The patterns the open object and the open cell paint with, and the resources of the ended
    // containers that do.
    ContainerResources object_resources;
    ContainerResources tiling_resources;
    ContainerResources page_resources; // of the open page or overlay
    // The objects the open page, object and tiling cell name (their resources' objects), by the
    // name painting uses, indexed by Container: a container that paints a hundred thousand
    // objects finds each noted or not without a search (see NoteObjectIn).
    struct NotedObjects {
        NameIndex index; // name -> position in the container's objects
        std::size_t count = 0;
    };
    std::array<NotedObjects, 4> noted_objects;
    std::vector<ContainerResources> container_resources;
    std::vector<PatternRecord> patterns; // in order of definition
    NameIndex pattern_index;             // token -> position in patterns
    std::vector<CopyRecord> copies;      // the copies of patterns and objects, as written
    std::string copy_keys;               // their keys, one after another
    CopySources copy_sources;
    NameIndex copy_index; // key -> position in copies
    // The last serial given to a ContainerResources; each takes an object number, so that the
    // serials never outrun the object numbers.
    std::uint32_t container_serials = 0;
    // A document to import pages from was opened: the resources then name the image procedure
    // sets that imported pages use.
    bool imports_pages = false;

    // ---- Navigation and interaction
    std::vector<BookmarkRecord> bookmarks; // the first, the title's, recorded by Abort
    std::vector<DestinationRecord> destinations;
    int outline_root = 0; // the outline root object, once the document's tail wrote it
    int dests_object = 0; // the named destinations' dictionary, likewise
    std::vector<FormFieldRecord> form_fields; // the fields of the page being built
    // The scripts given to those fields, written with the fields, and only those a field still
    // refers to: the fields name them by FieldScriptMark until then.
    std::vector<std::string> field_scripts;
    // "n 0 R " of the annotations made while a reusable object is open; the object takes them.
    std::string object_annots;
    std::string doc_open_script, will_close_script, will_save_script, did_save_script,
        will_print_script, did_print_script, global_script;

    // ---- Errors
    int last_error_number = 0;

    // ---- Security (the keys, in kept, stay while encrypted is false)
    bool encrypted = false;
    Rc4Cipher rc4; // the RC4 schedule of the last key used

    // ---- Compression
    int content_filters = 0, image_filters = 0, file_filters = 0;
    int content_level = 0, image_level = 0, file_level = 0;

    // ---- Shared settings
    int precision = 3;
    int memory_factor = 1;

    // ---- What Abort keeps: it starts the next document with these as they stand.
    struct Kept {
        int current_object = 0; // the object being written, whose key encrypts its text
        std::string default_transition;
        std::string page_transition;
        float default_duration = 0.0f;
        float page_duration = 0.0f;
        std::string last_error_source;
        std::string last_error_description;
        std::string encryption_key;
        std::string user_key;
        std::string owner_key;
        int permissions = 0;
        int key_length = 0;
    };
    Kept kept;
};

} // namespace pagora::detail
