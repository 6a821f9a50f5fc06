// The composition and theme binding against the stand-in loader.
#include <string>
#include <utility>

#include "glass_test.h"

namespace {

using HresultCall = std::function<HRESULT(AeroGlassApi&)>;

// Every wrapper whose result is an HRESULT, called with harmless arguments.
std::vector<std::pair<std::string, HresultCall>> HresultWrappers()
{
    static MARGINS margins = {1, 2, 3, 4};
    static RECT rect = {0, 0, 4, 4};
    return {
        {"DwmExtendFrameIntoClientArea", [](AeroGlassApi& a) { return a.DwmExtendFrameIntoClientArea(nullptr, &margins); }},
        {"BufferedPaintInit", [](AeroGlassApi& a) { return a.BufferedPaintInit(); }},
        {"BufferedPaintUnInit", [](AeroGlassApi& a) { return a.BufferedPaintUnInit(); }},
        {"CloseThemeData", [](AeroGlassApi& a) { return a.CloseThemeData(nullptr); }},
        {"EndBufferedPaint", [](AeroGlassApi& a) { return a.EndBufferedPaint(nullptr, TRUE); }},
        {"BufferedPaintSetAlpha", [](AeroGlassApi& a) { return a.BufferedPaintSetAlpha(nullptr, &rect, 9); }},
        {"BufferedPaintMakeOpaque", [](AeroGlassApi& a) { return a.BufferedPaintMakeOpaque(nullptr, &rect); }},
        {"DrawThemeTextEx", [](AeroGlassApi& a) { return a.DrawThemeTextEx(nullptr, nullptr, 1, 1, L"x", 1, 0, &rect, nullptr); }},
        {"DrawThemeBackground", [](AeroGlassApi& a) { return a.DrawThemeBackground(nullptr, nullptr, 1, 1, &rect, nullptr); }},
        {"GetThemeBackgroundContentRect",
         [](AeroGlassApi& a) {
             RECT out;
             return a.GetThemeBackgroundContentRect(nullptr, nullptr, 1, 1, &rect, &out);
         }},
        {"GetThemeBitmap",
         [](AeroGlassApi& a) {
             HBITMAP out;
             return a.GetThemeBitmap(nullptr, 1, 1, 1, 0, &out);
         }},
        {"GetThemeColor",
         [](AeroGlassApi& a) {
             COLORREF out;
             return a.GetThemeColor(nullptr, 1, 1, 1, &out);
         }},
        {"GetThemeInt",
         [](AeroGlassApi& a) {
             int out;
             return a.GetThemeInt(nullptr, 1, 1, 1, &out);
         }},
        {"GetThemePartSize",
         [](AeroGlassApi& a) {
             SIZE out;
             return a.GetThemePartSize(nullptr, nullptr, 1, 1, &rect, TS_TRUE, &out);
         }},
    };
}

HPAINTBUFFER BeginOn(AeroGlassApi& api, HDC dc, const RECT& rect, HDC* buffer)
{
    return api.BeginBufferedPaint(dc, &rect, BPBF_TOPDOWNDIB, nullptr, buffer);
}

}  // namespace

class Binding : public GlassTest {};

TEST_F(Binding, MissingLibraryLeavesAnObjectThatAnswersAsUnbound)
{
    standin::Current().hasDwmapi = false;
    AeroGlassApi api;
    EXPECT_FALSE(api.LoadDwmApi());
    EXPECT_EQ(static_cast<DWORD>(ERROR_MOD_NOT_FOUND), GetLastError());
    EXPECT_FALSE(api.IsLoaded());

    for (const auto& wrapper : HresultWrappers()) {
        SetLastError(77);
        EXPECT_EQ(OLE_E_BLANK, wrapper.second(api)) << wrapper.first;
        EXPECT_EQ(77u, GetLastError()) << wrapper.first << " must leave the last error alone";
    }

    SetLastError(0);
    EXPECT_FALSE(api.DwmIsCompositionEnabled());
    EXPECT_EQ(static_cast<DWORD>(OLE_E_BLANK), GetLastError());

    SetLastError(0);
    EXPECT_EQ(nullptr, api.OpenThemeData(nullptr, L"Button"));
    EXPECT_EQ(static_cast<DWORD>(OLE_E_BLANK), GetLastError());

    MemoryCanvas canvas(4, 4);
    HDC buffer = reinterpret_cast<HDC>(1);
    SetLastError(0);
    EXPECT_EQ(nullptr, BeginOn(api, canvas.Dc(), {0, 0, 4, 4}, &buffer));
    EXPECT_EQ(static_cast<DWORD>(OLE_E_BLANK), GetLastError());
    EXPECT_TRUE(standin::NothingLoaded());
}

