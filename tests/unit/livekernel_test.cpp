#include <gtest/gtest.h>

#include "installer/kernelcopy.h"
#include "installer/livekernel.h"

namespace {

const char kUbuntuTxt[] =
    "default live\nlabel live\n  menu label ^Try Ubuntu without installing\n  kernel /casper/vmlinuz\n"
    "  append  file=/cdrom/preseed/ubuntu.seed boot=casper initrd=/casper/initrd.lz quiet splash --\n"
    "label memtest\n  kernel /install/mt86plus\n";

const char kUbuntuEfiTxt[] =
    "label live\n  kernel /casper/vmlinuz.efi\n"
    "  append  file=/cdrom/preseed/ubuntu.seed boot=casper initrd=/casper/initrd.lz quiet splash --\n";

const char kUbuntuGrub[] =
    "set timeout=30\nloadfont unicode\nmenuentry \"Try or Install Ubuntu\" {\n\tset gfxpayload=keep\n"
    "\tlinux\t/casper/vmlinuz  file=/cdrom/preseed/ubuntu.seed maybe-ubiquity quiet splash ---\n"
    "\tinitrd\t/casper/initrd\n}\n";

const char kDebianLive[] =
    "label live-amd64\n\tmenu label ^Live system (amd64)\n\tmenu default\n\tlinux /live/vmlinuz-6.1.0-13-amd64\n"
    "\tinitrd /live/initrd.img-6.1.0-13-amd64\n\tappend boot=live components quiet splash\n";

const char kFedoraIsolinux[] =
    "label check\n  menu label Test this ^media & start Fedora-Live\n  kernel vmlinuz\n"
    "  append initrd=initrd.img root=live:CDLABEL=Fedora-Live-17 rd.live.image rd.live.check quiet\n";

const char kFedoraGrub[] =
    "menuentry 'Start Fedora-Workstation-Live 39' --class fedora {\n"
    "\tlinuxefi /images/pxeboot/vmlinuz root=live:CDLABEL=Fedora-WS-Live-39-1-5 rd.live.image quiet rhgb\n"
    "\tinitrdefi /images/pxeboot/initrd.img\n}\n";

struct Case {
    const char* what;
    ImageListing listing;
    LiveFamily family;
    const char* kernel;
    const char* initrd;
};

}  // namespace

