// Entry of the glass test programs: common controls and GDI+ are up, as the
// application has them, before any dialog opens.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include "glass/aerogdip.h"

int main(int argc, char** argv)
{
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    AeroGdiplusSession gdiplus;
    if (!gdiplus.Started())
        return 2;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
