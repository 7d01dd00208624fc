#pragma once

#include <string>
#include <utility>
#include <variant>

namespace nomari {

// A failure as the page sees it: one plain text, passed through verbatim.
struct Error {
    std::string text;
};

// Either a value or an Error. Failures cross module boundaries as values so
// that a command's failure text stays data all the way to the page.
template<typename T>
class [[nodiscard]] Result {
public:
    Result(T value)
        : m_state(std::in_place_index<0>, std::move(value))
    {
    }
    Result(Error error)
        : m_state(std::in_place_index<1>, std::move(error))
    {
    }

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    T const& value() const& { return std::get<0>(m_state); }
    T& value() & { return std::get<0>(m_state); }
    T&& value() && { return std::get<0>(std::move(m_state)); }

    Error const& error() const { return std::get<1>(m_state); }
    Error&& take_error() && { return std::get<1>(std::move(m_state)); }

private:
    std::variant<T, Error> m_state;
};

template<>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error)
        : m_error(std::move(error))
        , m_failed(true)
    {
    }

    bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }

    Error const& error() const { return m_error; }
    Error&& take_error() && { return std::move(m_error); }

private:
    Error m_error;
    bool m_failed { false };
};

}

// Early return on failure: `TRY_ASSIGN(auto body, fetch(url));`
#define NOMARI_CONCAT_INNER(a, b) a##b
#define NOMARI_CONCAT(a, b) NOMARI_CONCAT_INNER(a, b)
// `declaration` is a declaration, which cannot be put in parentheses.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define TRY_ASSIGN(declaration, expression)                                  \
    auto NOMARI_CONCAT(try_result_, __LINE__) = (expression);                \
    if (!NOMARI_CONCAT(try_result_, __LINE__).ok())                          \
        return std::move(NOMARI_CONCAT(try_result_, __LINE__)).take_error(); \
    declaration = std::move(NOMARI_CONCAT(try_result_, __LINE__)).value()
// NOLINTEND(bugprone-macro-parentheses)
#define TRY(expression)                                 \
    do {                                                \
        auto try_result_ = (expression);                \
        if (!try_result_.ok())                          \
            return std::move(try_result_).take_error(); \
    } while (false)
