// Whether an installation exists: read from the disks each time.
#pragma once
#include <string>
#include <vector>

// The path cut to at most MAX_PATH - 1 bytes, never inside a double-byte character.
std::string LimitPath(const std::string& path);

// 1 when a directory entry (file or folder) exists at drive root + relative path, else 0.
int MarkerExists(const char* driveRoot, const char* relativePath);

// 1 when some fixed drive's root, tried in order, carries the installation marker
// or the record (what is left of a run that stopped half-way counts too) in
// a backup folder that only administrators could have changed: that first
// root goes to installedRoot. 0 with installedRoot untouched otherwise. A
// root whose backup folder others could have changed does not count; the
// first such folder goes to refusedFolder.
int FindInstallation(const std::vector<std::string>& roots, std::string& installedRoot, std::string& refusedFolder);
