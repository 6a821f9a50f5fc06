// The About box's glass band, with the stand-in composition.
#include "glass_test.h"

#include "../unit/modal_runner.h"
#include "app/AboutDialog.h"
#include "app/resource.h"

namespace {

struct Geometry {
    RECT client;
    RECT frame;  // the placeholder, in client coordinates
};

Geometry Measure(HWND dialog)
{
    Geometry g;
    GetClientRect(dialog, &g.client);
    GetWindowRect(GetDlgItem(dialog, IDC_GLASS_FRAME), &g.frame);
    MapWindowPoints(HWND_DESKTOP, dialog, reinterpret_cast<POINT*>(&g.frame), 2);
    return g;
}

bool IsBlack(HWND dialog, int x, int y) { return PixelOf(dialog, x, y) == RGB(0, 0, 0); }

// The modal loop shows a dialog without WS_VISIBLE once its queue first runs
// empty, which the check's timer may come before; show it and paint it now.
void ShowAndPaint(HWND dialog)
{
    ShowWindow(dialog, SW_SHOWNORMAL);
    RepaintNow(dialog);
}

}  // namespace

class About : public GlassTest {};

TEST_F(About, MarginsAndStripsComeFromThePlaceholder)
{
    struct Case {
        RECT client;
        RECT frame;
        MARGINS margins;
        RECT strips[4];
    } cases[] = {
        {{0, 0, 317, 81}, {10, 11, 60, 55}, {10, 257, 11, 26},
         {{0, 0, 10, 81}, {0, 0, 317, 11}, {60, 0, 317, 81}, {0, 55, 317, 81}}},
        {{0, 0, 100, 50}, {0, 0, 100, 50}, {0, 0, 0, 0},
         {{0, 0, 0, 50}, {0, 0, 100, 0}, {100, 0, 100, 50}, {0, 50, 100, 50}}},
    };
    for (const Case& c : cases) {
        MARGINS margins = AboutGlassMargins(c.client, c.frame);
        EXPECT_EQ(0, memcmp(&c.margins, &margins, sizeof margins));
        RECT strips[4];
        AboutGlassStrips(c.client, margins, strips);
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(EqualRect(&c.strips[i], &strips[i])) << "strip " << i;
    }
}

TEST_F(About, GlassBandOnlyWhereCompositionIsOn)
{
    struct Case {
        const char* name;
        bool hasDwmapi;
        bool composed;
        HRESULT extendResult;
        bool handedOver;
        bool band;
    } cases[] = {
        {"composition on", true, true, S_OK, true, true},
        {"composition off", true, false, S_OK, true, false},
        {"frame extension fails", true, true, E_FAIL, true, false},
        {"no composition library", false, true, S_OK, false, false},
    };
    for (const Case& c : cases) {
        standin::Reset();
        standin::Current().hasDwmapi = c.hasDwmapi;
        standin::SetComposition(c.composed);
        standin::Current().extendResult = c.extendResult;
        bool checked = false;
        AboutDialog about;
        RunModalWith(about, [&](HWND dialog) {
            checked = true;
            ShowAndPaint(dialog);
            Geometry g = Measure(dialog);
            const AeroSubclassRecord* record = AeroGetRecord(dialog);
            EXPECT_EQ(c.handedOver, record != nullptr) << c.name;
            if (record) {
                EXPECT_EQ(static_cast<DWORD>(ASF_NOSHEETOFGLASS), record->flags) << c.name;
            }
            EXPECT_EQ(c.band, IsBlack(dialog, 1, 1)) << c.name << ": left and top strips";
            EXPECT_EQ(c.band, IsBlack(dialog, g.client.right - 2, g.client.bottom - 2))
                << c.name << ": right and bottom strips";
            EXPECT_FALSE(IsBlack(dialog, g.frame.left + 1, g.frame.top + 1)) << c.name << ": the plain patch";

            const standin::FrameExtension* extension = standin::LastExtension(dialog);
            EXPECT_EQ(c.hasDwmapi && c.composed, extension != nullptr) << c.name;
            if (extension) {
                MARGINS expected = {g.frame.left, g.client.right - g.frame.right, g.frame.top,
                                    g.client.bottom - g.frame.bottom};
                EXPECT_EQ(0, memcmp(&expected, &extension->margins, sizeof expected)) << c.name;
            }
        });
        EXPECT_TRUE(checked) << c.name;
        EXPECT_TRUE(standin::NothingLoaded()) << c.name << ": every paint releases its binding";
    }
}

TEST_F(About, CompositionSwitchedOffWhileOpenTakesTheBandAway)
{
    AboutDialog about;
    RunModalWith(about, [](HWND dialog) {
        ShowAndPaint(dialog);
        ASSERT_TRUE(IsBlack(dialog, 1, 1));
        standin::SetComposition(false);
        RepaintNow(dialog);
        EXPECT_FALSE(IsBlack(dialog, 1, 1));
        standin::SetComposition(true);
        RepaintNow(dialog);
        EXPECT_TRUE(IsBlack(dialog, 1, 1));
    });
}
