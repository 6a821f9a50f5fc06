#include "livekernel.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace {

// Where live systems keep kernel, RAM disk and boot configuration.
const char* const kFolders[] = {"",           "casper",         "live",           "images/pxeboot",
                                "isolinux",   "syslinux",       "boot/isolinux",  "boot/syslinux",
                                "boot/grub",  "EFI/BOOT"};

// The syslinux configurations a loader starts from, in the order it looks.
const char* const kSyslinuxStarts[] = {"isolinux/isolinux.cfg", "boot/isolinux/isolinux.cfg", "syslinux/syslinux.cfg",
                                       "boot/syslinux/syslinux.cfg", "syslinux.cfg"};
const char* const kGrubStarts[] = {"boot/grub/grub.cfg", "boot/grub/loopback.cfg", "EFI/BOOT/grub.cfg"};

const size_t kMaxConfigSize = 256 * 1024;
const int kMaxIncludeDepth = 8;

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool StartsWith(const std::string& text, const std::string& prefix) { return text.compare(0, prefix.size(), prefix) == 0; }

// Split by hand: the string streams would bring the whole stream library into the program.
std::vector<std::string> Split(const std::string& text, const char* separators)
{
    std::vector<std::string> parts;
    size_t at = 0;
    while ((at = text.find_first_not_of(separators, at)) != std::string::npos) {
        size_t end = text.find_first_of(separators, at);
        parts.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end;
    }
    return parts;
}

std::vector<std::string> Words(const std::string& line) { return Split(line, " \t\r\v\f"); }

// The path as the listing spells it, or empty when the listing lacks it.
std::string Listed(const ImageListing& listing, const std::string& path)
{
    std::string wanted = Lower(path);
    for (const std::string& file : listing.files)
        if (Lower(file) == wanted)
            return file;
    return std::string();
}

const std::string* ConfigText(const ImageListing& listing, const std::string& path)
{
    std::string wanted = Lower(path);
    for (const auto& config : listing.configs)
        if (Lower(config.first) == wanted)
            return &config.second;
    return nullptr;
}

