// The writer's shared ground: file output, indirect objects, content buffers, number and text
// helpers, errors, versions, streams and records. Every PDF subsystem writes through these. The
// writer's features keep their procedures in headers of their own (protection.h, outlines.h,
// annotations.h, document_metadata.h, attachments.h, stream_encoders.h).
#pragma once

#include "pdf/writer/Pagora.h"
#include "pdf/writer/errors.h"
#include "pdf/writer/pdf_syntax.h"
#include "pdf/writer/writer_state.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pagora::detail {

// ---- Errors ------------------------------------------------------------------------------------

// Keeps a failure as the document's last error: source "Pagora." + proc_name, and the
// description followed by " - " + extra when extra is not empty.
void RecordError(WriterState& s, const PdfError& error, std::string_view proc_name,
                 std::string_view extra = {});

// The handler of the public operations that record their failures, as RethrowFailure is of
// those that raise them: a PdfError or a failed allocation (as error 7) is recorded with
// RecordError; anything else goes on unchanged.
void RecordFailure(WriterState& s, std::string_view proc_name, std::string_view extra);

// Raises the PDF version the document needs to 1.3 + level (never lowers it).
void RequireVersion(WriterState& s, int level);

// Raises error 5 when a caller's name holds a NUL byte: no PDF name can carry one, and a text
// cut there would name something else.
void RefuseNulName(std::string_view name, std::string_view operation);

// The error number of a file a caller named that is no regular file to be read: 53 when nothing
// is there, 76 when a folder on its path is missing, 75 for a folder, pipe or device in its
// place, else the number of what went wrong (FileErrorNumber); 0 for a regular file.
int UnreadableFileNumber(const std::string& name);

// The error number of a write to the document's file that failed, from the system's error: 61
// for a full disk (or quota), 57 for anything else.
int WriteFailureNumber();

// Moves a file's position to offset bytes from its start, past 2 GiB on every system; 0 when it
// moved (as fseek).
int SeekFile(std::FILE* file, std::int64_t offset);

// Every file a caller (or the host) names is opened here and read through one of the two readers
// below, so that what is refused and the number it is refused with hold for every operation.
//
// A regular file a caller named, opened for reading. Raises 52 for a name holding NUL (cut there
// it would name another file), the number UnreadableFileNumber gives for what the name holds,
// and the number of a failed open (70 without the right). The name is opened once, without
// waiting, and the handle is what is judged: a pipe (which would block the caller), a device
// (read for ever) or a folder is refused with 75 even when renamed into place after a look.
OutputFile OpenCallerFile(const std::string& name, std::string_view operation);
// The size the open file's handle states: 0 for a file that states none (those of the system's
// own folders), to be read to its end.
std::uint64_t StatedFileSize(std::FILE* file);
// Raises the error of a read of an opened caller's file that failed, from the system's error: 57
// unless the system names a cause of its own (70 without the right to read).
[[noreturn]] void RaiseReadFailure(std::string_view operation);
// The whole of a regular file a caller named (images, drawings, the archival standard fonts), at
// most max_bytes (error 7 for a larger one, refused before reading when its handle states so):
// the checks and numbers of OpenCallerFile, then those of RaiseReadFailure. A file of any size,
// such as an attachment, and an AddFont font are read in pieces from OpenCallerFile instead.
std::vector<std::uint8_t> ReadCallerFile(const std::string& name, std::uint64_t max_bytes,
                                         std::string_view operation);
// The same into a string, for readers that keep the file's bytes as an image's samples.
std::string ReadCallerFileAsString(const std::string& name, std::uint64_t max_bytes,
                                   std::string_view operation);
// The same of a caller's file already opened with OpenCallerFile, from where it stands (a font
// file whose handle states no size).
std::vector<std::uint8_t> ReadOpenCallerFile(std::FILE* file, std::uint64_t max_bytes,
                                             std::string_view operation);

// ---- File output, indirect objects and content buffers ------------------------------------------

// Writes text and one LF to the output file. Raises error 52 when no file is open.
void WriteFileLine(WriterState& s, std::string_view text);
// Writes bytes as they are, without the LF.
void WriteFileBytes(WriterState& s, std::string_view bytes);
// Writes a piece of an object's text, without the LF: the pieces of one text, then an LF, write
// what WriteFileLine writes of the whole.
void WriteFileText(WriterState& s, std::string_view text);

// Begins an indirect object: 0 takes the next free number. Records its cross-reference entry,
// writes "n 0 obj", makes it the current object and returns its number.
int BeginIndirectObject(WriterState& s, int number = 0);
// Writes "endobj".
void EndIndirectObject(WriterState& s);

