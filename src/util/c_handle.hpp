#pragma once

#include <memory>

namespace nomari::util {

// Calls a C library's release function on the pointer it is given.
template<auto Release>
struct ReleaseWith {
    template<typename T>
    void operator()(T* handle) const
    {
        Release(handle);
    }
};

// Owns a C library's handle, so that every return path releases it.
template<typename T, auto Release>
using CHandle = std::unique_ptr<T, ReleaseWith<Release>>;

}
