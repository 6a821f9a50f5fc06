// Where the process looks for the libraries it loads by name.
#pragma once
#include <windows.h>

#include <string>

// Takes the program's own folder (a downloads folder anyone may write to)
// out of the library search: only the system folder, where the platform
// offers that (Windows 8, or 7 with its loader update): true. Else at
// least not the current folder (XP SP1 and later), and false: libraries
// that system libraries load by bare name may still come from the
// program's folder. Windows 2000 offers neither.
bool RestrictDllSearch();

// The folder the program lies in, without a trailing backslash unless it
// is a drive root; empty when its path cannot be read.
std::string ProgramFolder();

// Loads the common controls and registers their classes. They are no
// load-time import: loading them starts the user-interface libraries,
// which load further libraries by name, before the search could be
// restricted. Loaded by name, so that the manifest's side-by-side assembly
// (version 6) is taken; kept for the process's life.
void LoadCommonControls();

// Whether files beside the program would make Windows take libraries from
// its folder in spite of the restricted search: "Bootwick.exe.local" on
// Windows 2000 (later versions ignore it for a program with a manifest);
// an external "Bootwick.exe.manifest" on XP, which prefers it to the
// embedded one, as later versions do where an administrator asks for it.
bool FolderRedirectsLoads(DWORD major, DWORD minor, bool localFile, bool manifestFile);

// The same for this program where it lies, on this system.
bool ProgramFolderRedirectsLoads();
