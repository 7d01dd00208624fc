// The account reply's workspace list, whose member names vary with the
// service's version. Input: the active workspace id, "\n", the reply as JSON.

#include "fuzz_check.hpp"
#include "service/normalize_workspaces.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

bool is_string_member(nlohmann::json const& record, char const* name)
{
    auto const member = record.find(name);
    return member != record.end() && member->is_string();
}

void check_record(nlohmann::json const& record)
{
    FUZZ_CHECK(record.is_object());
    FUZZ_CHECK(record.size() == 7);
    for (auto const* name : { "id", "name", "role", "plan", "planStatus", "agentStatus" })
        FUZZ_CHECK_DETAIL(is_string_member(record, name), name);
    FUZZ_CHECK(!record["id"].get<std::string>().empty());
    auto const role = record["role"].get<std::string>();
    FUZZ_CHECK_DETAIL(role == "owner" || role == "admin" || role == "member", role);
    auto const department = record.find("department");
    FUZZ_CHECK(department != record.end() && (department->is_string() || department->is_null()));
}

}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string_view const input(reinterpret_cast<char const*>(data), size);
    auto const newline = input.find('\n');
    if (newline == std::string_view::npos)
        return 0;
    std::string const active_workspace_id(input.substr(0, newline));
    auto const reply = nlohmann::json::parse(input.substr(newline + 1), nullptr, false);
    if (reply.is_discarded())
        return 0;

    // Whatever the service sends, the page gets an array of fixed records,
    // one for each entry with an id, never an exception.
    auto const records = nomari::service::normalize_workspaces(reply, active_workspace_id);
    FUZZ_CHECK(records.is_array());
    auto const entries = reply.is_object() ? reply.find("workspaces") : reply.end();
    std::size_t const entry_count = entries != reply.end() && entries->is_array() ? entries->size() : 0;
    FUZZ_CHECK(records.size() <= entry_count);
    for (auto const& record : records)
        check_record(record);
    return 0;
}
