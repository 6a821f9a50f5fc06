// Whether an installation exists: read from the disks each time.
#pragma once
#include <string>

// The path cut to at most MAX_PATH - 1 bytes, never inside a double-byte character.
std::string LimitPath(const std::string& path);

// 1 when a directory entry (file or folder) exists at drive root + relative path, else 0.
int MarkerExists(const char* driveRoot, const char* relativePath);
