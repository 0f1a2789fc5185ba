/*
 * Tracks written PDF syntax byte by byte as a state machine and keeps the first value that exceeds
 * the archival limits. Feed passes each byte to Step, which calls StepOnce until some state
 * consumes the byte. A state that ends on a byte it does not own (a name, token, "<" or ">") sets
 * the next state and returns false, so that state re-reads the byte. The open_ stack holds one
 * counter per open array or dictionary. Each finished value calls Element, and the count is
 * checked when its container closes. Numbers and keywords collect in token_ and are judged in
 * EndToken.
 */
#include "pdf/writer/syntax_limits.h"

#include "pdf/writer/pdf_syntax.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace pagora::detail {
namespace {

bool IsOctalDigit(unsigned char c) {
    return c >= '0' && c <= '7';
}

// The longest number or keyword kept whole: longer ones are numbers far beyond every limit.
constexpr std::size_t kTokenKept = 64;

} // namespace

void SyntaxLimits::Note(const char* what) {
    // Only the first breach is kept; later ones are dropped.
    if (breach_.empty()) breach_ = what;
}

void SyntaxLimits::Element() {
    // A value outside any array or dictionary is not counted.
    if (!open_.empty()) ++open_.back().elements;
}

void SyntaxLimits::NumberToken() {
    const std::string_view token = token_;
    // std::from_chars rejects a leading '+', so it is removed first.
    const std::string_view digits = token.front() == '+' ? token.substr(1) : token;
    // StepToken stops growing token_ at kTokenKept bytes, so reaching that size means the token
    // was cut short.
    if (token_.size() >= kTokenKept) {
        Note("a number beyond the range of numbers");
    } else if (token.find('.') != std::string_view::npos) {
        // strtod needs a null-terminated copy of the view.
        const double value = std::strtod(std::string(digits).c_str(), nullptr);
        if (std::fabs(value) > kMaxRealMagnitude) Note("a real number beyond +-32,767");
    } else {
        long long value = 0;
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), value);
        // For example, "2147483648" fits in a long long without error but is still above the
        // limit.
        if (error == std::errc::result_out_of_range || value > 2147483647LL ||
            value < -2147483648LL)
            Note("an integer beyond +-2,147,483,647");
    }
    Element();
}

void SyntaxLimits::ContentKeyword() {
    const std::string_view token = token_;
    if (token == "q") {
        // The initial state is one of those a reader counts.
        if (++graphics_depth_ >= kMaxGraphicsStateDepth) Note(kDeepNesting);
        deepest_ = std::max(deepest_, graphics_depth_);
    } else if (token == "Do") {
        // Keeps the deepest level per name. For example, "q q /Fm1 Do" records 2 for "Fm1".
        int& depth = painted_[name_];
        depth = std::max(depth, graphics_depth_);
    } else if (token == "Q") {
        // A Q without a matching q leaves the depth at zero.
        if (graphics_depth_ > 0) --graphics_depth_;
    } else if (token == "ID") {
        inline_data_ = true;
        // Clearing window_ stops bytes written before ID from looking like the end marker.
        window_ = 0;
    } else if (token == "true" || token == "false" || token == "null") {
        // Operators are not counted as elements.
        Element();
    }
}

void SyntaxLimits::ObjectKeyword() {
    const std::string_view token = token_;
    if (token == "R") {
        // "n g R" is one element: its two numbers were counted.
        if (!open_.empty() && open_.back().elements >= 2) --open_.back().elements;
    } else if (token == "stream") {
        // Once in kSkip, Feed stops and every byte is taken unread until Reset.
        state_ = State::kSkip;
    } else {
        Element();
    }
}

void SyntaxLimits::EndToken() {
    const std::string_view token = token_;
    // A token of only signs and dots, such as "." or "+", has no digit and is treated as a
    // keyword.
    const bool numeric = !token.empty() &&
                         token.find_first_not_of("+-.0123456789") == std::string_view::npos &&
                         token.find_first_of("0123456789") != std::string_view::npos;
    if (numeric)
        NumberToken();
    else if (mode_ == Mode::kObject)
        ObjectKeyword();
    else
        ContentKeyword();
    token_.clear();
}

