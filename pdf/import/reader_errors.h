// The errors of the reader of source documents: the library's error numbers, PdfError and
// RaiseError, plus the one number only the reader raises. The reader's kernels include this and
// their own headers, nothing of the document state.
#pragma once

#include "pdf/writer/errors.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace pagora::detail {

// Raised when a declared length or an entry reaches beyond the bytes the file holds.
inline constexpr int kErrInputPastEnd = 62;
inline constexpr const char* kInputPastEndText = "Input past end of file";

// Raises number with a description that says what is wrong and where, after the number's text:
// "Invalid file format - object stream 9 0 R lists no offset for object 12".
[[noreturn]] inline void RaiseFault(int number, std::string_view operation,
                                    const std::string& what) {
    RaiseError(number, operation, ErrorText(number) + " - " + what);
}

// How a description names an object: "9 0 R".
inline std::string ObjectName(std::int64_t number) {
    return std::to_string(number) + " 0 R";
}

// A value from the file quoted in a description, cut short when long.
inline std::string Quoted(std::string_view value) {
    constexpr std::size_t kMost = 40;
    return "\"" + std::string(value.substr(0, kMost)) + (value.size() > kMost ? "...\"" : "\"");
}

} // namespace pagora::detail