// Where the document's file ends and how many objects it holds, for a writing that takes back
// the whole objects it wrote once what they hold proves wrong (a program copied from a file
// that changed meanwhile). TakeBackObjects cuts the file back to the mark and forgets the
// objects begun since, their numbers free again; it returns false, leaving the file and the
// objects as they are, when the file cannot be cut (and closes a file cut whose position is then
// lost, so that every later write fails as without a file). What the objects added elsewhere
// (resource entries) is the caller's to take back.
struct OutputMark {
    std::int64_t position = 0;
    int last_object_number = 0;
    std::size_t object_count = 0;
    int current_object = 0;
};
OutputMark MarkOutput(const WriterState& s);
bool TakeBackObjects(WriterState& s, const OutputMark& mark);

// Where drawing goes: the open reusable object or tiling cell begun last, else the open page.
enum class Container : std::uint8_t { kNone, kPage, kObject, kTiling };
Container CurrentContainer(const WriterState& s);

// The content buffer every drawing writes to, that of CurrentContainer; null when none is open,
// and what is drawn then goes nowhere.
std::string* ContentBuffer(WriterState& s);

// Appends CR and text to the content buffer of ContentBuffer; drops it when none is open. The
// page's buffer, once the text would take it past kPageContentPiece, goes to page_pieces first.
inline constexpr std::size_t kPageContentPiece = std::size_t{1} << 20;
void WriteContent(WriterState& s, std::string_view text);
// Moves the open page's content out of memory once it holds more than kPageContentPiece bytes:
// for a drawing that appends its lines to ContentBuffer itself, between two of them.
void SpillFullPageContent(WriterState& s);
// Where the open container's content ends, for a drawing that appends to it line by line and
// takes its lines back out when it fails; RestoreContent cuts the content back to it, the page's
// spilled and held pieces included. A temporary file that cannot be cut back raises its failure.
struct ContentMark {
    std::string* target = nullptr;
    std::int64_t at = 0;
};
ContentMark MarkContent(WriterState& s);
void RestoreContent(WriterState& s, const ContentMark& mark);
// The open page's content as TakePageContent hands it over: in order, the part spilled to a
// temporary file, the pieces held in memory, then the last part.
struct HeldPageContent {
    OutputFile spill;
    std::int64_t spilled = 0;
    std::vector<std::string> pieces;
    std::string last;

    std::int64_t Size() const;
    // Hands each part to take in order, the spilled part read back a piece at a time. release
    // frees each piece held in memory once taken. A failed read raises 57.
    void Visit(bool release, const std::function<void(std::string_view)>& take);
    // Brings the spilled part to its file; raises the temporary folder's failure.
    void Flush();
};
HeldPageContent TakePageContent(WriterState& s);
// Empties the open page's content, its spilled and held pieces included.
void DropPageContent(WriterState& s);
// Makes content.last head, the pieces and last joined, each piece freed once copied, so that
// the content is not held twice. Only for content that spilled nothing.
void JoinPageContent(std::string_view head, HeldPageContent& content);
// Keeps the parts, one after another, that a later copy of a pattern or object is written from,
// out of memory once they make a piece (CopySources), and gives back where they lie.
std::int64_t KeepCopySource(WriterState& s, std::initializer_list<std::string_view> parts);
// The bytes kept at `at`, `size` long. A failed read raises 57.
std::string CopySource(const WriterState& s, std::int64_t at, std::size_t size);
// A file of no name in the system's temporary folder (TMPDIR, TEMP), gone when it is closed;
// never null. A folder that cannot be named raises its error, a file that cannot be made there
// RaiseTemporaryFailure's.
std::FILE* OpenTemporaryFile(std::string_view operation);
// Raises the failure of a temporary file that could not be made or written (a full temporary
// folder): the number the system's error gives, and a description that names the temporary
// folder, since no file of the caller's is at fault.
[[noreturn]] void RaiseTemporaryFailure(std::string_view operation);
// Whether an error is one RaiseTemporaryFailure raised: it names its folder itself.
bool IsTemporaryFailure(const PdfError& error);

// ---- Numbers ------------------------------------------------------------------------------------

// value × scale_factor, a length in points a page can hold; error 6 for one that is no number
// or longer than 2^31 points. Settings that every later page writes are checked with it where
// they enter.
float PointLength(float value, float scale_factor, std::string_view operation);
// Rounds half away from zero to the document's precision (in double, returned as float).
float RoundValue(const WriterState& s, float value);
// A value rounded to the document's precision as PDF number text: at most seven significant
// digits, "." as decimal sign whatever the locale, never an exponent, "-0", "nan" or "inf".
// A non-finite value raises error 6.
std::string FormatReal(const WriterState& s, float value);
// The same for value × ScaleFactor (a length in user units written in points).
std::string FormatUnits(const WriterState& s, float value);
// The number text of a float that is already rounded: seven significant digits, plain decimal.
std::string FormatSignificant(float value);
// The box between two corners as a /FitR view wants it: left, bottom, right, top.
std::string FitRectangle(const WriterState& s, float x1, float y1, float x2, float y2);
// The same texts appended to out, for lines built without a temporary string per number.
void AppendReal(std::string& out, const WriterState& s, float value);
void AppendUnits(std::string& out, const WriterState& s, float value);
void AppendSignificant(std::string& out, float value);