TEST_F(Binding, FunctionMissingFromTheBoundLibraryFailsAsProcNotFound)
{
    // The platform's lookup leaves ERROR_PROC_NOT_FOUND; one that leaves no
    // error at all must still not read as success.
    for (bool lookupSetsError : {true, false}) {
        standin::Current().lookupSetsError = lookupSetsError;
        AeroGlassApi dwm;
        ASSERT_TRUE(dwm.LoadDwmApi());
        for (const auto& wrapper : HresultWrappers()) {
            if (wrapper.first == "DwmExtendFrameIntoClientArea")
                continue;  // the one this library has
            SetLastError(0);
            EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND), wrapper.second(dwm))
                << wrapper.first << (lookupSetsError ? "" : " (lookup left no error)");
        }
        SetLastError(0);
        EXPECT_EQ(nullptr, dwm.OpenThemeData(nullptr, L"Button"));
        EXPECT_EQ(static_cast<DWORD>(ERROR_PROC_NOT_FOUND), GetLastError());

        MemoryCanvas canvas(4, 4);
        HDC buffer = nullptr;
        SetLastError(0);
        EXPECT_EQ(nullptr, BeginOn(dwm, canvas.Dc(), {0, 0, 4, 4}, &buffer));
        EXPECT_EQ(static_cast<DWORD>(ERROR_PROC_NOT_FOUND), GetLastError());

        AeroGlassApi theme;
        ASSERT_TRUE(theme.LoadUxTheme());
        EXPECT_FALSE(theme.DwmIsCompositionEnabled());
        EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND), theme.DwmExtendFrameIntoClientArea(nullptr, nullptr));
    }

    standin::Reset();
    standin::Current().missing = {"DwmIsCompositionEnabled"};
    AeroGlassApi dwm;
    ASSERT_TRUE(dwm.LoadDwmApi());
    EXPECT_FALSE(dwm.DwmIsCompositionEnabled());
}

TEST_F(Binding, SecondLoadIsRefusedAndTheFirstBindingStays)
{
    AeroGlassApi api;
    ASSERT_TRUE(api.LoadDwmApi());
    EXPECT_FALSE(api.LoadUxTheme());
    EXPECT_EQ(static_cast<DWORD>(ERROR_ALREADY_INITIALIZED), GetLastError());
    EXPECT_FALSE(api.LoadDwmApi());
    EXPECT_EQ(static_cast<DWORD>(ERROR_ALREADY_INITIALIZED), GetLastError());

    EXPECT_EQ(1, standin::Current().dwmapiReferences);
    EXPECT_EQ(0, standin::Current().uxthemeReferences);
    MARGINS margins = {1, 2, 3, 4};
    EXPECT_EQ(S_OK, api.DwmExtendFrameIntoClientArea(reinterpret_cast<HWND>(0x1234), &margins));
    ASSERT_EQ(1u, standin::Current().extensions.size());
}

TEST_F(Binding, UnloadReleasesAndAllowsALoadAgain)
{
    {
        AeroGlassApi api;
        api.Unload();  // unbound: nothing to do
        EXPECT_TRUE(standin::NothingLoaded());

        ASSERT_TRUE(api.LoadUxTheme());
        api.Unload();
        EXPECT_FALSE(api.IsLoaded());
        EXPECT_TRUE(standin::NothingLoaded());

        ASSERT_TRUE(api.LoadDwmApi());
        EXPECT_EQ(1, standin::Current().dwmapiReferences);
    }
    EXPECT_TRUE(standin::NothingLoaded()) << "destruction releases the library";
}

TEST_F(Binding, WrappersForwardArgumentsAndResultsUnchanged)
{
    standin::Current().extendResult = E_ACCESSDENIED;
    AeroGlassApi api;
    ASSERT_TRUE(api.LoadDwmApi());
    HWND window = reinterpret_cast<HWND>(0x4321);
    MARGINS margins = {-1, 7, 0, 12};
    EXPECT_EQ(E_ACCESSDENIED, api.DwmExtendFrameIntoClientArea(window, &margins));
    const standin::FrameExtension* call = standin::LastExtension(window);
    ASSERT_NE(nullptr, call);
    EXPECT_EQ(0, memcmp(&margins, &call->margins, sizeof margins));
}

