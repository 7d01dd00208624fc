#include "auth/google_login.hpp"

namespace nomari::auth {

Result<nlohmann::json> google_login(GoogleLoginSettings const&, boost::asio::thread_pool&)
{
    return Error { "not implemented" };
}

}
