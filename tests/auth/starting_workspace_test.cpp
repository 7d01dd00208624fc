/*
 * Checks how the starting workspace is picked from a parsed account reply, including replies whose
 * fields have the wrong types or shapes.
 */
#include "auth/starting_workspace.hpp"

#include <gtest/gtest.h>

namespace nomari::auth {
namespace {

// The org id is activeWorkspaceId whenever that is a string, even an empty one or one that matches
// no workspace. Otherwise it is the first workspace's id, when that id is a string. The name comes
// from the workspace whose id matches, else from the first workspace. A name that is not a string,
// or no usable workspace, gives the fixed default name, while an empty name is kept as it is.
TEST(StartingWorkspace, ChoosesFromTheRawAccountReply)
{
    struct Case {
        char const* reply;
        std::string org_id;
        std::string ws_name;
    };
    Case const cases[] = {
        { R"({"workspaces":[{"id":"w1","name":"A"}]})", "w1", "A" },
        { R"({"activeWorkspaceId":"","workspaces":[{"id":"w1","name":"A"}]})", "", "A" },
        { R"({"activeWorkspaceId":"w2","workspaces":[{"id":"w1","name":"A"},{"id":"w2","name":"B"}]})", "w2", "B" },
        { R"({"activeWorkspaceId":"zz","workspaces":[{"id":"w1","name":"A"},{"id":"w2","name":"B"}]})", "zz", "A" },
        { R"({"activeWorkspaceId":"w2","workspaces":[{"id":"w1","name":"A"},{"id":"w2","name":5}]})", "w2", "nomari" },
        { R"({"activeWorkspaceId":"w1","workspaces":[{"id":"w1","name":""}]})", "w1", "" },
        { R"({"activeWorkspaceId":7,"workspaces":[{"id":"w1","name":"A"}]})", "w1", "A" },
        // No normalisation here: org_id and org_name are not read.
        { R"({"workspaces":[{"org_id":"o1","org_name":"Team"}]})", "", "nomari" },
        { R"({"workspaces":[{"id":3,"name":"N"},{"id":"w2","name":"B"}]})", "", "N" },
        { R"({"workspaces":["text"]})", "", "nomari" },
        { R"({"activeWorkspaceId":"w1","workspaces":[]})", "w1", "nomari" },
        { R"({"activeWorkspaceId":"w1","workspaces":{"id":"w1","name":"A"}})", "w1", "nomari" },
        { R"({"error":"unauthorized"})", "", "nomari" },
    };
    for (auto const& test : cases) {
        auto start = starting_workspace(nlohmann::json::parse(test.reply));
        EXPECT_EQ(start.org_id, test.org_id) << test.reply;
        EXPECT_EQ(start.ws_name, test.ws_name) << test.reply;
    }
}

}
}
