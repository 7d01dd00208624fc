#include "service/service_api.hpp"

namespace nomari::service {

Result<nlohmann::json> get_account(ServiceSettings const&, std::string const&)
{
    return Error { "not implemented" };
}

Result<std::string> get_worker_token(ServiceSettings const&, std::string const&, std::string const&)
{
    return Error { "not implemented" };
}

Result<std::string> create_workspace(ServiceSettings const&, std::string const&, std::string const&)
{
    return Error { "not implemented" };
}

}
