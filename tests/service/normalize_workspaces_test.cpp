#include "service/normalize_workspaces.hpp"

#include <gtest/gtest.h>

namespace nomari::service {
namespace {

using nlohmann::json;

json record(std::string id, std::string name, std::string role, json department = nullptr, std::string plan = "free",
    std::string plan_status = "none", std::string agent_status = "none")
{
    return json { { "id", id }, { "name", name }, { "role", role }, { "department", department }, { "plan", plan },
        { "planStatus", plan_status }, { "agentStatus", agent_status } };
}

TEST(NormalizeWorkspaces, FoldsMemberVariantsDefaultsAndRoles)
{
    struct Case {
        char const* what;
        json reply;
        std::string active_id;
        json expected;
    };
    Case const cases[] = {
        { "snake-case names, upper-case role, defaults",
            json::parse(R"({"workspaces":[{"org_id":"o1","org_name":"Team","my_role":"ADMIN"}]})"), "",
            json::array({ record("o1", "Team", "admin") }) },
        { "camel-case members win over snake case and plain members are read",
            json::parse(R"({"workspaces":[{"id":"a","name":"A","role":"owner","department":"R&D","plan":"pro",
                "planStatus":"active","plan_status":"x","agentStatus":"online","agent_status":"y"}]})"),
            "", json::array({ record("a", "A", "owner", "R&D", "pro", "active", "online") }) },
        { "a non-string id falls back to org_id",
            json::parse(R"({"workspaces":[{"id":7,"org_id":"o2"}]})"), "",
            json::array({ record("o2", "워크스페이스", "member") }) },
        { "entries without a usable id are dropped, the empty id even beside org_id",
            json::parse(R"({"workspaces":[{"id":7},{"id":"","org_id":"o3"},"text",null,{"name":"no id"},{"id":"k"}]})"), "",
            json::array({ record("k", "워크스페이스", "member") }) },
        { "an empty name is kept",
            json::parse(R"({"workspaces":[{"id":"a","name":"","org_name":"B"}]})"), "",
            json::array({ record("a", "", "member") }) },
        { "unknown roles become member; non-string roles are passed over",
            json::parse(R"({"workspaces":[{"id":"a","role":"superuser"},{"id":"b","role":5,"member_role":"owner"},
                {"id":"c","orgRole":"Admin"},{"id":"d","org_role":"owner"},{"id":"e","role":" admin"}]})"), "",
            json::array({ record("a", "워크스페이스", "member"), record("b", "워크스페이스", "owner"),
                record("c", "워크스페이스", "admin"), record("d", "워크스페이스", "owner"),
                record("e", "워크스페이스", "member") }) },
        { "a null planStatus is passed over for plan_status; a non-string department is null",
            json::parse(R"({"workspaces":[{"id":"a","planStatus":null,"plan_status":"active","department":3}]})"), "",
            json::array({ record("a", "워크스페이스", "member", nullptr, "free", "active") }) },
        { "the active workspace is promoted to the active role",
            json::parse(R"({"active":{"role":"owner"},"workspaces":[{"id":"a"},{"id":"b"}]})"), "b",
            json::array({ record("a", "워크스페이스", "member"), record("b", "워크스페이스", "owner") }) },
        { "the active role is compared as written",
            json::parse(R"({"active":{"role":"Owner"},"workspaces":[{"id":"a"}]})"), "a",
            json::array({ record("a", "워크스페이스", "member") }) },
        { "promotion never lowers a role",
            json::parse(R"({"active":{"role":"owner"},"workspaces":[{"id":"a","role":"admin"}]})"), "a",
            json::array({ record("a", "워크스페이스", "admin") }) },
        { "an active role outside owner and admin does not promote",
            json::parse(R"({"active":{"role":"member"},"workspaces":[{"id":"a","role":"guest"}]})"), "a",
            json::array({ record("a", "워크스페이스", "member") }) },
        { "duplicates stay, in order",
            json::parse(R"({"workspaces":[{"id":"x","name":"1"},{"id":"x","name":"2"}]})"), "",
            json::array({ record("x", "1", "member"), record("x", "2", "member") }) },
        { "workspaces as an object", json::parse(R"({"workspaces":{"id":"a"}})"), "", json::array() },
        { "no workspaces", json::parse(R"({"user":{}})"), "", json::array() },
        { "a reply that is not an object", json::parse(R"([1,2])"), "", json::array() },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.what);
        EXPECT_EQ(normalize_workspaces(test.reply, test.active_id), test.expected);
    }
}

}
}