std::string Folder(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Syslinux loads several RAM disks from a comma list; the first one is the live system's.
std::string FirstOfList(const std::string& list) { return list.substr(0, list.find(',')); }

// A configuration's path: absolute from the image's root, else relative to the folder.
std::string Resolve(const std::string& folder, const std::string& path)
{
    if (StartsWith(path, "/"))
        return path.substr(path.find_first_not_of('/') == std::string::npos ? path.size() : path.find_first_not_of('/'));
    return folder.empty() ? path : folder + "/" + path;
}

LiveFamily FamilyOf(const std::vector<std::string>& parameters)
{
    for (const std::string& p : parameters) {
        if (p == "boot=casper")
            return LiveFamily::Casper;
        if (p == "boot=live")
            return LiveFamily::DebianLive;
        if (StartsWith(p, "root=live:") || p == "rd.live.image")
            return LiveFamily::Dracut;
    }
    return LiveFamily::None;
}

struct Entry {
    std::string kernel;
    std::string initrd;
    std::vector<std::string> parameters;
};

// A configuration's lines with its includes put in place (depth limited, each file once).
void ExpandLines(const ImageListing& listing, const std::string& path, const std::string& folder, bool grub,
                 std::vector<std::string>& visited, int depth, std::vector<std::string>& lines)
{
    const std::string* text = ConfigText(listing, path);
    if (!text || depth > kMaxIncludeDepth ||
        std::find(visited.begin(), visited.end(), Lower(path)) != visited.end())
        return;
    visited.push_back(Lower(path));
    for (const std::string& line : Split(*text, "\n")) {
        std::vector<std::string> w = Words(line);
        std::string key = w.empty() ? std::string() : Lower(w[0]);
        std::string included;
        if (!grub && key == "include" && w.size() > 1)
            included = w[1];
        else if (!grub && key == "menu" && w.size() > 2 && Lower(w[1]) == "include")
            included = w[2];
        else if (grub && (key == "source" || key == "configfile") && w.size() > 1)
            included = w[1];
        if (included.empty())
            lines.push_back(line);
        else
            ExpandLines(listing, Resolve(folder, included), folder, grub, visited, depth + 1, lines);
    }
}

std::vector<Entry> SyslinuxEntries(const std::vector<std::string>& lines, const std::string& folder)
{
    std::vector<Entry> entries;
    for (const std::string& line : lines) {
        std::vector<std::string> w = Words(line);
        if (w.empty())
            continue;
        std::string key = Lower(w[0]);
        if (key == "label") {
            entries.emplace_back();
        } else if (entries.empty()) {
            continue;
        } else if ((key == "kernel" || key == "linux") && w.size() > 1) {
            entries.back().kernel = Resolve(folder, w[1]);
        } else if (key == "initrd" && w.size() > 1) {
            entries.back().initrd = Resolve(folder, FirstOfList(w[1]));
        } else if (key == "append") {
            Entry& e = entries.back();
            e.parameters.assign(w.begin() + 1, w.end());
            for (const std::string& p : e.parameters)
                if (StartsWith(p, "initrd="))
                    e.initrd = Resolve(folder, FirstOfList(p.substr(7)));
        }
    }
    return entries;
}

std::vector<Entry> GrubEntries(const std::vector<std::string>& lines)
{
    std::vector<Entry> entries;
    for (const std::string& line : lines) {
        std::vector<std::string> w = Words(line);
        if (w.empty())
            continue;
        std::string key = Lower(w[0]);
        if (key == "menuentry") {
            entries.emplace_back();
        } else if (entries.empty() || w.size() < 2 || w[1].find('$') != std::string::npos) {
            continue;  // outside an entry, or a path known only when GRUB runs
        } else if (key == "linux" || key == "linuxefi" || key == "linux16") {
            entries.back().kernel = Resolve("", w[1]);
            entries.back().parameters.assign(w.begin() + 2, w.end());
        } else if (key == "initrd" || key == "initrdefi" || key == "initrd16") {
            entries.back().initrd = Resolve("", w[1]);
        }
    }
    return entries;
}

// The first live entry whose files the listing holds, with the listing's spelling.
LiveChoice FirstLive(const ImageListing& listing, const std::vector<Entry>& entries)
{
    for (const Entry& e : entries) {
        LiveChoice choice{FamilyOf(e.parameters), Listed(listing, e.kernel), Listed(listing, e.initrd)};
        if (choice.family != LiveFamily::None && !choice.kernel.empty() && !choice.initrd.empty())
            return choice;
    }
    return LiveChoice();
}

LiveChoice FromConfigs(const ImageListing& listing)
{
    for (const char* start : kSyslinuxStarts) {
        std::vector<std::string> visited, lines;
        ExpandLines(listing, start, Folder(start), false, visited, 0, lines);
        LiveChoice choice = FirstLive(listing, SyslinuxEntries(lines, Folder(start)));
        if (choice.family != LiveFamily::None)
            return choice;
    }
    for (const char* start : kGrubStarts) {
        std::vector<std::string> visited, lines;
        ExpandLines(listing, start, Folder(start), true, visited, 0, lines);
        LiveChoice choice = FirstLive(listing, GrubEntries(lines));
        if (choice.family != LiveFamily::None)
            return choice;
    }
    return LiveChoice();
}

// The first pair of names the listing holds, kernels tried in order.
LiveChoice FirstPair(const ImageListing& listing, LiveFamily family, std::vector<const char*> kernels,
                     std::vector<const char*> initrds)
{
    for (const char* kernel : kernels)
        for (const char* initrd : initrds) {
            LiveChoice choice{family, Listed(listing, kernel), Listed(listing, initrd)};
            if (!choice.kernel.empty() && !choice.initrd.empty())
                return choice;
        }
    return LiveChoice();
}

// Debian live: live/vmlinuz<version> with live/initrd.img<the same version>.
LiveChoice DebianLive(const ImageListing& listing)
{
    std::vector<std::string> files = listing.files;
    std::sort(files.begin(), files.end());
    for (const std::string& kernel : files) {
        std::string lower = Lower(kernel);
        if (!StartsWith(lower, "live/vmlinuz"))
            continue;
        std::string initrd = Listed(listing, "live/initrd.img" + kernel.substr(12));
        if (!initrd.empty())
            return LiveChoice{LiveFamily::DebianLive, kernel, initrd};
    }
    return LiveChoice();
}

LiveChoice FromLayouts(const ImageListing& listing)
{
    LiveChoice choice = FirstPair(listing, LiveFamily::Casper, {"casper/vmlinuz", "casper/vmlinuz.efi"},
                                  {"casper/initrd", "casper/initrd.lz", "casper/initrd.gz"});
    if (choice.family == LiveFamily::None)
        choice = DebianLive(listing);
    if (choice.family == LiveFamily::None)
        choice = FirstPair(listing, LiveFamily::Dracut, {"images/pxeboot/vmlinuz"}, {"images/pxeboot/initrd.img"});
    if (choice.family == LiveFamily::None)
        choice = FirstPair(listing, LiveFamily::Dracut, {"isolinux/vmlinuz", "isolinux/vmlinuz0"},
                           {"isolinux/initrd.img", "isolinux/initrd0.img"});
    return choice;
}

// A volume label as the kernel sees it in /dev/disk/by-label: bytes other
// than letters, digits and "._-" written as \xNN.
std::string LabelParameter(const std::string& label)
{
    std::string out;
    for (unsigned char c : label) {
        if (std::isalnum(c) || c == '.' || c == '_' || c == '-') {
            out += static_cast<char>(c);
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            out += escaped;
        }
    }
    return out;
}

}  // namespace

LiveChoice ChooseLive(const ImageListing& listing)
{
    LiveChoice choice = FromConfigs(listing);
    return choice.family != LiveFamily::None ? choice : FromLayouts(listing);
}

std::string LiveParameters(LiveFamily family, const std::string& imageName, const std::string& label)
{
    switch (family) {
    case LiveFamily::Casper: return "boot=casper iso-scan/filename=/" + imageName;
    case LiveFamily::DebianLive: return "boot=live findiso=/" + imageName;
    case LiveFamily::Dracut:
        return "root=live:CDLABEL=" + LabelParameter(label) + " rd.live.image iso-scan/filename=/" + imageName;
    case LiveFamily::None: break;
    }
    return std::string();
}

IsoError ReadListing(IsoImage& image, ImageListing& listing)
{
    listing = ImageListing();
    for (const char* folder : kFolders) {
        std::vector<IsoEntry> entries;
        IsoError e = image.List(folder, entries);
        if (e == IsoError::NotFound)
            continue;
        if (e != IsoError::None)
            return e;
        for (const IsoEntry& entry : entries) {
            if (entry.directory)
                continue;
            std::string path = *folder ? std::string(folder) + "/" + entry.name : entry.name;
            listing.files.push_back(path);
            std::string lower = Lower(entry.name);
            // A configuration larger than any loader's is not one: left unread.
            if (lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".cfg") == 0 && entry.size <= kMaxConfigSize) {
                std::string text;
                e = image.ReadText(entry, kMaxConfigSize, text);
                if (e != IsoError::None)
                    return e;
                listing.configs.emplace_back(path, text);
            }
        }
    }
    return IsoError::None;
}
