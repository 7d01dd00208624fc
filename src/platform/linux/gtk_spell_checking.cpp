/*
 * Sets WebKit's spell checker to the desktop's locale names. start_spell_checking collects them,
 * passes them as a null-terminated array and turns checking on. set_spell_checking only switches
 * checking on or off later.
 */
#include "platform/linux/gtk_spell_checking.hpp"

#include <webkit/webkit.h>

namespace nomari::platform::gtk {

std::vector<std::string> desktop_spelling_languages()
{
    std::vector<std::string> languages;
    for (char const* const* name = g_get_language_names(); *name; ++name) {
        std::string const language = *name;
        // The C and POSIX locales name no real language, so they are skipped.
        if (language != "C" && language != "POSIX")
            languages.push_back(language);
    }
    return languages;
}

void start_spell_checking(WebKitWebContext* context)
{
    auto const languages = desktop_spelling_languages();
    std::vector<char const*> names;
    names.reserve(languages.size() + 1);
    for (auto const& language : languages)
        names.push_back(language.c_str());
    // The array ends at this null, and its pointers borrow from `languages`, so both must live
    // until the call returns.
    names.push_back(nullptr);
    // With no language of the desktop's known (a C locale), WebKit's own
    // default stands.
    if (!languages.empty())
        webkit_web_context_set_spell_checking_languages(context, names.data());
    webkit_web_context_set_spell_checking_enabled(context, TRUE);
}

void set_spell_checking(WebKitWebContext* context, bool enabled)
{
    webkit_web_context_set_spell_checking_enabled(context, enabled ? TRUE : FALSE);
}

}
