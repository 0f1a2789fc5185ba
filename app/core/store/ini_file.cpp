#include "app/core/store/ini_file.h"

#include "app/core/store/file_cache.h"
#include "app/core/store/write_watch.h"
#include "app/core/texts/ascii_case.h"
#include "app/platform/file_replace.h"
#include "app/platform/large_pages.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <stdexcept>
#include <unordered_set>

namespace kerbolt::store {

namespace {

WriteWatch& Watch() {
    thread_local WriteWatch watch;
    return watch;
}

// Every replacement of a file's content by the store, under the watch of a test that set one.
bool Replace(const std::string& path, std::string_view bytes, bool owner_only) {
    if (Watch() && !Watch()(path, false)) return false;
    const bool replaced = ReplaceFileContent(path, bytes, owner_only);
    if (replaced && Watch()) Watch()(path, true);
    return replaced;
}

} // namespace

void SetWriteWatch(WriteWatch watch) {
    Watch() = std::move(watch);
}

namespace {

using texts::HashIgnoringAsciiCase;
using texts::LowerAscii;
using texts::SameIgnoringAsciiCase;

// How many names ahead a table's slot is fetched while the table is filled.
constexpr std::size_t kFetchAhead = 16;

std::string_view Trim(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

// The name of a section header line, or nothing when the line is no header.
std::optional<std::string_view> HeaderName(std::string_view line) {
    line = Trim(line);
    if (line.empty() || line.front() != '[') return std::nullopt;
    line.remove_prefix(1);
    const std::size_t close = line.find(']');
    return Trim(close == std::string_view::npos ? line : line.substr(0, close));
}

struct KeyLine {
    std::string_view key;
    std::string_view value;
};

std::optional<KeyLine> ParseKeyLine(std::string_view line) {
    const std::string_view trimmed = Trim(line);
    if (trimmed.empty() || trimmed.front() == ';') return std::nullopt;
    const std::size_t eq = trimmed.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    return KeyLine{Trim(trimmed.substr(0, eq)), Trim(trimmed.substr(eq + 1))};
}

std::atomic<std::uint64_t> parse_count{0};

void CountParse() {
    parse_count.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

std::uint64_t ParseCount() {
    return parse_count.load(std::memory_order_relaxed);
}

Document Document::Load(const std::string& path) {
    Document doc;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return doc;
    std::optional<std::string> bytes = ReadFileBytes(path);
    if (!bytes) {
        doc.readable_ = false;
        return doc;
    }
    return ParseOwned(std::move(*bytes));
}

Document Document::Parse(std::string_view bytes) {
    return ParseOwned(std::string(bytes));
}

Document Document::ParseOwned(std::string bytes) {
    return ParseShared(std::make_shared<const std::string>(std::move(bytes)));
}

Document Document::ParseShared(std::shared_ptr<const std::string> bytes) {
    CountParse();
    Document doc;
    doc.base_ = std::move(bytes);
    doc.base_size_ = doc.base_->size();
    const std::string_view text = *doc.base_;
    // One line for every line end, and one more for text after the last.
    doc.lines_.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
    AdviseLargePages(doc.lines_.data(), doc.lines_.capacity() * sizeof(Line));
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::size_t size = end - start;
        if (size > 0 && text[end - 1] == '\r') --size;
        doc.lines_.push_back({start, size});
        // The headers are found while the line is at hand: a later pass over a file larger than
        // the cache would read it from memory again.
        doc.NoteHeader(doc.lines_.size() - 1, text.substr(start, size));
        start = end + 1;
    }
    doc.ends_mid_line_ = !text.empty() && text.back() != '\n';
    doc.IndexSections();
    return doc;
}

std::string_view Document::LineText(std::size_t line) const {
    const Line& l = lines_[line];
    return l.offset < base_size_
               ? std::string_view(base_->data() + l.offset, l.size)
               : std::string_view(added_.data() + (l.offset - base_size_), l.size);
}

std::string_view Document::NameOf(const Section& section) const {
    return LineText(section.header).substr(section.name_start, section.name_size);
}

std::size_t Document::AppendLine(std::string_view text) {
    const std::size_t offset = base_size_ + added_.size();
    added_.append(text);
    return offset;
}

void Document::Compact() {
    std::string text;
    text.reserve(base_size_ + added_.size() - dead_);
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const std::size_t offset = text.size();
        text.append(LineText(i));
        lines_[i].offset = offset;
    }
    base_.reset();
    base_size_ = 0;
    added_ = std::move(text);
    dead_ = 0;
}

void Document::NoteHeader(std::size_t line, std::string_view text) {
    const auto name = HeaderName(text);
    if (!name) return;
    if (!sections_.empty()) sections_.back().end = line;
    Section section;
    section.header = line;
    section.end = line + 1;
    section.name_start = static_cast<std::size_t>(name->data() - text.data());
    section.name_size = name->size();
    section.hash = HashIgnoringAsciiCase(*name);
    sections_.push_back(section);
}

void Document::Index() {
    sections_.clear();
    for (std::size_t i = 0; i < lines_.size(); ++i)
        NoteHeader(i, LineText(i));
    IndexSections();
}

void Document::IndexSections() {
    if (!sections_.empty()) sections_.back().end = lines_.size();
    names_.Reset(sections_.size());
    for (std::size_t i = 0; i < sections_.size(); ++i) {
        if (i + kFetchAhead < sections_.size()) names_.Fetch(sections_[i + kFetchAhead].hash);
        IndexName(i);
    }
}

void Document::IndexName(std::size_t section) {
    const std::string_view name = NameOf(sections_[section]);
    // The first section of a name is the one found; a later one of the same name is not indexed.
    const std::optional<std::size_t> first =
        names_.Add(sections_[section].hash, section, [&](std::size_t other) {
            return SameIgnoringAsciiCase(NameOf(sections_[other]), name);
        });
    sections_[section].first = first ? *first : section;
}

const Document::Section* Document::Find(std::string_view section) const {
    const std::string_view name = Trim(section);
    const std::optional<std::size_t> found =
        names_.Find(HashIgnoringAsciiCase(name), [&](std::size_t other) {
            return SameIgnoringAsciiCase(NameOf(sections_[other]), name);
        });
    return found ? &sections_[*found] : nullptr;
}

std::optional<std::string> Document::Value(std::string_view section, std::string_view key) const {
    const Section* s = Find(section);
    if (s == nullptr) return std::nullopt;
    for (std::size_t i = s->header + 1; i < s->end; ++i) {
        const auto parsed = ParseKeyLine(LineText(i));
        if (parsed && SameIgnoringAsciiCase(parsed->key, key)) return std::string(parsed->value);
    }
    return std::nullopt;
}

std::vector<Document::EntryView> Document::EntryViews(std::string_view section) const {
    const Section* s = Find(section);
    return s == nullptr ? std::vector<EntryView>() : EntryViewsOf(*s);
}

std::vector<Document::EntryView> Document::EntryViewsOf(const Section& section) const {
    const Section* s = &section;
    std::vector<EntryView> entries;
    // A section holds a handful of keys: they are compared in place, and only a section of many
    // keys (a damaged file) indexes them.
    constexpr std::size_t kComparedInPlace = 16;
    std::unordered_set<std::string> seen;
    const auto first_of_its_name = [&](std::string_view key) {
        if (entries.size() < kComparedInPlace) {
            return std::none_of(entries.begin(), entries.end(), [&](const EntryView& e) {
                return SameIgnoringAsciiCase(e.key, key);
            });
        }
        if (seen.empty()) {
            for (const EntryView& e : entries)
                seen.insert(LowerAscii(e.key));
        }
        return seen.insert(LowerAscii(key)).second;
    };
    for (std::size_t i = s->header + 1; i < s->end; ++i) {
        const auto parsed = ParseKeyLine(LineText(i));
        if (!parsed || !first_of_its_name(parsed->key)) continue;
        const bool complete = !(ends_mid_line_ && i + 1 == lines_.size());
        entries.push_back({parsed->key, parsed->value, complete});
    }
    return entries;
}

void Document::DropIncompleteLastLine() {
    if (!ends_mid_line_) return;
    dead_ += lines_.back().size;
    edited_ = true;
    lines_.pop_back();
    ends_mid_line_ = false;
    Index();
}

std::vector<std::string> Document::SectionNames() const {
    std::vector<std::string> names;
    names.reserve(sections_.size());
    for (const Section& s : sections_)
        names.emplace_back(NameOf(s));
    return names;
}

void Document::Set(std::string_view section, std::string_view key, std::string_view value) {
    // The line is made whole before it joins the buffer: the names given may be views of this
    // very document, which growing the buffer would move.
    std::string line;
    line.append(key).append("=").append(value);
    edited_ = true;
    const Section* s = Find(section);
    if (s == nullptr) {
        std::string header;
        header.append("[").append(section).append("]");
        const std::string_view name = Trim(section);
        const std::size_t name_start = 1 + static_cast<std::size_t>(name.data() - section.data());
        if (!sections_.empty()) sections_.back().end = lines_.size();
        Section added;
        added.header = lines_.size();
        added.end = lines_.size() + 2;
        added.name_start = name_start;
        added.name_size = name.size();
        added.hash = HashIgnoringAsciiCase(name);
        sections_.push_back(added);
        lines_.push_back({AppendLine(header), header.size()});
        lines_.push_back({AppendLine(line), line.size()});
        IndexName(sections_.size() - 1);
        return;
    }
    std::size_t insert_at = s->header + 1;
    for (std::size_t i = s->header + 1; i < s->end; ++i) {
        const std::string_view text = LineText(i);
        const auto parsed = ParseKeyLine(text);
        if (parsed && SameIgnoringAsciiCase(parsed->key, key)) {
            dead_ += lines_[i].size;
            lines_[i] = {AppendLine(line), line.size()};
            // Lines replaced over and over would keep their old text for as long as the
            // document lives: once most of the buffer is such text, it is dropped.
            if (dead_ > (base_size_ + added_.size()) / 2) Compact();
            return;
        }
        // A new key follows the section's last non-blank line, before any blank lines that
        // separate it from the next section.
        if (!Trim(text).empty()) insert_at = i + 1;
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insert_at),
                  Line{AppendLine(line), line.size()});
    // One line more: the sections from here on move down by one. Shifting them keeps a save of
    // thousands of keys from re-reading the whole file for every key. Sections are held in file
    // order, so none before this one moves: a key added to the last section shifts nothing else.
    for (auto other = sections_.begin() + (s - sections_.data()); other != sections_.end();
         ++other) {
        if (other->header >= insert_at) ++other->header;
        if (other->end >= insert_at) ++other->end;
    }
}

std::size_t Document::SerializedSize() const {
    std::size_t size = 0;
    for (const Line& l : lines_)
        size += l.size + 2;
    return size;
}

std::string Document::Serialize() const {
    std::string bytes;
    bytes.reserve(SerializedSize());
    for (std::size_t i = 0; i < lines_.size(); ++i)
        bytes.append(LineText(i)).append("\r\n");
    return bytes;
}

bool WriteValues(const std::string& path, std::string_view section,
                 const std::vector<std::pair<std::string, std::string>>& keys, bool owner_only) {
    return WriteSections(path, {{std::string(section), keys}}, owner_only);
}

bool WriteSections(const std::string& path, const std::vector<SectionKeys>& sections,
                   bool owner_only, const ArrangeSections& arrange) {
    // A copy of the file as last read: copying costs a fraction of parsing it again.
    Document doc = *LoadShared(path);
    if (!doc.Readable()) return false;
    // The program ends every line of the data file it writes: there a last line cut short (a
    // crash or a broken transfer) is damage. Written back with a line end it would pass for a
    // whole value and outvote the intact copy at the next merge. A settings file edited by hand
    // may well end without a line end, and keeps its last line.
    if (owner_only) doc.DropIncompleteLastLine();
    for (const auto& [section, keys] : sections) {
        for (const auto& [key, value] : keys)
            doc.Set(section, key, value);
    }
    std::string bytes = arrange ? arrange(doc) : doc.Serialize();
    if (arrange) doc = Document::Parse(bytes);
    if (!Replace(path, bytes, owner_only)) {
        ForgetShared(path);
        return false;
    }
    // What was just written is the file's content: the next reader need not parse it again.
    RememberWritten(path, std::make_shared<const Document>(std::move(doc)), std::move(bytes));
    return true;
}

bool WriteValue(const std::string& path, std::string_view section, std::string_view key,
                std::string_view value) {
    return WriteValues(path, section, {{std::string(key), std::string(value)}});
}

namespace {

// The bytes of a plain file; nothing when they cannot be read.
std::optional<std::string> ReadPlainFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return std::nullopt;
    // Read in one piece at the size the file has now, then whatever it grew by since: reading
    // character by character costs more than parsing the content.
    std::string bytes;
    const std::streamoff size = in.tellg();
    if (size < 0) return std::nullopt;
    in.seekg(0);
    if (size > 0) {
        bytes.reserve(static_cast<std::size_t>(size));
        AdviseLargePages(bytes.data(), static_cast<std::size_t>(size));
        bytes.resize(static_cast<std::size_t>(size));
        in.read(bytes.data(), size);
        bytes.resize(static_cast<std::size_t>(in.gcount()));
    }
    char chunk[65536];
    while (in && !in.eof()) {
        in.read(chunk, sizeof chunk);
        bytes.append(chunk, static_cast<std::size_t>(in.gcount()));
    }
    if (in.bad()) return std::nullopt;
    return bytes;
}

} // namespace

