// The client's reader of UTF-8 and the library's conversion into a code page take the same bytes
// for characters: what the client counts as a byte that starts no well-formed sequence, the
// library writes as one "?", and nothing ill-formed decodes in either.
#include "app/core/store/stored_text.h"
#include "pdf/writer/Pagora.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kerbolt::store::kNotUtf8;
using kerbolt::store::NextUtf8Character;

// The text as the client reads it, each character in Windows-1252 as the library converts it, a
// byte the client rejects as "?".
std::string AsClientReadsIt(const std::string& utf8) {
    std::string out;
    for (std::size_t pos = 0; pos < utf8.size();) {
        const auto [c, length] = NextUtf8Character(utf8, pos);
        out +=
            c == kNotUtf8 ? std::string("?") : pagora::Pagora::FromUtf8(utf8.substr(pos, length));
        pos += length;
    }
    return out;
}

TEST(StoredText, ClientAndLibraryReadUtf8Alike) {
    const std::string cases[] = {
        "plain",
        "Z\xC3\xBCrich \xE2\x82\xAC",
        "a\xC0\xAF"
        "b",
        "\xE0\x80\xAF",
        "\xF0\x80\x80\xAF",
        "\xC0\x80",
        "\xED\xA0\x80",
        "\xF4\x90\x80\x80",
        "\xF5\x80",
        "\xFE\xFF",
        "x\x80y\xBF",
        "a\xC3",
        "\xE2\x82"
        "A",
        "\xF0\x9F\x98",
        "\xF0\x9F\x98\x80",
        "\xED\x9F\xBF",
    };
    for (const std::string& utf8 : cases) {
        EXPECT_EQ(pagora::Pagora::FromUtf8(utf8), AsClientReadsIt(utf8)) << utf8;
        EXPECT_EQ(AsClientReadsIt(utf8).find('/'), std::string::npos) << utf8;
    }
}

} // namespace
