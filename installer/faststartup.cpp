#include "faststartup.h"

#include "../common/handle.h"

bool ShutdownSkipsBootMenu(const FastStartupFacts& facts)
{
    bool windows8 = facts.major > 6 || (facts.major == 6 && facts.minor >= 2);
    return windows8 && facts.hiberboot && facts.hibernation;
}

namespace {

// The DWORD value of a key under HKLM\SYSTEM, which 32-bit programs see
// unredirected; `absent` when the key or value is missing or not a DWORD.
DWORD ReadSystemDword(const char* key, const char* name, DWORD absent)
{
    HKEY opened = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS)
        return absent;
    RegKeyHandle owned(opened);
    DWORD type = 0, value = 0, size = sizeof value;
    if (RegQueryValueExA(owned.Get(), name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof value)
        return absent;
    return value;
}

}  // namespace

FastStartupFacts ReadFastStartupFacts()
{
    FastStartupFacts facts;
    // Without a manifest naming later systems, Windows 8.1 and 10 answer
    // 6.2: still "Windows 8 or later", which is all that counts here.
    OSVERSIONINFOA version = {};
    version.dwOSVersionInfoSize = sizeof version;
    if (GetVersionExA(&version)) {
        facts.major = version.dwMajorVersion;
        facts.minor = version.dwMinorVersion;
    }
    facts.hiberboot =
        ReadSystemDword("SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Power", "HiberbootEnabled", 0) == 1;
    facts.hibernation = ReadSystemDword("SYSTEM\\CurrentControlSet\\Control\\Power", "HibernateEnabled", 1) != 0;
    return facts;
}
