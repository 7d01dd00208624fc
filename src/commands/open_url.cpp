#include "commands/open_url.hpp"

#include "platform/process.hpp"

namespace nomari::commands {

Result<void> open_url(std::string const& url)
{
    return platform::start_detached_process(platform::url_opener_program(), { url },
        platform::ProgramLookup::SearchPath);
}

}
