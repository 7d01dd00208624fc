#pragma once

#include <string>
#include <string_view>

namespace nomari::auth {

// "ko", "ja", "zh" or "en", from the first item of an Accept-Language value:
// cut at the first ",", trimmed, lower-cased, first two bytes compared.
// Anything else, and an empty or one-letter value, gives English.
std::string_view page_language(std::string_view accept_language);

// The self-contained page the browser shows after the redirect: white text
// on the product blue, the product mark, a check mark, the title and a line
// telling the user to return to the app. No script, no outside resource.
std::string oauth_done_page(std::string_view accept_language);

}
