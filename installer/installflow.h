// The install and uninstall flow's texts.
#pragma once
#include <windows.h>

#include <string>

// The status-line text for a script exit code.
std::string ResultText(DWORD exitCode);

// The state label for a tick counter value after its increment (1, 2 or 3).
const char* ProgressDots(int counter);
