// Writing the embedded payload into the backup folder, and removing it again.
#pragma once
#include <windows.h>

#include <string>

// The installer script's file name inside the backup folder.
const char kScriptName[] = "exec.bat";

// Writes the whole resource to a newly created file at the target path: 0 on
// success, non-zero when the resource or the file failed. A file already there
// is deleted first; the new one is created fresh, never through an existing link.
int ExtractResource(const char* targetPath, UINT resourceId, const char* resourceType);

// Whether the path has the one form a backup folder has: a drive root
// followed directly by the backup folder name.
bool IsBackupFolderPath(const std::string& path);

// Whether a file name is one the tool never deletes: the installation marker
// and the files the script moved aside, all ending in "." and the program
// identifier.
bool IsKeptName(const std::string& name);

// Whether the path is a backup folder the tool may write into and delete
// from: of the backup folder's form, on a fixed drive, an existing folder
// and no reparse point (a junction or symbolic link could lead writes and
// deletions anywhere).
bool IsUsableBackupFolder(const std::string& folder);

// 1 when the backup folder exists afterwards (hidden and system), 0 when it
// could not be created or is not a usable backup folder.
int CreateBackupFolder(const std::string& folder);

// 1 when exec.bat was written into the folder, else 0.
int ExtractScript(const std::string& folder);

// 1 when grldr, grldr.mbr and menu.lst were written into the folder, else 0
// (files written before the failure stay).
int ExtractPayload(const std::string& folder);

// Deletes the files of a usable backup folder, except the kept names, then
// tries to remove the folder. 1 when the folder could be searched, 0 when it
// was refused or could not be searched (nothing touched).
int DeleteFolderFiles(const std::string& folder);

// Deletes exec.bat from a usable backup folder: 1, or 0 when the folder was refused.
int DeleteScript(const std::string& folder);