void SyntaxLimits::StringEscape(unsigned char c) {
    // After the backslash, an octal digit starts an octal escape with one digit seen, and CR waits
    // for a possible LF.
    escape_ = IsOctalDigit(c) ? 2 : c == '\r' ? 5 : 0;
    // An escaped CR or LF adds no byte. Any other escape adds one byte, an octal escape counting
    // at its first digit.
    if (c != '\r' && c != '\n') ++length_;
}

void SyntaxLimits::StepString(unsigned char c) {
    if (string_end_.Closes(static_cast<char>(c))) {
        if (length_ > kMaxStringBytes) Note("a string longer than 65,535 bytes");
        Element();
        state_ = State::kNormal;
        return;
    }
    // What remains is the string's length: an escape stands for one byte or, before a line end,
    // for none.
    if (escape_ == 1) {
        StringEscape(c);
        return;
    }
    if (escape_ == 2 || escape_ == 3) {
        const bool digit = IsOctalDigit(c);
        // There are at most three digits. For example, "\1234" counts "\123" as one byte and "4"
        // as another.
        escape_ = digit && escape_ == 2 ? 3 : 0;
        if (digit) return;
    } else if (escape_ == 5) {
        // A backslash before CR LF joins two lines: neither byte belongs to the string.
        escape_ = 0;
        // If the byte after an escaped CR is not LF, it falls through and is counted like any
        // other.
        if (c == '\n') return;
    }
    if (c == '\\')
        escape_ = 1;
    else
        ++length_;
}

void SyntaxLimits::StepHex(unsigned char c) {
    if (c == '>') {
        // An odd count rounds up. For example, five digits make three bytes.
        if ((length_ + 1) / 2 > kMaxStringBytes) Note("a string longer than 65,535 bytes");
        // A reader pads the last digit with a zero, which an archival reader must not have to.
        if (length_ % 2 != 0) Note("a hexadecimal string of an odd number of digits");
        Element();
        state_ = State::kNormal;
    } else if (HexDigitValue(c) >= 0) {
        ++length_;
    } else if (!IsPdfWhite(c)) {
        Note("a hexadecimal string holding a character that is no digit");
    }
}

bool SyntaxLimits::StepName(unsigned char c) {
    if (IsPdfRegular(c)) {
        // "#xx" is one byte of the name.
        if (name_hash_ > 0 && HexDigitValue(c) >= 0) {
            --name_hash_;
        } else {
            name_hash_ = c == '#' ? 2 : 0;
            ++length_;
        }
        // The copy is kept only in content mode. It is capped at three times the name limit, the
        // most a 127-byte name takes written as #xx.
        if (mode_ == Mode::kContent && name_.size() <= kMaxNameBytes * 3)
            name_ += static_cast<char>(c);
        return true;
    }
    // A byte that is not regular ends the name and goes back to kNormal.
    if (length_ > kMaxNameBytes) Note("a name longer than 127 bytes");
    Element();
    state_ = State::kNormal;
    return false;
}

bool SyntaxLimits::StepToken(unsigned char c) {
    if (IsPdfRegular(c)) {
        if (token_.size() < kTokenKept) token_ += static_cast<char>(c);
        return true;
    }
    state_ = State::kNormal;
    EndToken();
    return false;
}

bool SyntaxLimits::StepLess(unsigned char c) {
    if (c == '<') {
        open_.push_back({true, 0});
        state_ = State::kNormal;
        return true;
    }
    // This byte begins a hexadecimal string and is re-read in kHex.
    state_ = State::kHex;
    length_ = 0;
    return false;
}

