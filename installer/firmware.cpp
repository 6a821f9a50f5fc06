#include "firmware.h"

#include "../common/handle.h"
#include "../common/procaddr.h"
#ifdef BOOTWICK_SECURITY_SEAM
#include <string>

#include "testreport.h"
#include "uefi.h"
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
