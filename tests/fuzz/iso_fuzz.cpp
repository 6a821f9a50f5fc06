// libFuzzer target: the image reader, the listing and the choice on any
// bytes. The input is the image from its first volume descriptor on (the
// system area before it is zeros), so that small inputs reach the reader.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "installer/iso9660.h"
#include "installer/livekernel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const size_t systemArea = 16 * 2048;
    std::vector<uint8_t> bytes(systemArea + size);
    if (size)
        std::memcpy(bytes.data() + systemArea, data, size);
    MemoryImageReader reader(bytes.data(), bytes.size());
    IsoImage image(reader);
    if (image.Open() != IsoError::None)
        return 0;
    ImageListing listing;
    if (ReadListing(image, listing) == IsoError::None) {
        LiveChoice choice = ChooseLive(listing);
        LiveParameters(choice, ImagePlace{"live.iso", image.Label(), "/dev/disk/by-uuid/0123-4567"});
        for (const std::string& path : choice.initrds) {
            IsoEntry entry;
            std::string text;
            if (image.Find(path, entry) == IsoError::None)
                image.ReadText(entry, 1 << 16, text);
        }
    }
    std::vector<IsoEntry> root;
    image.List("", root);
    return 0;
}
