// The live system's kernel and RAM disk taken from the image into the backup
// folder: chosen on the dialog's thread (a few small reads), copied on a
// thread of its own that only posts messages.
#pragma once
#include <windows.h>

#include <atomic>
#include <string>

#include "livekernel.h"

// Posted while copying: wParam the percentage copied, lParam the run's number.
const UINT WM_KERNEL_PROGRESS = WM_APP + 46;
// Posted once at the end: wParam 0 or the string id of why the copy failed,
// lParam the run's number.
const UINT WM_KERNEL_DONE = WM_APP + 47;

// What to copy out of an image, and how its live system finds it again.
struct KernelPlan {
    LiveChoice choice;
    std::string label;  // the volume label
};

// Reads the image's folders and boot configuration: 0 with the plan, or the
// string id of why the image offers no kernel and RAM disk.
UINT PlanKernelCopy(const std::string& imagePath, KernelPlan& plan);

// Free space the copy leaves on the partition at the least, so that the
// system on it keeps working.
const uint64_t kFreeSpaceMargin = 64ull * 1024 * 1024;

// Whether a kernel and a RAM disk of these sizes fit into the space
// available, with the margin left: a crafted image must not fill the partition.
bool FitsInFreeSpace(uint64_t kernel, uint64_t initrd, uint64_t available);

// One copy: written before its thread runs; the thread writes only `failure`
// and `done`, then posts WM_KERNEL_DONE as its last act.
struct KernelCopy {
    std::string image;
    std::string folder;
    KernelPlan plan;
    HWND window = nullptr;
    unsigned run = 0;
    std::atomic<bool> cancel{false};
    UINT failure = 0;
    std::atomic<bool> done{false};  // set before the last message
};

// The thread: copies kernel and RAM disk into the folder under the names
// above; on any failure neither copy is left there.
unsigned __stdcall CopyKernelFiles(void* copy);

// Starts the copy thread, or null when it cannot be created.
HANDLE StartKernelCopy(KernelCopy* copy);
