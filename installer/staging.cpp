#include "staging.h"

#include <string>

#include "../app/MainDialog.h"
#include "../app/handle.h"

int ExtractResource(const char* targetPath, UINT resourceId, const char* resourceType)
{
    HMODULE self = GetModuleHandleA(nullptr);
    HRSRC found = FindResourceA(self, MAKEINTRESOURCEA(resourceId), resourceType);
    if (!found)
        return 1;
    DWORD size = SizeofResource(self, found);
    HGLOBAL loaded = LoadResource(self, found);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (!data)
        return 2;
    DeleteFileA(targetPath);  // a read-only file stays, and CREATE_NEW then fails
    FileHandle file(CreateFileA(targetPath, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return 3;
    DWORD written = 0;
    if (!WriteFile(file.Get(), data, size, &written, nullptr) || written != size)
        return 4;
    return 0;
}

bool IsReparsePoint(const char* path)
{
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

int MainDialog::CreateBackupFolder(const std::string& folder)
{
    if (!CreateDirectoryA(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        return 0;
    DWORD attributes = GetFileAttributesA(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return 0;
    SetFileAttributesA(folder.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    return 1;
}

int MainDialog::ExtractScript(const std::string& folder)
{
    return ExtractResource((folder + "\\" + m_scriptName).c_str(), IDR_EXEC_BAT, "BINARY") == 0 ? 1 : 0;
}

int MainDialog::ExtractPayload(const std::string& folder)
{
    for (size_t i = 0; i < m_payloadNames.size(); ++i) {
        if (ExtractResource((folder + "\\" + m_payloadNames[i]).c_str(), m_payloadIds[i], "BINARY") != 0)
            return 0;
    }
    return 1;
}

int MainDialog::DeleteFolderFiles(const std::string& folder)
{
    if (IsReparsePoint(folder.c_str()))
        return 0;
    WIN32_FIND_DATAA found;
    FindHandle search(FindFirstFileA((folder + "\\*").c_str(), &found));
    if (!search)
        return 0;
    do {
        std::string name = found.cFileName;
        if (name != "." && name != "..")
            DeleteFileA((folder + "\\" + name).c_str());
    } while (FindNextFileA(search.Get(), &found));
    search.Reset();
    // A process that has just ended may hold the folder for a moment (a
    // virus scanner, the console host of the finished script): wait a little
    // for a sharing violation to pass, then give up silently.
    for (int attempt = 0; !RemoveDirectoryA(folder.c_str()) && GetLastError() == ERROR_SHARING_VIOLATION &&
                          attempt < 20;
         ++attempt)
        Sleep(50);
    return 1;
}

int MainDialog::DeleteScript(const std::string& folder)
{
    DeleteFileA((folder + "\\" + m_scriptName).c_str());
    return 1;
}
