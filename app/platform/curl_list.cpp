#include "app/platform/curl_list.h"

namespace kerbolt {

CurlList MakeCurlList(const std::vector<std::string>& items) {
    CurlList list;
    for (const std::string& item : items) {
        curl_slist* grown = curl_slist_append(list.get(), item.c_str());
        if (grown == nullptr) return nullptr;
        // The grown list is the same list: the holder lets go of it before taking it again, so
        // that its head is never freed.
        static_cast<void>(list.release());
        list.reset(grown);
    }
    return list;
}

} // namespace kerbolt