bool SyntaxLimits::StepGreater(unsigned char c) {
    state_ = State::kNormal;
    // A lone '>' is handed back to kNormal.
    if (c != '>') return false;
    // A ">>" while an array or nothing is open is ignored.
    if (!open_.empty() && open_.back().dictionary) {
        // Each entry is a key plus a value, so 4,095 entries are 8,190 elements.
        if (open_.back().elements > 2 * kMaxDictionaryEntries)
            Note("a dictionary of more than 4,095 entries");
        open_.pop_back();
        Element();
    }
    return true;
}

bool SyntaxLimits::InInlineData(unsigned char c) {
    if (!inline_data_) return false;
    // Inline image data ends at "EI" after white space and before a delimiter.
    const bool end = (window_ & 0xFFFF) == ('E' << 8 | 'I') &&
                     IsPdfWhite(static_cast<unsigned char>(window_ >> 16 & 0xFF)) &&
                     !IsPdfRegular(c);
    // The shift comes after the test, so the current byte is not part of the window it is judged
    // against.
    window_ = (window_ << 8 | c) & 0xFFFFFF;
    if (end) inline_data_ = false;
    // The byte after the end marker is handed on for StepNormal to process.
    return !end;
}

void SyntaxLimits::CloseArray() {
    // A ']' with no array open is ignored.
    if (open_.empty() || open_.back().dictionary) return;
    if (open_.back().elements > kMaxArrayElements) Note("an array of more than 8,191 elements");
    open_.pop_back();
    Element();
}

void SyntaxLimits::Begin(State state) {
    state_ = state;
    length_ = 0;
    string_end_ = {};
    escape_ = 0;
    name_hash_ = 0;
}

void SyntaxLimits::StepNormal(unsigned char c) {
    // The inline-data check comes first, so data bytes never open tokens or containers.
    if (InInlineData(c) || IsPdfWhite(c)) return;
    switch (c) {
    case '%':
        state_ = State::kComment;
        return;
    case '(':
        Begin(State::kString);
        return;
    case '<':
        state_ = State::kLess;
        return;
    case '>':
        state_ = State::kGreater;
        return;
    case '[':
        open_.push_back({false, 0});
        return;
    case ']':
        CloseArray();
        return;
    case '/':
        Begin(State::kName);
        name_.clear();
        return;
    case ')':
    case '{':
    case '}':
        // These bytes are dropped without counting anything.
        return;
    default:
        state_ = State::kToken;
        token_.assign(1, static_cast<char>(c));
        return;
    }
}

// Each state's step; those that do not take the byte hand it back (false) to the state they
// ended in.
bool SyntaxLimits::StepOnce(unsigned char c) {
    switch (state_) {
    case State::kSkip:
        return true;
    case State::kComment:
        if (c == '\r' || c == '\n') state_ = State::kNormal;
        return true;
    case State::kString:
        StepString(c);
        return true;
    case State::kHex:
        StepHex(c);
        return true;
    case State::kName:
        return StepName(c);
    case State::kToken:
        return StepToken(c);
    case State::kLess:
        return StepLess(c);
    case State::kGreater:
        return StepGreater(c);
    case State::kNormal:
        StepNormal(c);
        return true;
    }
    return true;
}

void SyntaxLimits::Step(unsigned char c) {
    // kNormal always takes the byte, so a chain of hand-backs ends there or in kHex.
    while (!StepOnce(c)) {
    }
}

void SyntaxLimits::Feed(std::string_view bytes) {
    for (const char c : bytes) {
        // After "stream", the rest of the piece is not syntax.
        if (state_ == State::kSkip) return;
        Step(static_cast<unsigned char>(c));
    }
}

void SyntaxLimits::Reset() {
    // A token cut at the end of the object is judged before the state is cleared. breach_,
    // deepest_ and painted_ survive Reset.
    if (state_ == State::kToken) EndToken();
    state_ = State::kNormal;
    open_.clear();
    token_.clear();
    length_ = 0;
    string_end_ = {};
    escape_ = 0;
    name_hash_ = 0;
    graphics_depth_ = 0;
    name_.clear();
    inline_data_ = false;
    window_ = 0;
}

} // namespace pagora::detail
