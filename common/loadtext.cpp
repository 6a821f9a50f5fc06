#include "loadtext.h"

#include <vector>

std::string LoadText(UINT id)
{
    // A string-table entry holds at most 4097 UTF-16 units; in a double-byte
    // code page that is at most twice as many bytes.
    std::vector<char> buffer(2 * 4097 + 1);
    int n = LoadStringA(GetModuleHandleA(nullptr), id, buffer.data(), static_cast<int>(buffer.size()));
    return std::string(buffer.data(), n > 0 ? n : 0);
}
