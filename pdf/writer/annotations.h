// Annotations and form fields as the writer stores and writes them.
#pragma once

#include "pdf/writer/writer_state.h"

#include <string>
#include <string_view>

namespace pagora::detail {

// Completes an annotation dictionary (the text so far, from "<<" on) with /T, /Contents, /DA
// and either an embedded file (embed: link is the file's path) or an action to the link, writes
// it as a new object and registers it with the page or the open reusable object. The embedded
// file is read before anything is written, so a failed read leaves no dangling reference. The
// contents are in the code page of `charset`.
void WriteAnnotation(WriterState& s, std::string& annotation, std::string_view contents,
                     const DocProperty& title, std::string_view appearance, std::string_view link,
                     bool embed, int charset);
// Writes the pending form fields as widget objects numbered from the next free number, each
// naming page_object in /P (0: the object right after them), and empties the queue.
void WriteFormWidgets(WriterState& s, int page_object);
// Fields beyond what one array lists hang, a level at a time, under groups that have no name
// and no widget (their fields keep their own names): written by EndDoc, the first one listed
// among the document's fields.
void WriteFieldGroups(WriterState& s);

// Keeps a script for a field of the open page and returns the text that stands for its object
// number in the field's entries until WriteFieldScripts writes it.
std::string FieldScriptMark(WriterState& s, std::string_view script);
// Writes the kept scripts that a field still refers to, in the order they came, and puts their
// numbers in the fields' entries; a script a later one replaced is not written. Called before
// the fields are written.
void WriteFieldScripts(WriterState& s);

} // namespace pagora::detail