// ---- Text
// ----------------------------------------------------------------------------------------

// PDF literal escapes: "\" "(" ")" CR LF; other bytes stay as they are.
std::string EscapeString(std::string_view text);
// The same escaped text appended to out.
void AppendEscaped(std::string& out, std::string_view text);
// "(" + escaped text + ")"; in a protected document the text is enciphered first under the key
// of the current object (the empty text never).
std::string FormatLiteral(WriterState& s, std::string_view text);
// The same literal appended to out, grown once to its length.
void AppendLiteral(WriterState& s, std::string& out, std::string_view text);
// A caller's text, in the code page of a Windows charset, as the bytes of a PDF text string: its
// own bytes when each of them stands in PDFDocEncoding for the character it stands for in the
// code page, else UTF-16BE with its byte-order mark. With `ascii_only` (archival document
// information) only printable ASCII, tab, LF and CR keep their bytes, and other control
// characters are dropped from the UTF-16 form. Every text string the writer writes (notes, form
// fields, bookmarks, document properties, attachment names and descriptions) is made here or in
// UnicodeTextString, by the one rule of which characters PDFDocEncoding holds.
std::string PdfTextString(std::string_view text, int charset, bool ascii_only = false);
// The same for a text given as Unicode characters (a file name read from a path): its codes when
// each stands in PDFDocEncoding for itself, else UTF-16BE, surrogate pairs beyond the basic plane.
std::string UnicodeTextString(std::u32string_view text);
// The text in PDFDocEncoding, `missing` in place of each character it lacks: the form of a text
// for readers that know no other encoding.
std::string DocEncodingForm(std::u32string_view text, char missing);
// The same as a literal string of the object being written (enciphered when protected).
std::string FormatTextString(WriterState& s, std::string_view text, int charset);
// The same literal appended to out, grown once to its length; the text string is made and
// enciphered in pieces, never whole (a long note or title).
void AppendTextString(WriterState& s, std::string& out, std::string_view text, int charset,
                      bool ascii_only = false);
// "/" + text as a PDF name: bytes outside the regular characters are written as #xx, so any
// caller text (aliases, reference names) gives a valid name; regular names stay unchanged.
std::string FormatName(std::string_view text);
// The name, as written, of a copy of the object named alias made for a space its painter's
// content moved, or of a font made for a field's text: the document's prefix with "~" for its
// closing "+", the alias as a name and "~" + token. Every other resource name, a caller's alias
// included, begins with the prefix itself, so no name can meet a copy's. CopiedObjectName gives,
// for a name as written (no "/"), the name of the object it is a copy of, and the name itself for
// any other.
std::string MovedCopyName(const WriterState& s, std::string_view alias, std::string_view token);
std::string CopiedObjectName(const WriterState& s, const std::string& written);

// Replaces up to count non-overlapping occurrences of find, searching from the index start; the
// text before start is kept. An empty find changes nothing.
std::string ReplaceText(std::string_view text, std::string_view find, std::string_view replacement,
                        std::size_t start = 0, int count = 2147483647);
// Splits at every occurrence of delimiter; empty pieces are kept. An empty text or delimiter
// gives one piece, the text.
std::vector<std::string> SplitText(std::string_view text, std::string_view delimiter);

// A 2- or 4-byte big-endian integer at a 0-based position, signed or unsigned (other sizes give
// 0). A position outside the bytes raises error 9.
std::int64_t ReadBigEndian(std::string_view bytes, std::size_t position, int size,
                           bool is_unsigned);
// Pairs of hexadecimal digits to bytes. A character that is no hexadecimal digit raises error
// 5; an odd last digit is ignored.
std::string HexToBytes(std::string_view hex);

// ---- Streams
// -------------------------------------------------------------------------------------

// Finishes a stream object whose "<<" and own entries the caller has written: applies the
// encoders of the kind's filter settings (run-length, deflate and LZW only when filter_text is
// empty), enciphers, writes /Filter, /Length1 (when above 0), /Length, the data and
// "endstream". On return data holds the bytes written. object_number 0 means the current
// object. filter_text "none" applies no encoder at all and names no filter.
void WriteStream(WriterState& s, std::string& data, int object_number, std::string_view filter_text,
                 int length1, StreamKind kind);
