// SHA-256 over bytes given piece by piece: the digest the firmware's
// revocation list names EFI programs by, and one a later reader of whole
// images can share. Pure; no platform calls.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

using Sha256Digest = std::array<unsigned char, 32>;

class Sha256 {
public:
    Sha256();
    void Update(const unsigned char* data, size_t size);
    // The digest of everything given; the object is spent afterwards.
    Sha256Digest Final();

private:
    void Block(const unsigned char* block);

    uint32_t m_state[8];
    unsigned char m_buffer[64];
    size_t m_buffered = 0;
    uint64_t m_bytes = 0;
};