TEST_F(Binding, CompositionAnswerIsNormalisedToTrueOrFalse)
{
    struct Case {
        BOOL flag;
        HRESULT result;
        BOOL expected;
    } cases[] = {
        {0, S_OK, FALSE},
        {1, S_OK, TRUE},
        {2, S_OK, TRUE},
        {-1, S_OK, TRUE},
        {1, S_FALSE, TRUE},  // any non-negative result
        {1, E_FAIL, FALSE},  // a failed call answers FALSE, not its code
        {0, E_FAIL, FALSE},
    };
    AeroGlassApi api;
    ASSERT_TRUE(api.LoadDwmApi());
    for (const Case& c : cases) {
        standin::Current().compositionFlag = c.flag;
        standin::Current().compositionResult = c.result;
        EXPECT_EQ(c.expected, api.DwmIsCompositionEnabled()) << "flag " << c.flag << " result 0x" << std::hex << c.result;
    }
}

TEST_F(Binding, MakeOpaqueIsSetAlphaWith255)
{
    enum Situation { OpenBuffer, UnknownBuffer, FunctionMissing, Unbound };
    for (Situation situation : {OpenBuffer, UnknownBuffer, FunctionMissing, Unbound}) {
        std::vector<DWORD> pixels[2];
        HRESULT results[2];
        for (int variant = 0; variant < 2; ++variant) {
            standin::Reset();
            if (situation == FunctionMissing)
                standin::Current().missing = {"BufferedPaintSetAlpha"};
            AeroGlassApi api;
            if (situation != Unbound) {
                ASSERT_TRUE(api.LoadUxTheme());
            }
            MemoryCanvas canvas(6, 4);
            HDC buffer = nullptr;
            HPAINTBUFFER paint = BeginOn(api, canvas.Dc(), {0, 0, 6, 4}, &buffer);
            RECT all = {0, 0, 6, 4};
            if (buffer)
                FillRect(buffer, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));  // GDI leaves alpha 0
            HPAINTBUFFER target = situation == UnknownBuffer ? reinterpret_cast<HPAINTBUFFER>(0x99) : paint;
            RECT part = {1, 1, 4, 3};
            results[variant] = variant == 0 ? api.BufferedPaintSetAlpha(target, &part, 255)
                                            : api.BufferedPaintMakeOpaque(target, &part);
            if (paint)
                api.EndBufferedPaint(paint, TRUE);
            if (!standin::Current().finished.empty())
                pixels[variant] = standin::Current().finished.back().pixels;
        }
        EXPECT_EQ(results[0], results[1]) << "situation " << situation;
        EXPECT_EQ(pixels[0], pixels[1]) << "situation " << situation;
        if (situation == OpenBuffer) {
            ASSERT_EQ(24u, pixels[1].size());
            EXPECT_EQ(0xFFu, pixels[1][1 * 6 + 1] >> 24);
            EXPECT_EQ(0x00u, pixels[1][0] >> 24) << "outside the rectangle";
        }
    }
}

TEST_F(Binding, TextGlowSize)
{
    struct Case {
        const char* name;
        bool nullPointer;
        bool themes;
        LPCWSTR classList;
        bool overrideGlow;
        BOOL result;
        DWORD error;
        int size;
    } cases[] = {
        {"null pointer", true, true, nullptr, false, FALSE, ERROR_INVALID_PARAMETER, 12},
        {"visual styles off", false, false, nullptr, false, FALSE, ERROR_FILE_NOT_FOUND, 12},
        // Wine has no theme for the default class list, as Windows without Aero.
        {"no theme for the composited window", false, true, nullptr, true, FALSE, ERROR_FILE_NOT_FOUND, 12},
        {"theme with a glow size", false, true, L"Button", true, TRUE, 0, 7},
        {"theme without one keeps the preset", false, true, L"Button", false, TRUE, 0, 12},
    };
    for (const Case& c : cases) {
        standin::Reset();
        standin::Current().themes = c.themes;
        standin::Current().overrideGlow = c.overrideGlow;
        standin::Current().glowSize = 7;
        AeroGlassApi api;
        ASSERT_TRUE(api.LoadUxTheme());
        int size = 12;
        SetLastError(0);
        EXPECT_EQ(c.result, api.GetTextGlowSize(c.nullPointer ? nullptr : &size, c.classList)) << c.name;
        if (!c.result) {
            EXPECT_EQ(c.error, GetLastError()) << c.name;
        }
        EXPECT_EQ(c.size, size) << c.name;
    }
}
