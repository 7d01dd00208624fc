#pragma once

#include <string>
#include <vector>
#include <webkit/webkit.h>

namespace nomari::platform::gtk {

// The languages to check the page's text fields in: the desktop's
// (g_get_language_names, most wanted first) without the C locale. WebKit
// keeps those enchant has a dictionary for and drops the rest silently, so
// nothing is filtered here.
std::vector<std::string> desktop_spelling_languages();

// Turns the spell checker of `context` on in the desktop's languages; the
// page's setting may turn it off later.
void start_spell_checking(WebKitWebContext* context);

void set_spell_checking(WebKitWebContext* context, bool enabled);

}
