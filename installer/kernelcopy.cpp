#include "kernelcopy.h"

#include <process.h>

#include "isofile.h"
#include "names.h"
#include "resources.h"

UINT PlanKernelCopy(const std::string& imagePath, KernelPlan& plan)
{
    FileImageReader reader;
    if (!reader.Open(imagePath))
        return IsoErrorTextId(IsoError::ReadFailed);
    IsoImage image(reader);
    ImageListing listing;
    IsoError error = image.Open();
    if (error == IsoError::None)
        error = ReadListing(image, listing);
    if (error != IsoError::None)
        return IsoErrorTextId(error);
    plan.choice = ChooseLive(listing);
    plan.label = image.Label();
    return plan.choice.family == LiveFamily::None ? IDS_NO_LIVE_SYSTEM : 0;
}

bool FitsInFreeSpace(uint64_t kernel, uint64_t initrd, uint64_t available)
{
    // Taken away one by one: no sum of sizes can wrap around.
    for (uint64_t needed : {kFreeSpaceMargin, kernel, initrd}) {
        if (needed > available)
            return false;
        available -= needed;
    }
    return true;
}

static UINT CopyBoth(KernelCopy& copy)
{
    FileImageReader reader;
    if (!reader.Open(copy.image))
        return IsoErrorTextId(IsoError::ReadFailed);
    IsoImage image(reader);
    IsoEntry kernel, initrd;
    IsoError error = image.Open();
    if (error == IsoError::None)
        error = image.Find(copy.plan.choice.kernel, kernel);
    if (error == IsoError::None)
        error = image.Find(copy.plan.choice.initrd, initrd);
    if (error != IsoError::None)
        return IsoErrorTextId(error);
    // The space this account may use, quotas included; unknown counts as none.
    ULARGE_INTEGER available{};
    if (!GetDiskFreeSpaceExA((copy.folder + "\\").c_str(), &available, nullptr, nullptr) ||
        !FitsInFreeSpace(kernel.size, initrd.size, available.QuadPart))
        return IDS_NO_ROOM_FOR_KERNEL;
    uint64_t total = kernel.size + initrd.size, before = 0;
    WPARAM shown = 0;
    CopyProgress progress = [&](uint64_t copied, uint64_t) {
        WPARAM percent = total ? static_cast<WPARAM>((before + copied) * 100 / total) : 100;
        if (percent != shown)
            PostMessageA(copy.window, WM_KERNEL_PROGRESS, percent, static_cast<LPARAM>(copy.run));
        shown = percent;
    };
    error = ExtractIsoFile(reader, kernel, copy.folder + "\\" + kCopiedKernel, progress, &copy.cancel);
    before = kernel.size;
    if (error == IsoError::None)
        error = ExtractIsoFile(reader, initrd, copy.folder + "\\" + kCopiedInitrd, progress, &copy.cancel);
    if (error != IsoError::None) {
        DeleteFileA((copy.folder + "\\" + kCopiedKernel).c_str());
        return error == IsoError::Cancelled ? IDS_FAILED : IsoErrorTextId(error);
    }
    return 0;
}

unsigned __stdcall CopyKernelFiles(void* argument)
{
    KernelCopy& copy = *static_cast<KernelCopy*>(argument);
    copy.failure = CopyBoth(copy);
    copy.done = true;
    PostMessageA(copy.window, WM_KERNEL_DONE, copy.failure, static_cast<LPARAM>(copy.run));
    return 0;
}

HANDLE StartKernelCopy(KernelCopy* copy)
{
    return reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, CopyKernelFiles, copy, 0, nullptr));
}
