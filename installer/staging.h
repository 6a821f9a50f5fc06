// Writing the embedded payload into the backup folder, and removing it again.
#pragma once
#include <windows.h>

// Writes the whole resource to a newly created file at the target path: 0 on
// success, non-zero when the resource or the file failed. A file already there
// is deleted first; the new one is created fresh, never through an existing link.
int ExtractResource(const char* targetPath, UINT resourceId, const char* resourceType);

// Whether a path names a reparse point (junction or symbolic link): such a
// backup folder could lead writes and deletions anywhere, so it is never used.
bool IsReparsePoint(const char* path);