FileContent ReadFileContent(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (status.type() == fs::file_type::not_found) return {FileRead::Missing, {}};
    // Only a plain file is opened: a folder opens as a file on some systems, with a size of its
    // own that no buffer can take.
    if (status.type() != fs::file_type::regular) return {FileRead::Unreadable, {}};
    try {
        std::optional<std::string> bytes = ReadPlainFile(path);
        if (!bytes) return {FileRead::Unreadable, {}};
        return {FileRead::Read, std::move(*bytes)};
    } catch (const std::bad_alloc&) {
        return {FileRead::Unreadable, {}};
    } catch (const std::length_error&) {
        return {FileRead::Unreadable, {}};
    }
}

std::optional<std::string> ReadFileBytes(const std::string& path) {
    FileContent content = ReadFileContent(path);
    if (content.state != FileRead::Read) return std::nullopt;
    return std::move(content.bytes);
}

std::vector<std::string> ReadNoteLines(const std::string& path, bool& readable) {
    std::vector<std::string> lines;
    const FileContent content = ReadFileContent(path);
    if (content.state == FileRead::Unreadable) readable = false;
    if (content.state != FileRead::Read) return lines;
    const std::string& bytes = content.bytes;
    std::size_t start = 0;
    for (std::size_t end = bytes.find('\n'); end != std::string::npos;
         start = end + 1, end = bytes.find('\n', start))
        lines.push_back(bytes.substr(start, end - start));
    return lines;
}

std::vector<std::string> SectionNames(const std::string& path) {
    return LoadShared(path)->SectionNames();
}

void RemoveLeftoverTemporaries(const std::string& path) {
    namespace fs = std::filesystem;
    const fs::path target(path);
    const std::string prefix = target.filename().string() + std::string(kTemporarySuffix);
    std::error_code ec;
    fs::directory_iterator it(target.parent_path().empty() ? fs::path(".") : target.parent_path(),
                              ec);
    if (ec) return;
    for (const auto& entry : it) {
        const std::string name = entry.path().filename().string();
        // The temporary name is the file's name, the marker and six random characters.
        if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0)
            fs::remove(entry.path(), ec);
    }
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes, bool owner_only) {
    const bool written = Replace(path, bytes, owner_only);
    // Even a failed write may have replaced the file.
    ForgetShared(path);
    return written;
}

} // namespace kerbolt::store
