#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace nomari::auth {

struct StartingWorkspace {
    std::string org_id;
    std::string ws_name;
};

// The workspace a fresh sign-in starts in, read from the raw account reply
// (entries as the service wrote them, no normalisation): the reply's
// `activeWorkspaceId` when it is a string, even empty, else the first
// entry's string `id`; the name of the first entry whose `id` matches, else
// of the first entry, else "nomari".
StartingWorkspace starting_workspace(nlohmann::json const& account_reply);

}
