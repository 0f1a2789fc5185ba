// Embedded files and document scripts: AddAttach and OnDocEvent store them, EndDoc writes the
// script streams, the name trees and the catalog's actions.
#include "pdf/writer/attachments.h"

#include "pdf/writer/members.h"
#include "pdf/writer/pdfa_rules.h"
#include "pdf/writer/writer.h"

#include "pdf/fonts/code_pages.h"
#include "pdf/fonts/fonts.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <utility>
#include <vector>

namespace pagora::detail {
namespace {

std::string Ref(int number) {
    return std::to_string(number) + " 0 R";
}

// The keys of the embedded-file tree, one a file in call order: its name, and after a name an
// earlier file took, the name with " (2)", " (3)"... where no file of the document is called so.
// A name tree holds each key once: two files under one name would leave one of them out of every
// viewer's list.
std::vector<std::u32string> EmbeddedFileKeys(const std::vector<EmbeddedFileRecord>& files) {
    std::set<std::u32string> taken;
    for (const auto& file : files)
        taken.insert(file.name);
    std::set<std::u32string> used;
    std::vector<std::u32string> keys;
    keys.reserve(files.size());
    for (const auto& file : files) {
        std::u32string key = file.name;
        for (int n = 2; used.contains(key); ++n) {
            const std::string suffix = " (" + std::to_string(n) + ")";
            key = file.name + std::u32string(suffix.begin(), suffix.end());
            if (taken.contains(key)) key = file.name; // another file's own name: the next number
        }
        used.insert(key);
        keys.push_back(std::move(key));
    }
    return keys;
}

// The /Names array of the embedded-file tree, its keys as literals of the current object. A name
// tree's keys must be in order for a viewer to find them, whatever order the calls had: the order
// of their characters, as readers compare text strings whichever encoding each was written in
// (byte order would put every plain key before every UTF-16 one).
std::string EmbeddedFilesTree(WriterState& s) {
    const std::vector<std::u32string> keys = EmbeddedFileKeys(s.embedded_files);
    std::vector<std::pair<std::u32string, int>> entries;
    entries.reserve(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i)
        entries.emplace_back(keys[i], s.embedded_files[i].filespec_object);
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string names;
    for (const auto& [key, object] : entries)
        names += FormatLiteral(s, UnicodeTextString(key)) + " " + Ref(object) + " ";
    return "/EmbeddedFiles << /Names [ " + names + "] >>";
}

std::string JavaScriptAction(int number) {
    return "<< /Type /Action /S /JavaScript /JS " + Ref(number) + " >>";
}

int WriteScript(WriterState& s, const std::string& script) {
    return script.empty() ? 0 : WriteTextStream(s, script);
}

} // namespace

std::string NameFromPath(std::string_view path) {
    std::size_t cut = path.find_last_of("\\/");
    if (cut == std::string_view::npos) cut = path.rfind(':');
    return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

std::u32string AttachmentCharacters(std::string_view name, int charset, bool from_path) {
#ifndef _WIN32
    if (from_path) {
        if (auto characters = Utf8Characters(name)) return *std::move(characters);
    }
#else
    (void)from_path;
#endif
    return CodePageCharacters(name, charset);
}

std::string FileSpecNames(WriterState& s, std::u32string_view name) {
    return "/F " + FormatLiteral(s, DocEncodingForm(name, '_')) + " /UF " +
           FormatLiteral(s, UnicodeTextString(name));
}

DocumentScriptObjects WriteDocumentScripts(WriterState& s) {
    DocumentScriptObjects o;
    // An archival document runs no scripts: those recorded before it became one are left out.
    if (s.pdfa_mode) return o;
    o.doc_open = WriteScript(s, s.doc_open_script);
    o.will_close = WriteScript(s, s.will_close_script);
    o.will_save = WriteScript(s, s.will_save_script);
    o.did_save = WriteScript(s, s.did_save_script);
    o.will_print = WriteScript(s, s.will_print_script);
    o.did_print = WriteScript(s, s.did_print_script);
    o.global = WriteScript(s, s.global_script);
    if (o.global != 0) {
        // The key is formatted while this dictionary is the current object, so a protected
        // document encrypts it with this object's key, as a reader decrypts it.
        o.names = BeginIndirectObject(s, 0);
        std::string line = "<< /JavaScript << /Names [ " + FormatLiteral(s, "globalscript") +
                           " << /S /JavaScript /JS " + Ref(o.global) + " >> ] >>";
        if (!s.embedded_files.empty()) line += " " + EmbeddedFilesTree(s);
        WriteFileLine(s, line + " >>");
        EndIndirectObject(s);
    }
    return o;
}

void WriteScriptCatalogLines(WriterState& s, const DocumentScriptObjects& o) {
    if (o.names != 0) {
        WriteFileLine(s, "/Names " + Ref(o.names));
    } else if (!s.embedded_files.empty()) {
        WriteFileLine(s, "/Names << " + EmbeddedFilesTree(s) + " >>");
    }
    if (o.doc_open != 0) WriteFileLine(s, "/OpenAction " + JavaScriptAction(o.doc_open) + " ");
    const std::pair<const char*, int> events[] = {{"/WC", o.will_close},
                                                  {"/WS", o.will_save},
                                                  {"/DS", o.did_save},
                                                  {"/WP", o.will_print},
                                                  {"/DP", o.did_print}};
    std::string actions;
    for (const auto& [key, number] : events) {
        if (number != 0) actions += " " + std::string(key) + " " + JavaScriptAction(number) + "\r";
    }
    if (!actions.empty()) WriteFileLine(s, "\n/AA <<" + actions + ">> ");
}

} // namespace pagora::detail

namespace pagora {

bool Pagora::AddAttach(const std::string& FilePath, std::string& FileName,
                       const std::string& Description) try {
    auto& s = m_->writer;
    constexpr const char* kOperation = "AddAttach";
    if (s.pdfa_mode) {
        // Nothing is attached, and the caller learns why.
        try {
            detail::RefuseInPdfa(s, kOperation, "an embedded file");
        } catch (const PdfError& error) {
            detail::RecordError(s, error, kOperation, FilePath);
        }
        return false;
    }
    // The file is read and coded whole before anything is written: a file that cannot be read
    // leaves no half-written attachment behind, and the result says it was not attached. It
    // passes through its encoders in pieces into a temporary file, so that a file of any size
    // costs little memory.
    detail::EncodedFile encoded;
    try {
        // The listed name is the one a viewer saves the file under: cut at a NUL, another.
        detail::RefuseNulName(FileName, kOperation);
        const detail::FileHandle file = detail::OpenCallerFile(FilePath, kOperation);
        if (!s.output) detail::RaiseError(detail::kErrBadFileNumber, kOperation);
        // The data is the second of the two objects below.
        encoded = detail::EncodeFile(s, file.get(), s.last_object_number + 2,
                                     detail::StreamKind::kFile, kOperation);
    } catch (const PdfError& error) {
        // A full temporary folder is no fault of the attached file: the error names the folder.
        detail::RecordError(s, error, kOperation,
                            detail::IsTemporaryFailure(error) ? "" : FilePath);
        return false;
    }
    const bool from_path = FileName.empty();
    if (from_path) FileName = detail::NameFromPath(FilePath);
    try {
        const int n = detail::BeginIndirectObject(s, 0);
        const std::u32string name =
            detail::AttachmentCharacters(FileName, detail::CurrentFontEncoding(*m_), from_path);
        detail::WriteFileLine(s, "<< /Type /Filespec " + detail::FileSpecNames(s, name) +
                                     " /EF <</F " + detail::Ref(n + 1) + ">>");
        if (!Description.empty())
            detail::WriteFileLine(
                s, "/Desc " +
                       detail::FormatTextString(s, Description, detail::CurrentFontEncoding(*m_)));
        detail::WriteFileLine(s, ">>");
        detail::EndIndirectObject(s);
        detail::BeginIndirectObject(s, n + 1);
        detail::WriteFileLine(s, "<< /Type /EmbeddedFile");
        detail::WriteEncodedFile(s, encoded);
        detail::EndIndirectObject(s);
        s.embedded_files.push_back({name, n});
        detail::RequireVersion(s, 1);
    } catch (const PdfError& error) {
        detail::RecordError(s, error, kOperation,
                            detail::IsTemporaryFailure(error) ? "" : FilePath);
        return false;
    }
    return true;
} catch (...) {
    detail::RecordFailure(m_->writer, "AddAttach", FilePath);
    return false;
}

bool Pagora::AddAttach(const std::string& FilePath) try {
    std::string name;
    return AddAttach(FilePath, name);
} catch (...) {
    detail::RecordFailure(m_->writer, "AddAttach", FilePath);
    return false;
}

void Pagora::OnDocEvent(int EventType, const std::string& Script, bool ResetScript) try {
    auto& s = m_->writer;
    if (s.pdfa_mode) return;
    std::string* const members[] = {&s.page_open_script,  &s.page_close_script, &s.doc_open_script,
                                    &s.will_close_script, &s.will_print_script, &s.will_save_script,
                                    &s.did_print_script,  &s.did_save_script,   &s.global_script};
    if (EventType < 0 || EventType > 8) return;
    std::string& member = *members[EventType];
    if (ResetScript) {
        member = Script;
    } else {
        member += Script;
    }
    if (EventType >= 3 && EventType <= 7) detail::RequireVersion(s, 1);
} catch (...) {
    detail::RethrowFailure("OnDocEvent");
}

} // namespace pagora