// WriteStream of bytes the caller keeps, which the first encoder reads where they lie: a large
// input is not copied before it is coded, and one that no encoder or cipher changes is written
// as it is.
void WriteStream(WriterState& s, std::span<const std::uint8_t> data, int object_number,
                 std::string_view filter_text, int length1, StreamKind kind);
// WriteStream of a content stream whose data is head followed by content, as the current object.
// Unfiltered and plain, the parts go to the file as they stand: a page of many megabytes is not
// copied to put its few bytes of placement in front of it. Content that spilled to its file is
// coded piece by piece through a temporary file of its own. Each piece is freed once written.
// Content its temporary files fail (a full temporary folder) is lost before a byte of the stream
// is written: the stream is written empty, so that the object and its page stay whole, and the
// error is returned for the caller to raise once its own objects are whole.
[[nodiscard]] std::optional<PdfError> WriteContentStream(WriterState& s, std::string_view head,
                                                         HeldPageContent& content);
// Whether a stream of the kind goes to the file as its bytes stand: no encoder and no cipher.
bool StreamKeptAsItIs(const WriterState& s, StreamKind kind);
// Finishes a stream object whose "<<" and own entries the caller has written, for a stream kept
// as it is (StreamKeptAsItIs) of length bytes that feed hands to its argument in pieces, as
// WriteStream writes it: a file of megabytes goes to the document without standing in memory.
// A failure feed returns ends the data there: the rest of the length is written as zeros, so
// that the object stays whole, and the failure is returned for the caller to raise once its
// objects are whole. Write errors pass.
[[nodiscard]] std::optional<PdfError>
WritePlainStream(WriterState& s, std::int64_t length, int length1,
                 const std::function<std::optional<PdfError>(
                     const std::function<void(std::span<const std::uint8_t>)>&)>& feed);
// Writes text as a stream object of its own (content kind) and returns its number.
int WriteTextStream(WriterState& s, std::string_view text);

// A file coded by the kind's encoders (and enciphered) into a temporary file, ready to follow
// its stream dictionary. A file far larger than memory passes through in pieces: the /Length
// that comes before the data is known only once all of it is coded.
struct EncodedFile {
    OutputFile temporary;
    std::int64_t length = 0;
    std::string filters; // the /Filter list as WriteStream names it
};
// Codes everything left to read from source for the stream of the object numbered
// object_number. Raises the error of a failed read (RaiseReadFailure) or write; writes nothing to
// the output.
EncodedFile EncodeFile(WriterState& s, std::FILE* source, int object_number, StreamKind kind,
                       std::string_view operation);
// Finishes the stream object whose "<<" and own entries the caller has written, as WriteStream
// does, with the coded file as its data.
void WriteEncodedFile(WriterState& s, EncodedFile& encoded);

// ---- Document
// ------------------------------------------------------------------------------------

// The number of pages begun, the open one included.
inline int PageCount(const WriterState& s) {
    return static_cast<int>(s.pages.size());
}
// The page at a position as the public operations number them (1 = first), which must exist.
inline PageRecord& PageAt(WriterState& s, int position) {
    return s.pages[s.page_order[static_cast<std::size_t>(position - 1)]];
}
inline const PageRecord& PageAt(const WriterState& s, int position) {
    return s.pages[s.page_order[static_cast<std::size_t>(position - 1)]];
}

// Notes that the page at an index into pages holds placeholders in its annots.
inline void MarkPlaceholders(WriterState& s, std::size_t index) {
    PageRecord& page = s.pages[index];
    if (page.has_placeholders) return;
    s.placeholder_pages.push_back(index);
    page.has_placeholders = true;
}

// The room a full record vector of n records grows to: by n × memory_factor / 5 + 10 records, and
// at least twice n, so that adding costs amortised constant time and few copies.
inline std::size_t GrownCapacity(std::size_t n, int memory_factor) {
    const std::size_t step = (n * static_cast<std::size_t>(memory_factor) + 2) / 5 + 10;
    return n + (step > n ? step : n);
}

// The name of the record at a position, as the file numbers records from 1: "/", the document's
// resource prefix, the kind ("IMG_", "LAY_", "LINK_") and the number.
inline std::string NumberedName(const WriterState& s, std::string_view kind, std::size_t index) {
    std::string name = "/" + s.resource_prefix;
    name += kind;
    name += std::to_string(index + 1);
    return name;
}

// Appends a default record and returns it (the reference holds until the next append). The first
// record reserves room for 10 × memory_factor records; a full vector grows to GrownCapacity.
template <typename T> T& AppendRecord(std::vector<T>& records, int memory_factor) {
    const std::size_t n = records.size();
    if (records.capacity() == 0) {
        records.reserve(static_cast<std::size_t>(10 * memory_factor));
    } else if (n == records.capacity()) {
        records.reserve(GrownCapacity(n, memory_factor));
    }
    return records.emplace_back();
}

} // namespace pagora::detail
