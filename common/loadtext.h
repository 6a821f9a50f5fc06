// String-table texts through the narrow functions, in the ANSI code page.
#pragma once
#include <windows.h>

#include <string>

// The entry of the executable's string table, empty when there is none.
std::string LoadText(UINT id);
