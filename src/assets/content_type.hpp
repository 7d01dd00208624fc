#pragma once

#include <string>
#include <string_view>

namespace nomari::assets {

// The content type of an asset response: an ".svg" path is typed by its
// name alone; otherwise the body's signature wins, and the path's extension
// decides only when the body tells nothing or just that it is text.
std::string content_type_for(std::string_view requested_path, std::string_view body);

// What the leading bytes say, or empty when they match no known signature.
std::string sniff_content_type(std::string_view body);

// The extension table; "text/html" for unknown extensions and for none.
std::string content_type_for_extension(std::string_view path);

}
