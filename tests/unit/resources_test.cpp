// The texts reach the program through the narrow functions byte for byte in
// GBK when the ANSI code page is 936 (the test prefix runs with it).
#include <gtest/gtest.h>
#include <windows.h>

#include "app/resource.h"
#include "app/winapp.h"

TEST(Resources, AnsiCodePageIsChinese) { ASSERT_EQ(936u, GetACP()); }

TEST(Resources, StringTableInGbk)
{
    ASSERT_EQ(936u, GetACP());
    const struct {
        UINT id;
        const char* gbk;
    } cases[] = {
        {IDS_ABOUT_MENU, "&About Bootwick..."},
        {IDS_LABEL_INSTALL, "\xB0\xB2\xD7\xB0\xB7\xD6\xC7\xF8\xA3\xBA"},                          // 安装分区：
        {IDS_LABEL_INSTALLED, "\xD2\xD1\xB0\xB2\xD7\xB0\xD4\xDA\xA3\xBA"},                        // 已安装在：
        {IDS_INSTALL, "\xB0\xB2\xD7\xB0"},                                                        // 安装
        {IDS_UNINSTALL, "\xD0\xB6\xD4\xD8"},                                                      // 卸载
        {IDS_READY, "\xBE\xCD\xD0\xF7"},                                                          // 就绪
        {IDS_EXIT, "\xCD\xCB\xB3\xF6"},                                                           // 退出
        {IDS_SUCCEEDED, "\xB2\xD9\xD7\xF7\xB3\xC9\xB9\xA6"},                                      // 操作成功
        {IDS_FAILED, "\xB2\xD9\xD7\xF7\xCA\xA7\xB0\xDC"},                                         // 操作失败
        {IDS_FILES_MISSING, "\xC7\xEB\xC8\xB7\xC8\xCF\xD2\xD1\xBF\xBD\xB1\xB4\xCB\xF9\xD3\xD0\xCE\xC4\xBC\xFE"},
        {IDS_START_FAILED, "\xD6\xB4\xD0\xD0\xCA\xA7\xB0\xDC\xA3\xBA\xC7\xEB\xC8\xB7\xC8\xCF\xCA\xC7\xB7\xF1"
                           "\xD7\xE8\xD6\xB9\xC1\xCB\xD0\xC2\xCE\xC4\xBC\xFE\xC9\xFA\xB3\xC9"},
        {IDS_UNSUPPORTED_OS, "\xB2\xBB\xD6\xA7\xB3\xD6\xB5\xC4\xB2\xD9\xD7\xF7\xCF\xB5\xCD\xB3"},
        {IDS_BAD_ARGUMENTS, "\xB4\xED\xCE\xF3\xB5\xC4\xB2\xCE\xCA\xFD"},
        {IDS_COPY_KERNEL, "\xC7\xEB\xBD\xABvmlinuz\xBA\xCDinitrd.lz\xBF\xBD\xB1\xB4\xD6\xC1ISO"
                          "\xCB\xF9\xD4\xDA\xB8\xF9\xC4\xBF\xC2\xBC"},
        {IDS_ALREADY_INSTALLED, "\xD2\xD1\xBE\xAD\xB0\xB2\xD7\xB0"},  // 已经安装
        // 无法保存启动配置，未做任何更改
        {IDS_SAVE_FAILED, "\xCE\xDE\xB7\xA8\xB1\xA3\xB4\xE6\xC6\xF4\xB6\xAF\xC5\xE4\xD6\xC3\xA3\xAC\xCE\xB4"
                        "\xD7\xF6\xC8\xCE\xBA\xCE\xB8\xFC\xB8\xC4"},
        // 无法更改启动配置，未留下任何更改
        {IDS_NOT_CHANGED, "\xCE\xDE\xB7\xA8\xB8\xFC\xB8\xC4\xC6\xF4\xB6\xAF\xC5\xE4\xD6\xC3\xA3\xAC\xCE\xB4"
                          "\xC1\xF4\xCF\xC2\xC8\xCE\xBA\xCE\xB8\xFC\xB8\xC4"},
        // 无法更改启动配置，且未能撤销全部更改：备份文件夹保留了原配置
        {IDS_NOT_UNDONE, "\xCE\xDE\xB7\xA8\xB8\xFC\xB8\xC4\xC6\xF4\xB6\xAF\xC5\xE4\xD6\xC3\xA3\xAC\xC7\xD2"
                         "\xCE\xB4\xC4\xDC\xB3\xB7\xCF\xFA\xC8\xAB\xB2\xBF\xB8\xFC\xB8\xC4\xA3\xBA\xB1\xB8"
                         "\xB7\xDD\xCE\xC4\xBC\xFE\xBC\xD0\xB1\xA3\xC1\xF4\xC1\xCB\xD4\xAD\xC5\xE4\xD6\xC3"},
        {IDS_RENAME_IMAGE, "\xC7\xEB\xD6\xD8\xC3\xFC\xC3\xFB" "ISO"
                           "\xCE\xC4\xBC\xFE\xA3\xBA\xCE\xC4\xBC\xFE\xC3\xFB\xB2\xBB\xC4\xDC\xBA\xAC\xBF\xD5"
                           "\xB8\xF1\xA1\xA2\xD6\xD0\xCE\xC4\xBB\xF2\xCC\xD8\xCA\xE2\xB7\xFB\xBA\xC5"},
        {IDS_NO_ROOM_FOR_KERNEL, "\xB7\xD6\xC7\xF8\xCA\xA3\xD3\xE0\xBF\xD5\xBC\xE4\xB2\xBB\xD7\xE3\xA3\xAC"
                                 "\xB7\xC5\xB2\xBB\xCF\xC2\xC4\xDA\xBA\xCB\xBA\xCD\xC4\xDA\xB4\xE6\xC5\xCC"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::string(c.gbk), LoadText(c.id)) << "string " << c.id;
}

TEST(Resources, FullWidthColons)
{
    // U+FF1A, not the ASCII colon, in the two labels and the start failure.
    for (UINT id : {IDS_LABEL_INSTALL, IDS_LABEL_INSTALLED, IDS_START_FAILED}) {
        wchar_t text[128] = {};
        ASSERT_GT(LoadStringW(GetModuleHandleW(nullptr), id, text, 128), 0);
        EXPECT_NE(nullptr, wcschr(text, 0xFF1A)) << "string " << id;
        EXPECT_EQ(nullptr, wcschr(text, L':')) << "string " << id;
    }
}

TEST(Resources, ResourcesAreChinesePrc)
{
    HMODULE self = GetModuleHandleW(nullptr);
    const WORD prc = MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED);
    ASSERT_EQ(2052, prc);
    EXPECT_NE(nullptr, FindResourceExW(self, MAKEINTRESOURCEW(5) /* RT_DIALOG */, MAKEINTRESOURCEW(IDD_MAIN), prc));
    EXPECT_NE(nullptr, FindResourceExW(self, MAKEINTRESOURCEW(5), MAKEINTRESOURCEW(IDD_ABOUT), prc));
    EXPECT_NE(nullptr, FindResourceExW(self, MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */, MAKEINTRESOURCEW(IDI_APP), prc));
    // Strings 96-111 and 112-127 live in blocks 7 and 8.
    EXPECT_NE(nullptr, FindResourceExW(self, MAKEINTRESOURCEW(6) /* RT_STRING */, MAKEINTRESOURCEW(7), prc));
    EXPECT_NE(nullptr, FindResourceExW(self, MAKEINTRESOURCEW(6), MAKEINTRESOURCEW(8), prc));
}

