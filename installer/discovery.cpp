#include "discovery.h"

#include <algorithm>
#include <memory>

#include "../app/MainDialog.h"
#include "../app/handle.h"

DWORD GetDriveRoots(std::vector<std::string>& roots)
{
    DWORD length = GetLogicalDriveStringsA(0, nullptr);
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[length + 1]());
    if (!buffer)
        return ERROR_INVALID_PARAMETER;
    GetLogicalDriveStringsA(length, buffer.get());
    for (const char* p = buffer.get(); *p; p += lstrlenA(p) + 1)
        roots.emplace_back(p);
    return 0;
}

bool IsPartitionDriveType(UINT driveType) { return driveType == DRIVE_FIXED; }

int DroppedWidthFor(const std::vector<int>& textWidths, int aveCharWidth)
{
    int widest = 0;
    for (int width : textWidths)
        widest = std::max(widest, width + aveCharWidth);
    return widest;
}

void MainDialog::ScanImages()
{
    m_images.clear();
    for (const std::string& root : m_driveRoots) {
        WIN32_FIND_DATAA found;
        FindHandle search(FindFirstFileA((root + "*.iso").c_str(), &found));
        if (!search)
            continue;
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                m_images.push_back(root + found.cFileName);
        } while (FindNextFileA(search.Get(), &found));
    }
}

void MainDialog::FillImageList()
{
    m_imageList.ResetContent();
    for (const std::string& image : m_images)
        m_imageList.AddString(image);
    m_imageList.SetCurSel(0);
    FitDroppedWidth();
}

void MainDialog::FitDroppedWidth()
{
    std::vector<int> widths;
    TEXTMETRICA metrics{};
    {
        WindowDC dc(m_imageList.Hwnd());
        SelectObjectScope font(dc.Get(), reinterpret_cast<HFONT>(SendMessageA(m_imageList.Hwnd(), WM_GETFONT, 0, 0)));
        GetTextMetricsA(dc.Get(), &metrics);
        for (int i = 0; i < m_imageList.GetCount(); ++i) {
            std::string text = m_imageList.GetLBText(i);
            SIZE extent{};
            GetTextExtentPoint32A(dc.Get(), text.c_str(), static_cast<int>(text.size()), &extent);
            widths.push_back(extent.cx);
        }
    }
    m_imageList.SetDroppedWidth(DroppedWidthFor(widths, metrics.tmAveCharWidth));
}
