/*
 * Moves `work` into a heap-held std::function that the default main context calls once; the
 * destroy notify deletes it afterwards or when the context drops it.
 */
#include "platform/linux/main_loop_handoff.hpp"

#include <glib.h>

namespace nomari::platform::gtk {

void hand_to_main_loop(std::function<void()> work)
{
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(work)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}
