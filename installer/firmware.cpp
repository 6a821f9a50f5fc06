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

namespace {

const char kGlobalVariables[] = "{8BE4DF61-93CA-11D2-AA0D-00E098032B8C}";
const DWORD kMostVariable = 64 * 1024;

#ifdef BOOTWICK_SECURITY_SEAM
// Test builds: "vars=FOLDER" among the reported firmware's items holds one
// file per variable, named as it; writes go there too, where the harness
// takes them for the virtual PC's variable store. Empty without one.
std::string ReportedVariables()
{
    std::string reported;
    if (!TestReport("BOOTWICK_REPORTED_FIRMWARE", reported))
        return std::string();
    size_t at = reported.find("vars=");
    if (at == std::string::npos || (at != 0 && reported[at - 1] != ';'))
        return std::string();
    return reported.substr(at + 5, reported.find(';', at) - (at + 5));
}
#endif

}  // namespace

bool ReadFirmwareVariable(const char* name, std::string& bytes)
{
#ifdef BOOTWICK_SECURITY_SEAM
    std::string folder = ReportedVariables();
    if (!folder.empty()) {
        FileHandle file(CreateFileA((folder + "\\" + name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
        bytes.assign(kMostVariable, '\0');
        DWORD read = 0;
        if (!file || !ReadFile(file.Get(), &bytes[0], kMostVariable, &read, nullptr)) {
            SetLastError(ERROR_ENVVAR_NOT_FOUND);
            return false;
        }
        bytes.resize(read);
        return true;
    }
#endif
    using VariableQuery = DWORD(WINAPI*)(LPCSTR, LPCSTR, PVOID, DWORD);
    auto getVariable = LookupFunction<VariableQuery>("kernel32.dll", "GetFirmwareEnvironmentVariableA");
    if (!getVariable) {
        SetLastError(ERROR_INVALID_FUNCTION);
        return false;
    }
    bytes.assign(kMostVariable, '\0');
    DWORD read = getVariable(name, kGlobalVariables, &bytes[0], kMostVariable);
    if (read == 0)
        return false;
    bytes.resize(read);
    return true;
}

bool WriteFirmwareVariable(const char* name, const std::string& bytes)
{
#ifdef BOOTWICK_SECURITY_SEAM
    std::string folder = ReportedVariables();
    if (!folder.empty()) {
        FileHandle file(CreateFileA((folder + "\\" + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0,
                                    nullptr));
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
    return setVariable(name, kGlobalVariables, &data[0], static_cast<DWORD>(data.size())) != FALSE;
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
    if (id.empty() || !EnableSystemEnvironmentPrivilege() || !ReadFirmwareVariable("BootOrder", order))
        return false;
    std::string ours = std::string("\\") + kEspFolder + "\\";
    for (const std::string& name : BootOrderNames(order)) {
        std::string variable;
        if (!ReadFirmwareVariable(name.c_str(), variable))
            continue;
        EntryOptions decision = DecideEntryOptions(variable, id, ours);
        if (decision == EntryOptions::NotOurs)
            continue;
        if (decision == EntryOptions::Quiet)
            return true;
        std::string quiet = QuietVariable(variable), written;
        if (!RecordLine(folder, "loadoption " + name))
            return false;
        if (WriteFirmwareVariable(name.c_str(), quiet) && ReadFirmwareVariable(name.c_str(), written) &&
            written == quiet)
            return true;
        WriteFirmwareVariable(name.c_str(), variable);
        return false;
    }
    return false;
}
