// Writes the fuzz target's seed inputs: the crafted images and a few small
// live layouts, each without its system area. seeds FOLDER
#include <cstdio>
#include <string>
#include <vector>

#include "../unit/crafted_images.h"

static bool Write(const std::string& path, const std::vector<uint8_t>& image)
{
    const size_t systemArea = 16 * IsoBuilder::kSector;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(image.data() + systemArea, 1, image.size() - systemArea, f) == image.size() - systemArea;
    return std::fclose(f) == 0 && ok;
}

// A small image whose configuration names its kernel and RAM disks.
static std::vector<uint8_t> Layout(const std::string& config, bool rockRidge)
{
    IsoBuilder iso(48, 20, 1, rockRidge);
    iso.Record(20, "ISOLINUX", 21, IsoBuilder::kSector, 2, rockRidge ? IsoBuilder::Nm("isolinux") : std::vector<uint8_t>{});
    iso.Record(20, "CASPER", 22, IsoBuilder::kSector, 2, {});
    iso.Put(30 * IsoBuilder::kSector, config);
    iso.Record(21, "ISOLINUX.CFG;1", 30, static_cast<uint32_t>(config.size()), 0, {});
    iso.Record(22, "VMLINUZ;1", 31, 100, 0, {});
    iso.Record(22, "INITRD;1", 32, 100, 0, {});
    iso.Record(22, "UCODE;1", 33, 100, 0, IsoBuilder::Ce(34, 0, 64));
    return iso.Bytes();
}

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    std::string folder = argv[1];
    bool ok = Write(folder + "/casper", Layout("label live\n kernel /casper/vmlinuz\n initrd /casper/ucode,/casper/initrd\n"
                                               " append boot=casper quiet\n", false)) &&
              Write(folder + "/grub", Layout("include /boot/grub/grub.cfg\nlabel x\n kernel /casper/vmlinuz\n"
                                             " append root=live:CDLABEL=X rd.live.image initrd=/casper/initrd\n", true));
    int n = 0;
    for (const auto& crafted : CraftedImages()) {
        std::vector<uint8_t> image = crafted.second();
        if (image.size() <= (1u << 20))  // larger ones slow every run down for little
            ok = ok && Write(folder + "/crafted" + std::to_string(n++), image);
    }
    return ok ? 0 : 1;
}
