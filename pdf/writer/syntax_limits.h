// The sizes an archival reader is guaranteed to handle: a scanner that follows written PDF syntax
// (object text, or a content stream) as it goes past and remembers the first value beyond them.
#pragma once

#include "pdf/writer/pdf_syntax.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pagora::detail {

// The limits, as numbers of bytes, elements, entries and levels.
inline constexpr std::size_t kMaxStringBytes = 65535;
inline constexpr std::size_t kMaxNameBytes = 127;
inline constexpr std::size_t kMaxArrayElements = 8191;
inline constexpr std::size_t kMaxDictionaryEntries = 4095;
inline constexpr double kMaxRealMagnitude = 32767;
// Graphics states on the stack at once, the initial one counted as readers count it: 27 "q" at
// most.
inline constexpr int kMaxGraphicsStateDepth = 28;
// The cause named for a nesting past them, wherever it is counted.
inline constexpr const char* kDeepNesting = "graphics states nested more than 28 deep";
inline constexpr int kMaxObjectNumber = 8388607;

// Fed in pieces of any size: a token cut between two pieces is judged whole. In object text the
// keyword "stream" ends the syntax until Reset (the data that follows is no syntax); in a
// content stream inline image data is passed over and "q" levels are counted. A reference
// ("n g R") counts as one element.
class SyntaxLimits {
public:
    enum class Mode { kObject, kContent };
    explicit SyntaxLimits(Mode mode) : mode_(mode) {}

    void Feed(std::string_view bytes);
    // Ends the token in progress and forgets the nesting: the next piece starts a new object.
    // The first breach found stays.
    void Reset();
    // What the first value beyond the limits was, as a phrase ("a name longer than 127 bytes");
    // empty while none was.
    const std::string& Breach() const { return breach_; }
    // In a content stream: the most "q" levels open at once, and each XObject painted ("Do") by
    // its name as written (without the slash) with the most levels open where it was painted,
    // so that the levels a form brings can be added where it is painted.
    int Deepest() const { return deepest_; }
    const std::unordered_map<std::string, int>& Painted() const { return painted_; }

private:
    enum class State { kNormal, kComment, kString, kHex, kName, kToken, kLess, kGreater, kSkip };
    struct Container {
        bool dictionary;
        std::size_t elements;
    };

    void Step(unsigned char c);
    bool StepOnce(unsigned char c);
    void StepNormal(unsigned char c);
    void StepString(unsigned char c);
    void StringEscape(unsigned char c);
    void StepHex(unsigned char c);
    bool StepName(unsigned char c);
    bool StepToken(unsigned char c);
    bool StepLess(unsigned char c);
    bool StepGreater(unsigned char c);
    bool InInlineData(unsigned char c);
    void CloseArray();
    void Begin(State state);
    void EndToken();
    void NumberToken();
    void ObjectKeyword();
    void ContentKeyword();
    void Element();
    void Note(const char* what);

    Mode mode_;
    State state_ = State::kNormal;
    std::string breach_;
    std::vector<Container> open_;
    std::string token_;              // the number or keyword in progress (its first bytes)
    std::size_t length_ = 0;         // bytes of the string, name or hexadecimal string in progress
    LiteralStringCloser string_end_; // where the literal string in progress closes
    int escape_ = 0;                 // 1 after "\", 2 and 3 in an octal escape, 5 after "\" CR
    int name_hash_ = 0;              // hexadecimal digits still owed to a "#" in a name
    int graphics_depth_ = 0;         // open "q" levels of a content stream
    int deepest_ = 0;                // the most of them open at once
    std::string name_;               // the last name of a content stream, as written
    std::unordered_map<std::string, int> painted_;
    bool inline_data_ = false; // inside an inline image's data
    std::uint32_t window_ = 0; // the last three bytes of inline image data
};

} // namespace pagora::detail