TEST(LiveKernel, ChoiceFromConfigurationThenLayout)
{
    const Case cases[] = {
        {"casper 2009-2011, syslinux includes",
         {{"isolinux/isolinux.cfg", "isolinux/menu.cfg", "isolinux/txt.cfg", "casper/vmlinuz", "casper/initrd.lz"},
          {{"isolinux/isolinux.cfg", "include menu.cfg\ndefault vesamenu.c32\n"},
           {"isolinux/menu.cfg", "menu title Ubuntu\ninclude txt.cfg\n"},
           {"isolinux/txt.cfg", kUbuntuTxt}}},
         LiveFamily::Casper, "casper/vmlinuz", "casper/initrd.lz"},
        {"casper 2012, vmlinuz.efi",
         {{"isolinux/isolinux.cfg", "isolinux/txt.cfg", "casper/vmlinuz.efi", "casper/initrd.lz"},
          {{"isolinux/isolinux.cfg", "menu include /isolinux/txt.cfg\n"}, {"isolinux/txt.cfg", kUbuntuEfiTxt}}},
         LiveFamily::Casper, "casper/vmlinuz.efi", "casper/initrd.lz"},
        {"casper 2020, GRUB only",
         {{"boot/grub/grub.cfg", "casper/vmlinuz", "casper/initrd"}, {{"boot/grub/grub.cfg", kUbuntuGrub}}},
         LiveFamily::Casper, "casper/vmlinuz", "casper/initrd"},
        {"Debian live, an include the image lacks: the layout",
         {{"isolinux/isolinux.cfg", "isolinux/live.cfg", "live/vmlinuz-6.1.0-13-amd64",
           "live/initrd.img-6.1.0-13-amd64"},
          {{"isolinux/isolinux.cfg", "include menu.cfg\n"},  // menu.cfg missing: skipped
           {"isolinux/live.cfg", kDebianLive}}},
         LiveFamily::DebianLive, "live/vmlinuz-6.1.0-13-amd64", "live/initrd.img-6.1.0-13-amd64"},
        {"Debian live, through menu.cfg",
         {{"isolinux/isolinux.cfg", "isolinux/menu.cfg", "isolinux/live.cfg", "live/vmlinuz-6.1.0-13-amd64",
           "live/initrd.img-6.1.0-13-amd64"},
          {{"isolinux/isolinux.cfg", "include menu.cfg\n"},
           {"isolinux/menu.cfg", "include live.cfg\n"},
           {"isolinux/live.cfg", kDebianLive}}},
         LiveFamily::DebianLive, "live/vmlinuz-6.1.0-13-amd64", "live/initrd.img-6.1.0-13-amd64"},
        {"dracut, older isolinux/ with relative paths",
         {{"isolinux/isolinux.cfg", "isolinux/vmlinuz", "isolinux/initrd.img"},
          {{"isolinux/isolinux.cfg", kFedoraIsolinux}}},
         LiveFamily::Dracut, "isolinux/vmlinuz", "isolinux/initrd.img"},
        {"dracut, GRUB for EFI",
         {{"EFI/BOOT/grub.cfg", "images/pxeboot/vmlinuz", "images/pxeboot/initrd.img"},
          {{"EFI/BOOT/grub.cfg", kFedoraGrub}}},
         LiveFamily::Dracut, "images/pxeboot/vmlinuz", "images/pxeboot/initrd.img"},
        {"plain names: the listing's spelling",
         {{"ISOLINUX/ISOLINUX.CFG", "CASPER/VMLINUZ", "CASPER/INITRD.LZ"}, {{"ISOLINUX/ISOLINUX.CFG", kUbuntuTxt}}},
         LiveFamily::Casper, "CASPER/VMLINUZ", "CASPER/INITRD.LZ"},
        {"configuration naming files the image lacks: the layout",
         {{"isolinux/isolinux.cfg", "casper/vmlinuz", "casper/initrd.gz"}, {{"isolinux/isolinux.cfg", kUbuntuTxt}}},
         LiveFamily::Casper, "casper/vmlinuz", "casper/initrd.gz"},
        {"RAM disks in a comma list on the append line: the first",
         {{"isolinux/isolinux.cfg", "boot/vmlinuz", "boot/live.gz", "boot/extra.gz"},
          {{"isolinux/isolinux.cfg",
            "label live\n kernel /boot/vmlinuz\n append initrd=/boot/live.gz,/boot/extra.gz boot=casper\n"}}},
         LiveFamily::Casper, "boot/vmlinuz", "boot/live.gz"},
        {"RAM disks in a comma list on their own line: the first",
         {{"isolinux/isolinux.cfg", "boot/vmlinuz", "boot/live.gz", "boot/extra.gz"},
          {{"isolinux/isolinux.cfg",
            "label live\n kernel /boot/vmlinuz\n initrd /boot/live.gz,/boot/extra.gz\n append boot=casper\n"}}},
         LiveFamily::Casper, "boot/vmlinuz", "boot/live.gz"},
        {"an include of itself",
         {{"isolinux/isolinux.cfg", "casper/vmlinuz", "casper/initrd"},
          {{"isolinux/isolinux.cfg", "include isolinux.cfg\n"}}},
         LiveFamily::Casper, "casper/vmlinuz", "casper/initrd"},
        {"layout: Debian live, the kernel with its RAM disk",
         {{"live/vmlinuz-5.10.0-8-amd64", "live/vmlinuz-6.1.0-13-amd64", "live/initrd.img-6.1.0-13-amd64"}, {}},
         LiveFamily::DebianLive, "live/vmlinuz-6.1.0-13-amd64", "live/initrd.img-6.1.0-13-amd64"},
        {"layout: Debian live, plain names", {{"live/vmlinuz", "live/initrd.img"}, {}}, LiveFamily::DebianLive,
         "live/vmlinuz", "live/initrd.img"},
        {"layout: dracut pxeboot", {{"images/pxeboot/vmlinuz", "images/pxeboot/initrd.img"}, {}},
         LiveFamily::Dracut, "images/pxeboot/vmlinuz", "images/pxeboot/initrd.img"},
        {"layout: old Fedora live", {{"isolinux/vmlinuz0", "isolinux/initrd0.img"}, {}}, LiveFamily::Dracut,
         "isolinux/vmlinuz0", "isolinux/initrd0.img"},
        {"kernel without RAM disk", {{"casper/vmlinuz"}, {}}, LiveFamily::None, nullptr, nullptr},
        {"no live system", {{"README.TXT", "install/vmlinuz", "install/initrd.gz"}, {}}, LiveFamily::None, nullptr,
         nullptr},
        {"a non-live entry only",
         {{"isolinux/isolinux.cfg", "install/vmlinuz", "install/initrd.gz"},
          {{"isolinux/isolinux.cfg", "label install\n kernel /install/vmlinuz\n append initrd=/install/initrd.gz\n"}}},
         LiveFamily::None, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        LiveChoice choice = ChooseLive(c.listing);
        EXPECT_EQ(c.family, choice.family) << c.what;
        EXPECT_EQ(c.kernel ? c.kernel : "", choice.kernel) << c.what;
        EXPECT_EQ(c.initrd ? c.initrd : "", choice.initrd) << c.what;
    }
}

TEST(LiveKernel, ParametersOfEachFamily)
{
    const struct {
        LiveFamily family;
        const char* label;
        const char* parameters;
    } cases[] = {
        {LiveFamily::Casper, "Ubuntu 20.04 LTS amd64", "boot=casper iso-scan/filename=/live.iso"},
        {LiveFamily::DebianLive, "d-live 12.2.0 gn amd64", "boot=live findiso=/live.iso"},
        {LiveFamily::Dracut, "Fedora-WS-Live-39-1-5",
         "root=live:CDLABEL=Fedora-WS-Live-39-1-5 rd.live.image iso-scan/filename=/live.iso"},
        {LiveFamily::Dracut, "Fedora Live", "root=live:CDLABEL=Fedora\\x20Live rd.live.image iso-scan/filename=/live.iso"},
        {LiveFamily::None, "x", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.parameters, LiveParameters(c.family, "live.iso", c.label)) << c.parameters;
}

TEST(KernelCopy, FitsOnlyWithTheMarginLeft)
{
    const uint64_t MiB = 1024 * 1024, margin = kFreeSpaceMargin, huge = ~0ull;
    const struct {
        const char* name;
        uint64_t kernel, initrd, available;
        bool fits;
    } cases[] = {
        {"a usual live system on a roomy partition", 8 * MiB, 60 * MiB, 20000 * MiB, true},
        {"exactly the margin left", 8 * MiB, 60 * MiB, 68 * MiB + margin, true},
        {"one byte short of the margin", 8 * MiB, 60 * MiB, 68 * MiB + margin - 1, false},
        {"fits, but leaves less than the margin", 8 * MiB, 60 * MiB, 70 * MiB, false},
        {"nothing to copy still needs the margin", 0, 0, margin - 1, false},
        {"no space known", 8 * MiB, 60 * MiB, 0, false},
        {"sizes that would wrap around when added", huge, huge, huge, false},
        {"a RAM disk as large as the partition's space", 8 * MiB, huge - 8 * MiB, huge, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.fits, FitsInFreeSpace(c.kernel, c.initrd, c.available)) << c.name;
}
