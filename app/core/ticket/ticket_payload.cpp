#include "app/core/ticket/ticket_payload.h"

#include "app/core/store/stored_text.h"

#include <array>

namespace kerbolt::ticket {

namespace {

// The C0 controls, DEL and the C1 controls U+0080 to U+009F.
bool IsControl(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

} // namespace

std::string QrBillMessage(std::string_view message) {
    std::string result;
    std::size_t characters = 0;
    std::size_t pos = 0;
    while (pos < message.size() && characters < kQrBillMessageLimit) {
        const auto [c, length] = store::NextUtf8Character(message, pos);
        if (c == store::kNotUtf8) {
            // Banks' scanners read the payload as UTF-8 and refuse a bill that is not: a byte that
            // starts no well-formed sequence becomes "?", one character in its place.
            result += '?';
        } else if (IsControl(c)) {
            result += ' ';
        } else {
            result += message.substr(pos, length);
        }
        pos += length;
        ++characters;
    }
    return result;
}

std::string BuildQrBillPayload(const OperatorDetails& payee, std::string_view amount,
                               std::string_view message) {
    const std::string text = QrBillMessage(message);
    const std::array<std::string_view, 31> lines{
        "SPC", "0200", "1", payee.account,
        // creditor, structured address
        "S", payee.company, payee.street, payee.house_number, payee.postcode, payee.town, "CH",
        // ultimate creditor: not used
        "", "", "", "", "", "", "", amount, "CHF",
        // ultimate debtor
        "S", "Kerbolt", "", "", payee.postcode, payee.town, "CH",
        // no structured reference
        "NON", "", text, "EPD"};
    std::string payload;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) payload += "\r\n";
        payload += lines[i];
    }
    return payload;
}

} // namespace kerbolt::ticket
