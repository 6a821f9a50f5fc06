#include <gtest/gtest.h>

#include "app/BootwickApp.h"
#include "installer/firmware.h"

TEST(Firmware, DecisionFromTheQueryResults)
{
    FirmwareAnswers nothing;
    FirmwareAnswers bios;
    bios.typeAnswered = true, bios.type = 1;
    FirmwareAnswers uefi;
    uefi.typeAnswered = true, uefi.type = 2;
    FirmwareAnswers unknownThenBiosProbe;
    unknownThenBiosProbe.typeAnswered = true, unknownThenBiosProbe.type = 0;
    unknownThenBiosProbe.probed = true, unknownThenBiosProbe.probeError = ERROR_INVALID_FUNCTION;
    FirmwareAnswers unknownThenPrivilegeProbe = unknownThenBiosProbe;
    unknownThenPrivilegeProbe.probeError = ERROR_PRIVILEGE_NOT_HELD;
    FirmwareAnswers queryMissingBios;
    queryMissingBios.probed = true, queryMissingBios.probeError = ERROR_INVALID_FUNCTION;
    FirmwareAnswers queryMissingUefi;
    queryMissingUefi.probed = true, queryMissingUefi.probeError = ERROR_ENVVAR_NOT_FOUND;
    FirmwareAnswers probeSaysNothing;
    probeSaysNothing.probed = true, probeSaysNothing.probeError = ERROR_SUCCESS;
    FirmwareAnswers queryMissingNoAccess;
    queryMissingNoAccess.probed = true, queryMissingNoAccess.probeError = ERROR_NOACCESS;
    FirmwareAnswers probeOddError;
    probeOddError.probed = true, probeOddError.probeError = ERROR_GEN_FAILURE;
    FirmwareAnswers typeOdd;
    typeOdd.typeAnswered = true, typeOdd.type = 3;

    const struct {
        const char* name;
        FirmwareAnswers answers;
        Firmware firmware;
    } cases[] = {
        {"firmware type BIOS", bios, Firmware::Bios},
        {"firmware type UEFI", uefi, Firmware::Uefi},
        {"type unknown, probe finds no UEFI", unknownThenBiosProbe, Firmware::Bios},
        {"type unknown, probe needs a privilege", unknownThenPrivilegeProbe, Firmware::Unknown},
        {"type query missing, probe finds no UEFI", queryMissingBios, Firmware::Bios},
        {"type query missing, probe finds no such variable", queryMissingUefi, Firmware::Uefi},
        {"type query missing, probe finds no such namespace", queryMissingNoAccess, Firmware::Uefi},
        {"probe fails otherwise", probeOddError, Firmware::Unknown},
        {"probe leaves no error", probeSaysNothing, Firmware::Unknown},
        {"type of no known kind, no probe", typeOdd, Firmware::Unknown},
        {"neither function exists", nothing, Firmware::Unknown},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.firmware, DecideFirmware(c.answers)) << c.name;
}

TEST(Firmware, WineBootsLikeABiosMachine) { EXPECT_EQ(Firmware::Bios, QueryFirmware()); }

TEST(Language, ChineseTextsOnlyInGbk)
{
    EXPECT_TRUE(CanShowChinese(936));
    for (UINT codePage : {1252u, 932u, 950u, 1251u, 65001u})
        EXPECT_FALSE(CanShowChinese(codePage)) << codePage;
}
