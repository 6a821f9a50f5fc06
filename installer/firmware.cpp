#include "firmware.h"

#include "../common/handle.h"
#include "../common/procaddr.h"
#include "loadoption.h"
#include "names.h"
#include "uefi.h"
#ifdef BOOTWICK_SECURITY_SEAM
#include "testreport.h"
#endif

namespace {

const DWORD kFirmwareTypeBios = 1;
const DWORD kFirmwareTypeUefi = 2;
const char kImageSecurityDatabase[] = "{d719b2cb-3d3a-4596-a3bc-dad00e67656f}";
const char kShimLock[] = "{605dab50-e046-4300-abb6-3dd810dd8b23}";
const char kGlobalVariables[] = "{8BE4DF61-93CA-11D2-AA0D-00E098032B8C}";
// More than any db or dbx holds (dbx, the larger, some tens of KiB).
const DWORD kMaxVariable = 256 * 1024;

#ifdef BOOTWICK_SECURITY_SEAM
// Test builds: the variable's file in the folder the test reports, when it reports UEFI.
bool ReportedVariable(const char* name, std::string& value, DWORD& error, bool& reported)
{
    std::string firmware;
    reported = TestReport("BOOTWICK_REPORTED_FIRMWARE", firmware) && ReportedUefi(firmware);
    if (!reported)
        return false;
    error = ERROR_ENVVAR_NOT_FOUND;
    std::string folder = ReportedVariables(firmware);
    if (folder.empty())
        return false;
    FileHandle file(CreateFileA((folder + "\\" + name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, 0, nullptr));
    value.assign(kMaxVariable, '\0');
    DWORD read = 0;
    if (!file || !ReadFile(file.Get(), &value[0], kMaxVariable, &read, nullptr)) {
        value.clear();
        return false;
    }
    value.resize(read);
    error = ERROR_SUCCESS;
    return true;
}
#endif

}  // namespace

Firmware DecideFirmware(const FirmwareAnswers& answers)
{
    if (answers.typeAnswered && answers.type == kFirmwareTypeUefi)
        return Firmware::Uefi;
    if (answers.typeAnswered && answers.type == kFirmwareTypeBios)
        return Firmware::Bios;
    if (answers.probed) {
        switch (answers.probeError) {
        case ERROR_INVALID_FUNCTION:
            return Firmware::Bios;
        case ERROR_NOACCESS:
        case ERROR_ENVVAR_NOT_FOUND:
            return Firmware::Uefi;
        }
    }
    return Firmware::Unknown;
}

bool EnableSystemEnvironmentPrivilege()
{
    HANDLE raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &raw))
        return false;
    KernelHandle token(raw);
    TOKEN_PRIVILEGES privileges = {};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    if (!LookupPrivilegeValueA(nullptr, SE_SYSTEM_ENVIRONMENT_NAME, &privileges.Privileges[0].Luid))
        return false;
    // It succeeds also when not every privilege was held: that is in the last error.
    return AdjustTokenPrivileges(token.Get(), FALSE, &privileges, 0, nullptr, nullptr) &&
           GetLastError() == ERROR_SUCCESS;
}

Firmware QueryFirmware()
{
#ifdef BOOTWICK_SECURITY_SEAM
    std::string reported;
    if (TestReport("BOOTWICK_REPORTED_FIRMWARE", reported) && ReportedUefi(reported))
        return Firmware::Uefi;
#endif
    // Both functions are looked up: Windows 2000 has neither, Windows 7 only the second.
    FirmwareAnswers answers;
    using TypeQuery = BOOL(WINAPI*)(DWORD*);
    using VariableQuery = DWORD(WINAPI*)(LPCSTR, LPCSTR, PVOID, DWORD);
    if (auto getType = LookupFunction<TypeQuery>("kernel32.dll", "GetFirmwareType")) {
        DWORD type = 0;
        answers.typeAnswered = getType(&type) != FALSE;
        answers.type = type;
    }
    bool decided = answers.typeAnswered && (answers.type == kFirmwareTypeBios || answers.type == kFirmwareTypeUefi);
    if (!decided) {
        if (auto getVariable = LookupFunction<VariableQuery>("kernel32.dll", "GetFirmwareEnvironmentVariableA")) {
            EnableSystemEnvironmentPrivilege();  // without it the probe's error says nothing of the firmware
            SetLastError(ERROR_SUCCESS);
            getVariable("", "{00000000-0000-0000-0000-000000000000}", nullptr, 0);
            answers.probed = true;
            answers.probeError = GetLastError();
        }
    }
    return DecideFirmware(answers);
}

