// The main dialog: partition and image lists, the Install/Uninstall button,
// the status line and the state label. It owns all state of the installer.
#pragma once
#include <string>
#include <vector>

#include "winapp.h"
#include "../installer/scriptrun.h"
#include "resource.h"

class MainDialog : public DialogImpl<MainDialog> {
public:
    MainDialog();

    static const Entry messageMap[];

protected:
    void DoDataExchange() override;
    BOOL OnInitDialog() override;

private:
    LRESULT OnSysCommand(WPARAM wp, LPARAM lp);
    LRESULT OnPaint(WPARAM wp, LPARAM lp);
    LRESULT OnQueryDragIcon(WPARAM wp, LPARAM lp);
    LRESULT OnRefresh(WPARAM wp, LPARAM lp);

    void UpdateControls();
    void RedrawControl(int id);
    void SetControlText(int id, const std::string& text);
    void EnableControl(int id, bool enable);

    // Drive and image discovery (installer/discovery.cpp).
    void ScanImages();
    void FillImageList();
    void FitDroppedWidth();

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
};
