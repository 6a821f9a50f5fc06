// What an installation on a UEFI PC leaves where its backup folder (and the
// record in it) is gone: its firmware entries and its folder on the EFI
// system partition stay, and every later install would stop at the folder.
// They are known by their path: nothing else starts a file of our folder.
#pragma once
#include <string>
#include <vector>

// A firmware entry as `bcdedit /enum firmware` lists it: its identifier as
// shown ("{bootmgr}", "{...}") and its path, empty where it has none.
struct ListedEntry {
    std::string id;
    std::string path;
};

// The entries of bcdedit's listing, in its order: each block under a
// heading and its underline starts with the identifier (under the word the
// system's language has for it); "path" is not translated.
std::vector<ListedEntry> ParseFirmwareListing(const std::string& listing);

struct Leftovers {
    std::vector<std::string> entries;  // identifiers of entries starting a file of our folder, no record naming them
    bool folder = false;               // our folder and what an install places in it: no record names an installation
};

// From the listing and the records found: `records` says whether any
// installation's record exists, `recorded` the entries they name. A record
// only ever keeps a thing from being taken: anyone may be able to write one.
Leftovers FindLeftovers(const std::vector<ListedEntry>& listed, bool records, const std::vector<std::string>& recorded);

// A record of an installation of what was found, as the script writes one,
// for its uninstall to take back: the first entry (the others are found
// again by a later run), our folder and the files an install places there,
// which the script deletes where they exist (the folder on the EFI system
// partition is only reached through the script's letter for it).
std::string LeftoverRecord(const Leftovers& leftovers);

// What bcdedit lists and the records on the fixed drives show; false (and
// nothing found) where bcdedit does not answer.
bool QueryLeftovers(Leftovers& found);

// Whether our folder on the EFI system partition is left by an installation
// whose record is gone, as far as the records show.
bool FolderLeftOver();

// Where the backup folder `folder` does not exist at all and things of ours
// are found that no record names, creates it as an install does and writes
// into it a record of them (flushed to the disk), for the uninstall that
// follows. True where it did so.
bool RecordLeftovers(const std::string& folder);
