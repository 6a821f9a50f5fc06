#include <gtest/gtest.h>

#include <string>

#include "common/sha256.h"

namespace {

std::string Hex(const Sha256Digest& digest)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char b : digest)
        text += std::string{digits[b >> 4], digits[b & 15]};
    return text;
}

Sha256Digest Whole(const std::string& text, size_t piece)
{
    Sha256 hash;
    for (size_t at = 0; at < text.size(); at += piece)
        hash.Update(reinterpret_cast<const unsigned char*>(text.data()) + at, std::min(piece, text.size() - at));
    return hash.Final();
}

// FIPS 180-2's examples and lengths around the padding's edges (55, 56, 64
// bytes), each given whole and in pieces of 1, 7 and 63 bytes.
TEST(Sha256, DigestsOfKnownMessages)
{
    const struct {
        std::string message;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases)
        for (size_t piece : {c.message.size() + 1, size_t(1), size_t(7), size_t(63)})
            EXPECT_EQ(c.digest, Hex(Whole(c.message, piece))) << c.message.size() << " bytes in pieces of " << piece;
}

}  // namespace
