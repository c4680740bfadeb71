/*
 * Checks a link's scheme and characters before SDL hands it to the desktop. open_web_url runs
 * is_web_url first, so a refused string does not reach SDL_OpenURL.
 */
#include "platform/open_url.h"

#include <SDL.h>

#include <cctype>

namespace rw {

bool is_web_url(std::string_view url) {
    auto starts_ci = [&](std::string_view prefix) {
        if (url.size() <= prefix.size()) return false;
        for (size_t i = 0; i < prefix.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
        return true;
    };
    if (!starts_ci("http://") && !starts_ci("https://")) return false;
    // Control characters could end the URL early in whatever the desktop hands it to.
    for (char c : url)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
    return true;
}

Status open_web_url(const std::string& url) {
    if (!is_web_url(url)) return Status::failure("only http and https links are opened");
    if (SDL_OpenURL(url.c_str()) != 0) return Status::failure(SDL_GetError());
    return {};
}

}  // namespace rw
