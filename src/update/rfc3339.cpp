/*
 * Checks an RFC 3339 date-time and rebuilds it in one canonical spelling. The anonymous Reader
 * walks the text from left to right, and each call moves forward only when it succeeds.
 * normalize_rfc3339 drives it through a fixed order: date, "T", time, an optional fraction, then
 * the zone. It then checks the ranges with the calendar helpers before it formats the result.
 */
#include "update/rfc3339.hpp"

#include <cstdio>

namespace nomari::update {

namespace {

class Reader {
public:
    explicit Reader(std::string_view text)
        : m_text(text)
    {
    }

    // Reads exactly `count` digits into `value`. On failure the position stays put, but `value`
    // may hold part of a number; callers return at once, so it is never used.
    bool digits(std::size_t count, int& value)
    {
        if (m_at + count > m_text.size())
            return false;
        value = 0;
        for (std::size_t i = 0; i < count; ++i) {
            char c = m_text[m_at + i];
            if (c < '0' || c > '9')
                return false;
            value = value * 10 + (c - '0');
        }
        m_at += count;
        return true;
    }

    bool literal(char expected) { return one_of(std::string_view(&expected, 1)); }

    // Keeps the accepted character in m_last so that the caller can tell which of the choices
    // matched, as the zone sign needs.
    bool one_of(std::string_view choices)
    {
        if (m_at >= m_text.size() || choices.find(m_text[m_at]) == std::string_view::npos)
            return false;
        m_last = m_text[m_at++];
        return true;
    }

    // Takes any run of digits, possibly none; the caller rejects the empty case.
    std::string_view fraction_digits()
    {
        auto start = m_at;
        while (m_at < m_text.size() && m_text[m_at] >= '0' && m_text[m_at] <= '9')
            ++m_at;
        return m_text.substr(start, m_at - start);
    }

    char last() const { return m_last; }
    bool at_end() const { return m_at == m_text.size(); }

private:
    std::string_view m_text;
    std::size_t m_at { 0 };
    char m_last { 0 };
};

bool is_leap_year(int year)
{
    // Gregorian rule: 1900 is not a leap year, but 2000 is.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int days_in_month(int year, int month)
{
    static constexpr int days[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    // Month must be 1 to 12 for the table index; the caller checks that before calling.
    return month == 2 && is_leap_year(year) ? 29 : days[month - 1];
}

}

Result<std::string> normalize_rfc3339(std::string_view text)
{
    // Built once and returned from every rejection path below.
    Error invalid { "not an RFC 3339 date-time: \"" + std::string(text) + "\"" };
    Reader reader(text);
    int year, month, day, hour, minute, second;
    // Every field has a fixed width: "2024-05-01t10:20:30" passes, but "2024-5-01T..." fails at
    // the second digits(2).
    if (!reader.digits(4, year) || !reader.literal('-') || !reader.digits(2, month) || !reader.literal('-')
        || !reader.digits(2, day) || !reader.one_of("Tt") || !reader.digits(2, hour) || !reader.literal(':')
        || !reader.digits(2, minute) || !reader.literal(':') || !reader.digits(2, second))
        return invalid;
    std::string_view fraction;
    if (reader.literal('.')) {
        fraction = reader.fraction_digits();
        if (fraction.empty())
            return invalid;
    }
    int offset_hours = 0, offset_minutes = 0;
    char sign = '+';
    // A zone is required, so a bare local time fails here.
    if (!reader.one_of("Zz+-"))
        return invalid;
    if (reader.last() == '+' || reader.last() == '-') {
        sign = reader.last();
        if (!reader.digits(2, offset_hours) || !reader.literal(':') || !reader.digits(2, offset_minutes))
            return invalid;
    }
    // The month checks come before days_in_month, so it never indexes outside its table. No field
    // can be negative because digits only accepts '0' to '9'.
    if (!reader.at_end() || month < 1 || month > 12 || day < 1 || day > days_in_month(year, month) || hour > 23
        || minute > 59 || second > 59 || offset_hours > 23 || offset_minutes > 59)
        return invalid;

    // "30.500" becomes "30.5", and "30.000" drops the fraction entirely.
    while (!fraction.empty() && fraction.back() == '0')
        fraction.remove_suffix(1);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d", year, month, day, hour, minute, second);
    std::string normalized = buffer;
    if (!fraction.empty())
        normalized += "." + std::string(fraction);
    // "-00:00" and "+00:00" both come out as "Z", so the sign of a zero offset is not kept.
    if (offset_hours == 0 && offset_minutes == 0) {
        normalized += "Z";
    } else {
        std::snprintf(buffer, sizeof buffer, "%c%02d:%02d", sign, offset_hours, offset_minutes);
        normalized += buffer;
    }
    return normalized;
}

}
