// Arbitrary bytes as three copies of the data file, this computer's, the server's and the one both
// last agreed on, apart at the first two NUL bytes (the server's copy is the local one when there
// is none, and without a base nothing counts as agreed): merging must neither crash nor hang, and
// merging the merge again with the same server copy, with itself, or with the server's copy once
// both agree on it, must give the same bytes, whatever the copies hold (names given twice,
// tickets that lost the keys that tell them apart, lines cut short, keys deleted).
#include "app/core/store/data_merge.h"
#include "app/core/store/ini_file.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace store = kerbolt::store;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t apart = bytes.find('\0');
    const std::string_view local = bytes.substr(0, apart);
    std::string_view server = apart == std::string_view::npos ? bytes : bytes.substr(apart + 1);
    std::string_view base;
    if (const std::size_t second = apart == std::string_view::npos ? apart : server.find('\0');
        second != std::string_view::npos) {
        base = server.substr(second + 1);
        server = server.substr(0, second);
    }
    const store::Document server_doc = store::Document::Parse(server);
    const store::Document base_doc = store::Document::Parse(base);
    const std::string once =
        store::MergeDataFiles(store::Document::Parse(local), server_doc, base_doc);
    const store::Document once_doc = store::Document::Parse(once);
    if (store::MergeDataFiles(once_doc, server_doc, base_doc) != once) std::abort();
    if (store::MergeDataFiles(once_doc, once_doc, base_doc) != once) std::abort();
    if (store::MergeDataFiles(once_doc, server_doc, server_doc) != once) std::abort();
    return 0;
}
