// Where a document's font state is kept among the other subsystems' states (Pagora::Members)
// without being shown there: its type is complete only in pdf/fonts/font_state.h, which the
// fonts subsystem alone includes, so code elsewhere that reads the registered fonts or the
// current font does not compile. It asks the functions of pdf/fonts/fonts.h instead.
#pragma once

#include "pdf/writer/Pagora.h"

#include <memory>

namespace pagora::detail {

struct FontState;

class SealedFontState {
public:
    SealedFontState(); // a fresh state, as Abort leaves it
    ~SealedFontState();
    SealedFontState(const SealedFontState&) = delete;
    SealedFontState& operator=(const SealedFontState&) = delete;

private:
    // The only way in, defined beside the state's type in the fonts subsystem.
    friend FontState& FontsOf(Pagora::Members& m);
    friend const FontState& FontsOf(const Pagora::Members& m);
    std::unique_ptr<FontState> state_;
};

} // namespace pagora::detail
