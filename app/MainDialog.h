// The main dialog: partition and image lists, the Install/Uninstall button,
// the status line and the state label. It owns all state of the installer.
#pragma once
#include <string>
#include <vector>

#include "winapp.h"
#include "../installer/firmware.h"
#include "../installer/scriptrun.h"
#include "resource.h"

class MainDialog : public DialogImpl<MainDialog> {
public:
    // The watcher starter and the firmware query are replaceable so that a
    // failure to create the watcher and a UEFI machine can be tested.
    explicit MainDialog(WatcherStarter startWatcher = StartWatcherHeld, FirmwareQuery firmware = QueryFirmware);

    static const Entry messageMap[];

protected:
    void DoDataExchange() override;
    BOOL OnInitDialog() override;
    // While a script runs the dialog stays open: closing would clean up a
    // backup folder that may still receive the installation marker.
    void OnOK() override;
    void OnCancel() override;

private:
    LRESULT OnSysCommand(WPARAM wp, LPARAM lp);
    LRESULT OnPaint(WPARAM wp, LPARAM lp);
    LRESULT OnQueryDragIcon(WPARAM wp, LPARAM lp);
    LRESULT OnDestroy(WPARAM wp, LPARAM lp);
    LRESULT OnRefresh(WPARAM wp, LPARAM lp);
    bool ScriptRunning() const { return m_hWatcher != INVALID_HANDLE_VALUE; }

    void UpdateControls();
    void RedrawControl(int id);
    void SetControlText(int id, const std::string& text);
    void EnableControl(int id, bool enable);

    // Drive and image discovery (installer/discovery.cpp).
    void ScanImages();
    void FillImageList();
    void FitDroppedWidth();

    // Installation detection (installer/detect.cpp).
    int FindInstallation(const char* relativePath);
    void DetectInstallation();

    // Payload staging and clean-up (installer/staging.cpp).
    int CreateBackupFolder(const std::string& folder);
    int ExtractScript(const std::string& folder);
    int ExtractPayload(const std::string& folder);
    int DeleteFolderFiles(const std::string& folder);
    int DeleteScript(const std::string& folder);

    // Boot menu (installer/bootmenu.cpp).
    int CheckKernelFiles();
    void WriteMenuEntry();

    // Install and uninstall flow (installer/installflow.cpp).
    LRESULT OnInstall(WPARAM wp, LPARAM lp);
    LRESULT OnScriptTick(WPARAM wp, LPARAM lp);
    LRESULT OnScriptDone(WPARAM wp, LPARAM lp);
    LRESULT StartFailed();
    void ShowResult(DWORD exitCode);
    std::string BackupFolder() const;

    ComboBox m_imageList;
    ComboBox m_partitionList;
    HICON m_hIcon;
    int m_installed = 0;
    std::string m_scriptName = "exec.bat";
    std::vector<std::string> m_driveRoots;
    std::string m_installedRoot;
    HANDLE m_hWatcher = INVALID_HANDLE_VALUE;
    ScriptWatch m_watch;
    std::vector<std::string> m_payloadNames = {"grldr", "grldr.mbr", "menu.lst"};
    std::vector<unsigned> m_payloadIds = {IDR_GRLDR, IDR_GRLDR_MBR, IDR_MENU_LST};
    std::vector<std::string> m_images;
    std::string m_folderPath;
    int m_ticks = 0;  // progress dots, carried on from run to run
    WatcherStarter m_startWatcher;
    FirmwareQuery m_firmware;
};
