// The portable part of the HTTP transfer (http_transfer.h): texts about URLs.
#include "platform/net/http_transfer.h"

#include <algorithm>

namespace kit {

std::string RedactUrlCredentials(std::string_view url) {
    std::string out;
    size_t from = 0;
    // Every URL inside the text, so that an error message quoting one is cleaned too.
    while (true) {
        const size_t scheme = url.find("://", from);
        if (scheme == std::string_view::npos) break;
        const size_t start = scheme + 3;
        const size_t end = std::min(url.find_first_of("/?#", start), url.find_first_of(" \t\r\n\"'", start));
        const std::string_view authority = url.substr(start, end == std::string_view::npos ? url.npos : end - start);
        const size_t at = authority.rfind('@');
        out.append(url.substr(from, start - from));
        if (at != std::string_view::npos) {
            out += "***";
            from = start + at;
        } else {
            from = start;
        }
        out.append(url.substr(from, (end == std::string_view::npos ? url.size() : end) - from));
        from = end == std::string_view::npos ? url.size() : end;
    }
    out.append(url.substr(from));
    return out;
}

}  // namespace kit
