/*
 * Names the commands that only windows granted by the permission table may call. The dispatcher's
 * command table and the default permission table both draw on these constants.
 */
#pragma once

#include <array>
#include <string_view>

namespace nomari::commands {

inline constexpr std::string_view updater_check = "updater.check";
inline constexpr std::string_view updater_download_and_install = "updater.download_and_install";
inline constexpr std::string_view process_exit = "process.exit";
inline constexpr std::string_view process_restart = "process.restart";
inline constexpr std::string_view notify_reply = "notify_reply";
inline constexpr std::string_view notify_withdraw = "notify_withdraw";
inline constexpr std::string_view autostart_get = "autostart_get";
inline constexpr std::string_view autostart_set = "autostart_set";
inline constexpr std::string_view spell_checking_set = "spell_checking_set";
inline constexpr std::string_view copy_text = "copy_text";

// The dispatcher checks at compile time that its table grants by permission exactly the names
// returned here, so a new gated command must be added both here and there.
inline constexpr std::array<std::string_view, 10> facility_command_names()
{
    return { updater_check, updater_download_and_install, process_exit, process_restart, notify_reply, notify_withdraw,
        autostart_get, autostart_set, spell_checking_set, copy_text };
}

}
