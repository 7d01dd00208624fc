#pragma once

#include <glib-object.h>

#include <utility>

namespace nomari::platform::gtk {

// Owns one reference to a GObject.
template<typename T>
class GObjectPtr {
public:
    GObjectPtr() = default;
    // Takes over a reference the caller owns (a "transfer full" return).
    static GObjectPtr adopt(T* object) { return GObjectPtr(object); }
    // Adds a reference of our own to an object someone else owns.
    static GObjectPtr retain(T* object) { return GObjectPtr(object ? static_cast<T*>(g_object_ref(object)) : nullptr); }

    GObjectPtr(GObjectPtr const&) = delete;
    GObjectPtr& operator=(GObjectPtr const&) = delete;
    GObjectPtr(GObjectPtr&& other) noexcept
        : m_object(std::exchange(other.m_object, nullptr))
    {
    }
    GObjectPtr& operator=(GObjectPtr&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_object = std::exchange(other.m_object, nullptr);
        }
        return *this;
    }
    ~GObjectPtr() { reset(); }

    void reset()
    {
        if (m_object)
            g_object_unref(m_object);
        m_object = nullptr;
    }
    T* get() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    explicit GObjectPtr(T* object)
        : m_object(object)
    {
    }
    T* m_object { nullptr };
};

}
