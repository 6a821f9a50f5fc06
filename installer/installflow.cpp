#include "installflow.h"

#include "../app/MainDialog.h"
#include "names.h"

// Written to the status line when a run starts.
static const char kBlank[] = "                   ";

std::string ResultText(DWORD exitCode)
{
    UINT detail = 0;
    switch (exitCode) {
    case 0:
        return LoadText(IDS_SUCCEEDED);
    case 1:
        detail = IDS_FILES_MISSING;
        break;
    case 2:
        detail = IDS_UNSUPPORTED_OS;
        break;
    case 3:
        detail = IDS_BAD_ARGUMENTS;
        break;
    case 4:
        detail = IDS_UEFI_BOOT;
        break;
    case 5:
        detail = IDS_ALREADY_INSTALLED;
        break;
    case 6:
        detail = IDS_NOT_SAVED;
        break;
    case 7:
        detail = IDS_NOT_CHANGED;
        break;
    case 8:
        detail = IDS_NOT_UNDONE;
        break;
    default:
        return LoadText(IDS_FAILED);
    }
    return LoadText(IDS_FAILED) + ": " + LoadText(detail);
}

const char* ProgressDots(int counter)
{
    static const char* const dots[] = {"...", ".", ".."};
    return dots[counter % 3];
}

std::string MainDialog::BackupFolder() const { return m_partitionList.SelectedText() + kBackupFolderName; }

LRESULT MainDialog::OnInstall(WPARAM, LPARAM)
{
    if (m_partitionList.GetCount() <= 0 || m_partitionList.GetCurSel() < 0)
        return 0;
    // The Windows boot manager cannot start a boot sector on a UEFI machine:
    // refuse before anything is staged. Uninstalling stays possible.
    if (!m_installed && m_firmware() == Firmware::Uefi) {
        SetControlText(IDC_STATUS, LoadText(IDS_UEFI_REFUSED));
        return 0;
    }
    m_folderPath = BackupFolder();
    std::string partition = m_partitionList.SelectedText();
    std::string commandLine = m_folderPath + "\\" + m_scriptName + " " + partition.substr(0, 1) + " " +
                              (m_installed ? "uninstall" : "install");

    if (!m_installed) {
        if (!CreateBackupFolder(m_folderPath) || !ExtractScript(m_folderPath) || !ExtractPayload(m_folderPath))
            return StartFailed();
        if (!CheckKernelFiles()) {
            SetControlText(IDC_STATUS, LoadText(IDS_COPY_KERNEL));
            DeleteFolderFiles(m_folderPath);
            return 0;
        }
        WriteMenuEntry();
    } else if (!ExtractScript(m_folderPath)) {
        return StartFailed();
    }

    for (int id : {IDC_PARTITION, IDC_IMAGE, IDC_INSTALL, IDOK})
        EnableControl(id, false);
    SetControlText(IDC_STATUS, kBlank);

    m_watch.window = Hwnd();
    m_watch.interval = 200;
    if (StartWatchedScript(commandLine, m_watch, m_hWatcher, m_startWatcher) != 0)
        return StartFailed();
    return 0;
}

LRESULT MainDialog::StartFailed()
{
    // A backup folder that holds the installation is never deleted.
    if (m_installed)
        DeleteScript(m_folderPath);
    else
        DeleteFolderFiles(m_folderPath);
    SetControlText(IDC_STATUS, LoadText(IDS_START_FAILED));
    UpdateControls();
    return 0;
}

LRESULT MainDialog::OnScriptTick(WPARAM, LPARAM)
{
    m_ticks = (m_ticks + 1) % 3;
    SetControlText(IDC_STATE, ProgressDots(m_ticks));
    return 0;
}

LRESULT MainDialog::OnScriptDone(WPARAM wp, LPARAM)
{
    ShowResult(static_cast<DWORD>(wp));
    CloseHandle(m_hWatcher);
    m_hWatcher = INVALID_HANDLE_VALUE;
    CloseHandle(m_watch.process);
    m_watch.process = nullptr;
    DetectInstallation();
    UpdateControls();
    std::string folder = BackupFolder();
    if (m_installed)
        DeleteScript(folder);
    else
        DeleteFolderFiles(folder);
    return 0;
}

void MainDialog::ShowResult(DWORD exitCode) { SetControlText(IDC_STATUS, ResultText(exitCode)); }
