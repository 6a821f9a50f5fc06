// Test builds only: what a test reports through an environment variable in
// place of what Wine cannot show (firmware, volumes, serials, security).
#pragma once
#ifdef BOOTWICK_SECURITY_SEAM
#include <windows.h>

#include <string>

// The variable's text; false where the test reports nothing.
inline bool TestReport(const char* variable, std::string& reported)
{
    char text[4096];
    DWORD length = GetEnvironmentVariableA(variable, text, sizeof text);
    if (length == 0 || length >= sizeof text)
        return false;
    reported.assign(text, length);
    return true;
}
#endif
