// Fast Startup (Windows 8 and later): "Shut down" then hibernates the
// system, and the next start resumes Windows without the boot menu. Only a
// restart passes through the menu, and so reaches the installed entry.
#pragma once
#include <windows.h>

// What the platform says; a value that is absent reads as Windows takes it.
struct FastStartupFacts {
    DWORD major = 0;  // the running Windows' version
    DWORD minor = 0;
    bool hiberboot = false;  // Session Manager\Power HiberbootEnabled is 1 (absent: off)
    bool hibernation = true;  // Control\Power HibernateEnabled is not 0 (absent: on)
};

// Whether "Shut down" skips the boot menu: Windows 6.2 or later with Fast
// Startup on, which needs hibernation (turning hibernation off turns Fast
// Startup off with it).
bool ShutdownSkipsBootMenu(const FastStartupFacts& facts);

// Reads the running Windows' version and the two registry values.
FastStartupFacts ReadFastStartupFacts();
