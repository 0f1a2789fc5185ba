// The public font selection operations.
#include "pdf/writer/Pagora.h"

#include "pdf/fonts/font_registry.h"
#include "pdf/fonts/fonts.h"
#include "pdf/fonts/pdfa_fonts.h"
#include "pdf/writer/members.h"
#include "pdf/writer/writer.h"

namespace pagora {

// The function-try-block sends every failure, whether from the name check, the lookup or the
// write, through RethrowFailure under "SetFont".
void Pagora::SetFont(const std::string& FontFamily, float Size, int Style, int Encoding) try {
    detail::RefuseNulName(FontFamily, "SetFont");
    detail::SelectFont(detail::FontsOf(*m_), FontFamily, Size, Style, Encoding,
                       [this](const std::string& alias) {
                           // In PDF/A mode a new standard font is embedded from the host's font
                           // file; otherwise its plain dictionary is written.
                           if (m_->writer.pdfa_mode) {
                               detail::WritePdfaStandardFont(*m_, alias);
                           } else {
                               detail::WriteFont(*m_, alias, std::string_view());
                           }
                       });
} catch (...) {
    detail::RethrowFailure("SetFont");
}

// Sets the size with no check; a later SetFont with size 0 keeps this value.
void Pagora::SetFontSize(float Points) {
    detail::SetCurrentFontSize(*m_, Points);
}

} // namespace pagora
