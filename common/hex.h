// Hexadecimal digits of a fixed width, as device names spell serials and
// escaped bytes; done here rather than through printf, whose MinGW engine
// (with its floating-point conversions) would be linked for these alone.
#pragma once
#include <cstdint>
#include <string>

// Appends the lowest `digits` hexadecimal digits of `value`, leading zeros
// included, in upper or lower case.
inline void AppendHex(std::string& out, std::uint32_t value, int digits, bool upper)
{
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
        out += set[value >> shift & 0xF];
}
