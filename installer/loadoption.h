// A firmware boot entry's variable (Boot####, an EFI_LOAD_OPTION) and the
// one change the program makes to ours. The Windows boot manager's copy that
// bcdedit makes carries Windows' optional data ("WINDOWS\0", a version, its
// lengths, then UTF-16 "BCDOBJECT={id}"), and the firmware hands it to what
// the entry starts as its load options. shim before 16 takes load options
// of even length as the path of a program to start, fails to open that,
// waits and starts GRUB after all; it passes over options of odd length.
// Windows reads its data by the lengths inside it, so one byte more leaves
// the entry Windows' own.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct LoadOption {
    uint32_t attributes = 0;
    std::string description;   // UTF-16LE, without its terminating NUL
    std::string devicePath;    // the file path list
    std::string optionalData;  // what the firmware passes as load options
};

// Splits a variable's bytes; false where they are no well-formed load option.
bool ParseLoadOption(const std::string& variable, LoadOption& option);

// The last file path node of a device path, as ASCII ('?' for any other
// character); empty where it has none.
std::string DevicePathFile(const std::string& devicePath);

// The variable names BootOrder lists ("Boot0003"), in its order.
std::vector<std::string> BootOrderNames(const std::string& bootOrder);

enum class EntryOptions {
    NotOurs,   // not the entry of that identifier starting a file of our folder
    Quiet,     // ours, and shim passes over its options already
    Rewrite,   // ours, with Windows' optional data of even length
};

// What to do with a variable for the firmware entry `id` ("{...}") whose
// file lies in `folder` (as "\EFI\...\", any letter case).
EntryOptions DecideEntryOptions(const std::string& variable, const std::string& id, const std::string& folder);

// The variable with one zero byte after Windows' optional data.
std::string QuietVariable(const std::string& variable);
