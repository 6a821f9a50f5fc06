// How the running Windows was started: through the BIOS or through UEFI. The
// Windows boot manager can start a boot sector only on a BIOS machine.
#pragma once
#include <windows.h>

#include <string>

#include "secureboot.h"

enum class Firmware { Bios, Uefi, Unknown };

// What the platform said. The firmware-type query exists from Windows 8 on;
// older systems are probed through the firmware-variable function, which
// fails with ERROR_INVALID_FUNCTION where there is no UEFI and with an error
// of the firmware (ERROR_NOACCESS for a namespace it does not know, or
// ERROR_ENVVAR_NOT_FOUND) where there is.
struct FirmwareAnswers {
    bool typeAnswered = false;  // the firmware-type query exists and succeeded
    DWORD type = 0;             // its answer: 1 BIOS, 2 UEFI, anything else unknown
    bool probed = false;        // the firmware-variable function exists and was called
    DWORD probeError = 0;       // the last error it left
};

// UEFI only on an answer that the platform gives on UEFI machines, BIOS only
// on one it gives without UEFI; anything else is unknown.
Firmware DecideFirmware(const FirmwareAnswers& answers);

// Asks the platform.
Firmware QueryFirmware();

// Enables the system-environment privilege in the process's token: the
// firmware's variables are read only with it, which an administrator holds
// but has not enabled (Windows 7 refuses the probe above without it).
bool EnableSystemEnvironmentPrivilege();

// Reads the firmware variable `name` of the namespace `guid` ("{...}"):
// true with its bytes, else false with the last error the function left
// (ERROR_ENVVAR_NOT_FOUND where it does not exist). Needs the privilege above.
bool ReadFirmwareVariable(const char* name, const char* guid, std::string& value, DWORD& error);

// Reads db, dbx and SbatLevelRT, enabling the privilege first.
SecureBootStore QuerySecureBootStore();

using FirmwareQuery = Firmware (*)();

// Writes the firmware variable `name` of the namespace `guid`; false with
// the last error kept.
bool WriteFirmwareVariable(const char* name, const char* guid, const std::string& bytes);

// Our firmware entry, which the record in `folder` names, gets load options
// that every shim passes over (see loadoption.h): the record says so before
// the variable changes, and the variable is read back after; where it does
// not hold what was written, the old bytes go back. Uninstall deletes the
// entry, its variable with it. False where the entry was left as it was.
bool QuietEntryOptions(const std::string& folder);
