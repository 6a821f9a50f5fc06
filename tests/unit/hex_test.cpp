// Fixed-width hexadecimal digits.
#include <gtest/gtest.h>

#include "common/hex.h"

TEST(Hex, FixedWidthDigitsAppended)
{
    const struct {
        const char* before;
        std::uint32_t value;
        int digits;
        bool upper;
        const char* after;
    } cases[] = {
        {"", 0, 2, false, "00"},
        {"\\x", 0x20, 2, false, "\\x20"},
        {"\\x", 0xE9, 2, false, "\\xe9"},
        {"", 0xE9, 2, true, "E9"},
        {"", 0x0A0B, 4, true, "0A0B"},
        {"1A2B-", 0x3C4D, 4, true, "1A2B-3C4D"},
        {"", 0x12345, 4, true, "2345"},
        {"", 0x89ABCDEF, 8, true, "89ABCDEF"},
        {"", 0xFEDCBA98, 8, false, "fedcba98"},
        {"", 0x0000ABCD, 8, true, "0000ABCD"},
    };
    for (const auto& c : cases) {
        std::string out = c.before;
        AppendHex(out, c.value, c.digits, c.upper);
        EXPECT_EQ(c.after, out) << c.value;
    }
}
