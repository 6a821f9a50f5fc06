#include <gtest/gtest.h>

#include <string>

#include "app/BootwickApp.h"
#include "common/handle.h"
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

// The test build's firmware variables: files of the folder `vars=` names,
// a missing one not found; without `vars=`, none. Wine itself has none.
TEST(Firmware, VariablesAsTheTestBuildReportsThem)
{
    SecureBootStore wine = QuerySecureBootStore();
    EXPECT_FALSE(wine.dbRead);
    EXPECT_FALSE(wine.levelRead);

    char temp[MAX_PATH];
    ASSERT_NE(0u, GetTempPathA(MAX_PATH, temp));
    const std::string folder = std::string(temp) + "bootwick-vars";
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string db = folder + "\\db";
    const char bytes[] = "not\0a list";
    FileHandle file(CreateFileA(db.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD written = 0;
    ASSERT_TRUE(file && WriteFile(file.Get(), bytes, sizeof bytes - 1, &written, nullptr));
    file.Reset();

    ASSERT_TRUE(SetEnvironmentVariableA("BOOTWICK_REPORTED_FIRMWARE", ("uefi;vars=" + folder).c_str()));
    const SecureBootStore reported = QuerySecureBootStore();
    std::string value;
    DWORD error = 0;
    const bool dbx = ReadFirmwareVariable("dbx", "{d719b2cb-3d3a-4596-a3bc-dad00e67656f}", value, error);
    ASSERT_TRUE(SetEnvironmentVariableA("BOOTWICK_REPORTED_FIRMWARE", "uefi;secureboot=on"));
    const SecureBootStore without = QuerySecureBootStore();
    SetEnvironmentVariableA("BOOTWICK_REPORTED_FIRMWARE", nullptr);
    DeleteFileA(db.c_str());
    RemoveDirectoryA(folder.c_str());

    EXPECT_TRUE(reported.dbRead);
    EXPECT_EQ(std::string(bytes, sizeof bytes - 1), reported.db);
    EXPECT_TRUE(reported.dbxRead);  // not found: nothing revoked
    EXPECT_TRUE(reported.dbx.empty());
    EXPECT_FALSE(reported.levelRead);
    EXPECT_FALSE(dbx);
    EXPECT_EQ(static_cast<DWORD>(ERROR_ENVVAR_NOT_FOUND), error);
    EXPECT_FALSE(without.dbRead);
    EXPECT_TRUE(without.dbxRead);
    EXPECT_FALSE(without.levelRead);
}
