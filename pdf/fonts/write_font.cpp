#include "pdf/fonts/fonts.h"

#include "pdf/fonts/font_dictionary.h"
#include "pdf/fonts/standard_metrics.h"
#include "pdf/writer/members.h"
#include "pdf/writer/writer.h"

namespace pagora::detail {

int WriteFont(Pagora::Members& m, const std::string& alias, std::string_view descriptor,
              const FontProgramWriter& program) {
    WriterState& s = m.writer;
    const FontRecord& record = NewestFont(FontsOf(m));
    const int object = BeginIndirectObject(s);
    // Aliases and base names come from callers and font files: written as PDF names they
    // cannot break the dictionary, and the resource entry and /Name stay the same token.
    const std::string name = FormatName(s.resource_prefix + alias);
    const std::string base_font = FormatName(record.base_name);
    s.font_resources += name + " " + std::to_string(object) + " 0 R ";
    for (const std::string& line :
         FontDictionaryLines(record, std::string_view(name).substr(1),
                             std::string_view(base_font).substr(1), object)) {
        WriteFileLine(s, line);
    }
    EndIndirectObject(s);
    if (!record.truetype) return object;

    BeginIndirectObject(s, object + 1);
    const bool embedded = static_cast<bool>(program);
    for (const std::string& line :
         FontDescriptorLines(std::string_view(base_font).substr(1), descriptor, embedded, object)) {
        WriteFileLine(s, line);
    }
    EndIndirectObject(s);
    if (embedded) {
        BeginIndirectObject(s, object + 2);
        WriteFileLine(s, "<<");
        const std::optional<PdfError> failure = program();
        EndIndirectObject(s);
        if (failure) throw *failure;
    }
    return object;
}

} // namespace pagora::detail
