#pragma once

// The number texts the file formats accept, written out once from their rules, for the fuzz
// targets to hold the readers against.

#include <QByteArray>

#include <cstdint>
#include <optional>

namespace fuzzcheck {

// An optional sign, then decimal digits only, within the signed 32-bit range.
inline std::optional<std::int32_t> decimalText(QByteArray t)
{
    bool negative = false;
    if (t.startsWith('+') || t.startsWith('-')) {
        negative = t.front() == '-';
        t.remove(0, 1);
    }
    if (t.isEmpty())
        return std::nullopt;
    std::int64_t v = 0;
    for (char c : t) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + (c - '0');
        if (v > std::int64_t(1) << 31)
            return std::nullopt;
    }
    v = negative ? -v : v;
    if (v < INT32_MIN || v > INT32_MAX)
        return std::nullopt;
    return std::int32_t(v);
}

// One to eight hexadecimal digits, taken as a 32-bit pattern.
inline std::optional<std::int32_t> hexText(const QByteArray &hex)
{
    if (hex.isEmpty() || hex.size() > 8)
        return std::nullopt;
    std::uint32_t v = 0;
    for (char c : hex) {
        const int d = c >= '0' && c <= '9' ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
        if (d < 0)
            return std::nullopt;
        v = v << 4 | std::uint32_t(d);
    }
    return std::int32_t(v);
}

// "$" and hexadecimal digits, or a decimal number.
inline std::optional<std::int32_t> numberText(const QByteArray &t)
{
    return t.startsWith('$') ? hexText(t.mid(1)) : decimalText(t);
}

} // namespace fuzzcheck
