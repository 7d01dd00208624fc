/*
 * Runs work on a new POSIX thread with a chosen stack size and blocks until it finishes. The
 * thread gets the address of the caller's own function object, which stays valid because the call
 * joins before returning.
 */
#include "platform/thread_with_stack.hpp"

#include <cstring>
#include <pthread.h>

namespace nomari::platform {

namespace {
void* run_work(void* data)
{
    (*static_cast<std::function<void()>*>(data))();
    return nullptr;
}
}

Result<void> run_on_thread_with_stack(std::size_t stack_size, std::string const& name, std::function<void()> work)
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    int status = pthread_attr_setstacksize(&attributes, stack_size);
    pthread_t thread {};
    // When the stack size is refused, no thread is created and that error is returned.
    if (status == 0)
        status = pthread_create(&thread, &attributes, run_work, &work);
    pthread_attr_destroy(&attributes);
    if (status != 0)
        return Error { std::string(std::strerror(status)) + " (os error " + std::to_string(status) + ")" };
    // Thread names are limited to 15 bytes.
    pthread_setname_np(thread, name.substr(0, 15).c_str());
    pthread_join(thread, nullptr);
    return {};
}

}