TEST(Resources, IconIsOne64By64ImageOf32Bits)
{
    HMODULE self = GetModuleHandleW(nullptr);
    HRSRC group = FindResourceW(self, MAKEINTRESOURCEW(IDI_APP), MAKEINTRESOURCEW(14));
    ASSERT_NE(nullptr, group);
    auto* dir = static_cast<const BYTE*>(LockResource(LoadResource(self, group)));
    ASSERT_NE(nullptr, dir);
    // GRPICONDIR: reserved, type, count; then 14-byte entries: width, height, colours, reserved, planes, bit count...
    EXPECT_EQ(1, *reinterpret_cast<const WORD*>(dir + 4));
    EXPECT_EQ(64, dir[6]);
    EXPECT_EQ(64, dir[7]);
    EXPECT_EQ(32, *reinterpret_cast<const WORD*>(dir + 6 + 6));
}

TEST(Resources, VersionBlock)
{
    // Read from the resource itself: the test program may lie where no drive letter reaches.
    HMODULE self = GetModuleHandleW(nullptr);
    HRSRC found = FindResourceW(self, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(16) /* RT_VERSION */);
    ASSERT_NE(nullptr, found);
    auto* data = static_cast<const char*>(LockResource(LoadResource(self, found)));
    std::string block(data, data + SizeofResource(self, found));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(&block[0], L"\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(MAKELONG(0, 1), fixed->dwFileVersionMS);
    EXPECT_EQ(MAKELONG(3, 0), fixed->dwFileVersionLS);
    EXPECT_EQ(fixed->dwFileVersionMS, fixed->dwProductVersionMS);
    EXPECT_EQ(fixed->dwFileVersionLS, fixed->dwProductVersionLS);

    wchar_t* text = nullptr;
    ASSERT_TRUE(VerQueryValueW(&block[0], L"\\StringFileInfo\\040904b0\\FileDescription",
                               reinterpret_cast<void**>(&text), &length));
    EXPECT_EQ(std::wstring(L"Windows\x4E0B\x5B89\x88C5GRUB"), text);  // Windows下安装GRUB
    ASSERT_TRUE(VerQueryValueW(&block[0], L"\\StringFileInfo\\040904b0\\OriginalFilename",
                               reinterpret_cast<void**>(&text), &length));
    EXPECT_EQ(std::wstring(L"Bootwick.EXE"), text);
}
