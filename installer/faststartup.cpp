#include "faststartup.h"

#include "../common/regvalue.h"

bool ShutdownSkipsBootMenu(const FastStartupFacts& facts)
{
    bool windows8 = facts.major > 6 || (facts.major == 6 && facts.minor >= 2);
    return windows8 && facts.hiberboot && facts.hibernation;
}

namespace {

// The DWORD value of a key under HKLM\SYSTEM; `absent` when the key or
// value is missing or not a DWORD.
DWORD ReadSystemDword(const char* key, const char* name, DWORD absent)
{
    DWORD value = 0, size = sizeof value;
    return ReadMachineValue(key, name, REG_DWORD, &value, size) && size == sizeof value ? value : absent;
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
