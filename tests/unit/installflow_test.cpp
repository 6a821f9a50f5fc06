#include <gtest/gtest.h>

#include "app/resource.h"
#include "app/winapp.h"
#include "installer/detect.h"
#include "installer/installflow.h"

TEST(InstallFlow, ResultTextByExitCode)
{
    const std::string failed = LoadText(IDS_FAILED);
    const struct {
        DWORD code;
        std::string text;
    } cases[] = {
        {0, "\xB2\xD9\xD7\xF7\xB3\xC9\xB9\xA6"},  // 操作成功
        {1, failed + ": " + LoadText(IDS_FILES_MISSING)},
        {2, failed + ": " + LoadText(IDS_UNSUPPORTED_OS)},
        {3, failed + ": " + LoadText(IDS_BAD_ARGUMENTS)},
        {4, failed + ": " + LoadText(IDS_UEFI_BOOT)},
        {5, failed + ": " + LoadText(IDS_ALREADY_INSTALLED)},
        {6, failed + ": " + LoadText(IDS_NOT_SAVED)},
        {7, failed + ": " + LoadText(IDS_NOT_CHANGED)},
        {8, failed + ": " + LoadText(IDS_NOT_UNDONE)},
        {9, "\xB2\xD9\xD7\xF7\xCA\xA7\xB0\xDC"},  // 操作失败
        {0xFFFFFFFF, failed},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, ResultText(c.code)) << "exit code " << c.code;
    EXPECT_EQ("\xB2\xD9\xD7\xF7\xCA\xA7\xB0\xDC: \xB2\xBB\xD6\xA7\xB3\xD6\xB5\xC4\xB2\xD9\xD7\xF7\xCF\xB5\xCD\xB3",
              ResultText(2));  // 操作失败: 不支持的操作系统
}

TEST(InstallFlow, ProgressDotsCycle)
{
    EXPECT_STREQ(".", ProgressDots(1));
    EXPECT_STREQ("..", ProgressDots(2));
    EXPECT_STREQ("...", ProgressDots(0));  // the third tick brings the counter back to 0
}

TEST(Detection, LimitPathKeepsDoubleByteCharactersWhole)
{
    ASSERT_EQ(936u, GetACP());
    std::string shortPath = "D:\\MOLVERA\\boot";
    EXPECT_EQ(shortPath, LimitPath(shortPath));
    // 258 ASCII bytes, then one GBK character: it would end at byte 260, past the limit of 259.
    std::string path(258, 'a');
    path += "\xB0\xB2";  // 安
    EXPECT_EQ(std::string(258, 'a'), LimitPath(path));
    std::string fits(257, 'a');
    fits += "\xB0\xB2";
    EXPECT_EQ(fits, LimitPath(fits + "zz"));
}
