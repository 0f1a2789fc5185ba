// The font a form field or note names for a text a viewer draws itself.
#include "pdf/fonts/fonts.h"

#include "pdf/fonts/font_dictionary.h"
#include "pdf/fonts/font_names.h"
#include "pdf/writer/members.h"
#include "pdf/writer/writer.h"

#include <cstdlib>

namespace pagora::detail {

namespace {

// The token of the copy's name among the names of copies (MovedCopyName), which no caller's
// alias can take: every caller's name begins with the document's prefix, a copy's with another.
constexpr std::string_view kFieldCopyToken = "Field";

// The codes the copy names by their characters, as the last entries of its differences so that
// they replace whatever the code page's differences name there.
constexpr std::string_view kFieldDifferences = "160 /uni00A0 173 /uni00AD";

// The object number the font resources give a resource name ("/Name 12 0 R "), 0 for none.
int ResourceObject(const std::string& resources, const std::string& name) {
    const std::string entry = name + " ";
    for (std::size_t at = resources.find(entry); at != std::string::npos;
         at = resources.find(entry, at + 1)) {
        if (at == 0 || resources[at - 1] == ' ') {
            return std::atoi(resources.c_str() + at + entry.size());
        }
    }
    return 0;
}

} // namespace

std::string FieldFontResourceName(Pagora::Members& m, std::string_view text) {
    WriterState& s = m.writer;
    const std::string& alias = CurrentFontResourceName(m);
    if (alias.empty()) return alias;
    std::string own = FormatName(s.resource_prefix + alias);
    const FontRecord* record = CurrentFontRecord(m);
    if (record == nullptr || s.pdfa_mode || text.find_first_of("\xA0\xAD") == std::string::npos)
        return own;
    const std::string upper = UpperAscii(record->base_name);
    if (upper == "SYMBOL" || upper == "ZAPFDINGBATS") return own;
    std::string name = MovedCopyName(s, alias, kFieldCopyToken);
    if (ResourceObject(s.font_resources, name) != 0) return name;
    // The copy shares the font's descriptor (and its embedded program): its dictionary points
    // at the descriptor the font's own dictionary, written just before it, points at.
    const int original = ResourceObject(s.font_resources, own);
    if (original == 0) return own;
    FontRecord copy = *record;
    std::string differences = copy.differences.empty() ? "[]" : copy.differences;
    differences.insert(differences.rfind(']'), " " + std::string(kFieldDifferences));
    copy.differences = std::move(differences);
    const std::string base_font = FormatName(record->base_name);
    const int object = BeginIndirectObject(s);
    s.font_resources += name + " " + std::to_string(object) + " 0 R ";
    for (const std::string& line :
         FontDictionaryLines(copy, std::string_view(name).substr(1),
                             std::string_view(base_font).substr(1), original)) {
        WriteFileLine(s, line);
    }
    EndIndirectObject(s);
    return name;
}

} // namespace pagora::detail