bool ReadFirmwareVariable(const char* name, const char* guid, std::string& value, DWORD& error)
{
    value.clear();
#ifdef BOOTWICK_SECURITY_SEAM
    bool reported = false;
    const bool found = ReportedVariable(name, value, error, reported);
    if (reported)
        return found;
#endif
    using VariableQuery = DWORD(WINAPI*)(LPCSTR, LPCSTR, PVOID, DWORD);
    auto getVariable = LookupFunction<VariableQuery>("kernel32.dll", "GetFirmwareEnvironmentVariableA");
    if (!getVariable) {
        error = ERROR_INVALID_FUNCTION;
        return false;
    }
    value.assign(kMaxVariable, '\0');
    SetLastError(ERROR_SUCCESS);
    DWORD size = getVariable(name, guid, &value[0], kMaxVariable);
    error = GetLastError();
    value.resize(size);
    return size != 0;
}

SecureBootStore QuerySecureBootStore()
{
    SecureBootStore store;
    EnableSystemEnvironmentPrivilege();  // without it every read is refused
    DWORD error = 0;
    store.dbRead = ReadFirmwareVariable("db", kImageSecurityDatabase, store.db, error);
    store.dbxRead = ReadFirmwareVariable("dbx", kImageSecurityDatabase, store.dbx, error) ||
                    error == ERROR_ENVVAR_NOT_FOUND;
    // Only a shim that ran in this boot leaves it: none after the Windows boot manager.
    store.levelRead = ReadFirmwareVariable("SbatLevelRT", kShimLock, store.level, error);
    return store;
}

bool WriteFirmwareVariable(const char* name, const char* guid, const std::string& bytes)
{
#ifdef BOOTWICK_SECURITY_SEAM
    // Test builds: into the reported folder, where the harness takes it for
    // the virtual PC's variable store.
    std::string firmware;
    if (TestReport("BOOTWICK_REPORTED_FIRMWARE", firmware) && ReportedUefi(firmware)) {
        std::string folder = ReportedVariables(firmware);
        FileHandle file(folder.empty() ? INVALID_HANDLE_VALUE
                                       : CreateFileA((folder + "\\" + name).c_str(), GENERIC_WRITE, 0, nullptr,
                                                     CREATE_ALWAYS, 0, nullptr));
        DWORD written = 0;
        return file && WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
               written == bytes.size();
    }
#endif
    // This one (from Windows XP on) writes a variable non-volatile, seen by
    // the boot services and at run time, as a boot entry's is.
    using VariableWrite = BOOL(WINAPI*)(LPCSTR, LPCSTR, PVOID, DWORD);
    auto setVariable = LookupFunction<VariableWrite>("kernel32.dll", "SetFirmwareEnvironmentVariableA");
    if (!setVariable) {
        SetLastError(ERROR_INVALID_FUNCTION);
        return false;
    }
    std::string data = bytes;
    return setVariable(name, guid, &data[0], static_cast<DWORD>(data.size())) != FALSE;
}

// Appends a line to the record and flushes it to the disk.
static bool RecordLine(const std::string& folder, const std::string& line)
{
    FileHandle file(CreateFileA((folder + "\\" + kRecordName).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    std::string text = line + "\r\n";
    DWORD written = 0;
    return file && WriteFile(file.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
           written == text.size() && FlushFileBuffers(file.Get());
}

bool QuietEntryOptions(const std::string& folder)
{
    std::string id = ReadRecordedFirmwareEntry(folder);
    std::string order;
    DWORD error = 0;
    if (id.empty() || !EnableSystemEnvironmentPrivilege() ||
        !ReadFirmwareVariable("BootOrder", kGlobalVariables, order, error))
        return false;
    std::string ours = std::string("\\") + kEspFolder + "\\";
    for (const std::string& name : BootOrderNames(order)) {
        std::string variable;
        if (!ReadFirmwareVariable(name.c_str(), kGlobalVariables, variable, error))
            continue;
        EntryOptions decision = DecideEntryOptions(variable, id, ours);
        if (decision == EntryOptions::NotOurs)
            continue;
        if (decision == EntryOptions::Quiet)
            return true;
        std::string quiet = QuietVariable(variable), written;
        if (!RecordLine(folder, "loadoption " + name))
            return false;
        if (WriteFirmwareVariable(name.c_str(), kGlobalVariables, quiet) &&
            ReadFirmwareVariable(name.c_str(), kGlobalVariables, written, error) && written == quiet)
            return true;
        WriteFirmwareVariable(name.c_str(), kGlobalVariables, variable);
        return false;
    }
    return false;
}
