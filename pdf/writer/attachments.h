// Embedded files and document scripts: what EndDoc writes of them.
#pragma once

#include "pdf/writer/writer_state.h"

#include <string>
#include <string_view>

namespace pagora::detail {

// The file name a path ends in: after its last folder separator, else after a drive's ":".
std::string NameFromPath(std::string_view path);

// The name a file is listed under, as the characters it stands for: a name the caller gave is
// in the code page of `charset`; one taken from a path is spelled as the file system spells
// names, in UTF-8 on POSIX systems (when it is well-formed UTF-8) and in the code page on Windows.
std::u32string AttachmentCharacters(std::string_view name, int charset, bool from_path);

// "/F (...) /UF (...)" of a file specification listed under a name, formatted in the current
// object: /UF the name as a text string, /F its form in PDFDocEncoding for readers that know no
// /UF, a character it lacks as "_" (a file is saved under it, and "?" names no file on Windows).
std::string FileSpecNames(WriterState& s, std::u32string_view name);

// The object numbers of the document's script streams (0: no script) and of the name dictionary
// that holds the script and embedded-file trees when there is a document-level script.
struct DocumentScriptObjects {
    int doc_open = 0, will_close = 0, will_save = 0, did_save = 0, will_print = 0, did_print = 0;
    int global = 0, names = 0;
};

// Writes each non-empty document script as a stream object, then the name dictionary when there
// is a document-level script.
DocumentScriptObjects WriteDocumentScripts(WriterState& s);

// The catalog's /Names, /OpenAction and /AA lines; the catalog is the current object.
void WriteScriptCatalogLines(WriterState& s, const DocumentScriptObjects& objects);

} // namespace pagora::detail
