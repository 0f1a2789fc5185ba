// The lists libcurl takes (commands for the FTP server, headers of an HTTP request), built and
// freed in one place.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <string>
#include <vector>

namespace kerbolt {

struct CurlListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlList = std::unique_ptr<curl_slist, CurlListDeleter>;

// A list of `items` in their order; empty when libcurl could not grow it (nothing leaks), and
// when there are no items.
CurlList MakeCurlList(const std::vector<std::string>& items);

} // namespace kerbolt
