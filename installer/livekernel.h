// Which kernel, RAM disk and kernel parameters start the live system of an
// image: its own boot configuration first, the known families' layouts after.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "iso9660.h"

enum class LiveFamily { None, Casper, DebianLive, Dracut };

// What the choice sees of an image: the files of the folders where live
// systems keep kernel, RAM disk and boot configuration ('/'-separated paths),
// and the text of each configuration file there.
struct ImageListing {
    std::vector<std::string> files;
    std::vector<std::pair<std::string, std::string>> configs;  // path, text
};

struct LiveChoice {
    LiveFamily family = LiveFamily::None;
    std::string kernel;  // paths inside the image
    std::string initrd;
};

// The first live entry of the isolinux/syslinux configuration, else of the
// GRUB one, whose kernel and RAM disk the listing holds; else the first
// family whose layout the listing holds; else no family.
LiveChoice ChooseLive(const ImageListing& listing);

// The family's kernel parameters that find the image by its name (and, for
// dracut, the volume by its label) once the kernel runs.
std::string LiveParameters(LiveFamily family, const std::string& imageName, const std::string& label);

// Lists the folders the choice looks at and reads their configuration files.
// Folders the image lacks are skipped; a damaged one is an error.
IsoError ReadListing(IsoImage& image, ImageListing& listing);
