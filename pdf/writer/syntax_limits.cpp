#include "pdf/writer/syntax_limits.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace pagora::detail {
namespace {

bool IsWhite(unsigned char c) {
    return c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == '\f' || c == 0;
}

bool IsDelimiter(unsigned char c) {
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' ||
           c == '}' || c == '/' || c == '%';
}

bool IsRegular(unsigned char c) {
    return !IsWhite(c) && !IsDelimiter(c);
}

bool IsHexDigit(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

bool IsOctalDigit(unsigned char c) {
    return c >= '0' && c <= '7';
}

// The longest number or keyword kept whole: longer ones are numbers far beyond every limit.
constexpr std::size_t kTokenKept = 64;

} // namespace

void SyntaxLimits::Note(const char* what) {
    if (breach_.empty()) breach_ = what;
}

void SyntaxLimits::Element() {
    if (!open_.empty()) ++open_.back().elements;
}

void SyntaxLimits::EndToken() {
    const std::string_view token = token_;
    const bool numeric = !token.empty() &&
                         token.find_first_not_of("+-.0123456789") == std::string_view::npos &&
                         token.find_first_of("0123456789") != std::string_view::npos;
    if (numeric) {
        std::string_view digits = token.front() == '+' ? token.substr(1) : token;
        if (token_.size() >= kTokenKept) {
            Note("a number beyond the range of numbers");
        } else if (token.find('.') != std::string_view::npos) {
            const double value = std::strtod(std::string(digits).c_str(), nullptr);
            if (std::fabs(value) > kMaxRealMagnitude) Note("a real number beyond +-32,767");
        } else {
            long long value = 0;
            const auto [end, error] =
                std::from_chars(digits.data(), digits.data() + digits.size(), value);
            if (error == std::errc::result_out_of_range || value > 2147483647LL ||
                value < -2147483648LL)
                Note("an integer beyond +-2,147,483,647");
        }
        Element();
    } else if (mode_ == Mode::kObject && token == "R") {
        // "n g R" is one element: its two numbers were counted.
        if (!open_.empty() && open_.back().elements >= 2) --open_.back().elements;
    } else if (mode_ == Mode::kObject && token == "stream") {
        state_ = State::kSkip;
    } else if (mode_ == Mode::kContent && token == "q") {
        if (++graphics_depth_ > kMaxGraphicsStateDepth)
            Note("graphics states nested more than 28 deep");
    } else if (mode_ == Mode::kContent && token == "Q") {
        if (graphics_depth_ > 0) --graphics_depth_;
    } else if (mode_ == Mode::kContent && token == "ID") {
        inline_data_ = true;
        window_ = 0;
    } else if (mode_ == Mode::kObject || token == "true" || token == "false" || token == "null") {
        Element();
    }
    token_.clear();
}

void SyntaxLimits::Step(unsigned char c) {
    for (;;) {
        switch (state_) {
        case State::kSkip:
            return;
        case State::kComment:
            if (c == '\r' || c == '\n') state_ = State::kNormal;
            return;
        case State::kString:
            if (escape_ == 1) {
                escape_ = IsOctalDigit(c) ? 2 : c == '\r' ? 5 : 0;
                if (c != '\r' && c != '\n') ++length_;
                return;
            }
            if (escape_ == 2 || escape_ == 3) {
                const bool digit = IsOctalDigit(c);
                escape_ = digit && escape_ == 2 ? 3 : 0;
                if (digit) return;
            } else if (escape_ == 5) {
                // A backslash before CR LF joins two lines: neither byte belongs to the string.
                escape_ = 0;
                if (c == '\n') return;
            }
            if (c == '\\') {
                escape_ = 1;
            } else if (c == '(') {
                ++string_depth_;
                ++length_;
            } else if (c == ')' && string_depth_ > 0) {
                --string_depth_;
                ++length_;
            } else if (c == ')') {
                if (length_ > kMaxStringBytes) Note("a string longer than 65,535 bytes");
                Element();
                state_ = State::kNormal;
            } else {
                ++length_;
            }
            return;
        case State::kHex:
            if (c == '>') {
                if ((length_ + 1) / 2 > kMaxStringBytes) Note("a string longer than 65,535 bytes");
                Element();
                state_ = State::kNormal;
            } else if (IsHexDigit(c)) {
                ++length_;
            }
            return;
        case State::kName:
            if (IsRegular(c)) {
                // "#xx" is one byte of the name.
                if (name_hash_ > 0 && IsHexDigit(c)) {
                    --name_hash_;
                } else {
                    name_hash_ = c == '#' ? 2 : 0;
                    ++length_;
                }
                return;
            }
            if (length_ > kMaxNameBytes) Note("a name longer than 127 bytes");
            Element();
            state_ = State::kNormal;
            continue;
        case State::kToken:
            if (IsRegular(c)) {
                if (token_.size() < kTokenKept) token_ += static_cast<char>(c);
                return;
            }
            state_ = State::kNormal;
            EndToken();
            continue;
        case State::kLess:
            if (c == '<') {
                open_.push_back({true, 0});
                state_ = State::kNormal;
                return;
            }
            state_ = State::kHex;
            length_ = 0;
            continue;
        case State::kGreater:
            state_ = State::kNormal;
            if (c == '>') {
                if (!open_.empty() && open_.back().dictionary) {
                    if (open_.back().elements > 2 * kMaxDictionaryEntries)
                        Note("a dictionary of more than 4,095 entries");
                    open_.pop_back();
                    Element();
                }
                return;
            }
            continue;
        case State::kNormal:
            if (inline_data_) {
                // Inline image data ends at "EI" after white space and before a delimiter.
                const bool end = (window_ & 0xFFFF) == ('E' << 8 | 'I') &&
                                 IsWhite(static_cast<unsigned char>(window_ >> 16 & 0xFF)) &&
                                 !IsRegular(c);
                window_ = (window_ << 8 | c) & 0xFFFFFF;
                if (!end) return;
                inline_data_ = false;
            }
            if (IsWhite(c)) return;
            switch (c) {
            case '%':
                state_ = State::kComment;
                return;
            case '(':
                state_ = State::kString;
                length_ = 0;
                string_depth_ = 0;
                escape_ = 0;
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
                if (!open_.empty() && !open_.back().dictionary) {
                    if (open_.back().elements > kMaxArrayElements)
                        Note("an array of more than 8,191 elements");
                    open_.pop_back();
                    Element();
                }
                return;
            case '/':
                state_ = State::kName;
                length_ = 0;
                name_hash_ = 0;
                return;
            case ')':
            case '{':
            case '}':
                return;
            default:
                state_ = State::kToken;
                token_.assign(1, static_cast<char>(c));
                return;
            }
        }
    }
}

void SyntaxLimits::Feed(std::string_view bytes) {
    for (const char c : bytes) {
        if (state_ == State::kSkip) return;
        Step(static_cast<unsigned char>(c));
    }
}

void SyntaxLimits::Reset() {
    if (state_ == State::kToken) EndToken();
    state_ = State::kNormal;
    open_.clear();
    token_.clear();
    length_ = 0;
    string_depth_ = 0;
    escape_ = 0;
    name_hash_ = 0;
    graphics_depth_ = 0;
    inline_data_ = false;
    window_ = 0;
}

} // namespace pagora::detail
