// The script runner and its watcher, with small batch files of the test's own.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <vector>

#include "installer/scriptrun.h"

namespace {

struct Posted {
    int ticks = 0;
    int done = 0;
    WPARAM code = 0;
    LPARAM run = 0;
};

// Collects what the watcher posts to a message-only window until its final message.
class Receiver {
public:
    Receiver()
    {
        m_hwnd = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    }
    ~Receiver() { DestroyWindow(m_hwnd); }
    HWND Hwnd() const { return m_hwnd; }

    Posted Collect(DWORD timeoutMs)
    {
        Posted posted;
        DWORD start = GetTickCount();
        MSG msg;
        while (!posted.done && GetTickCount() - start < timeoutMs) {
            while (PeekMessageA(&msg, m_hwnd, 0, 0, PM_REMOVE)) {
                if (msg.message == WM_SCRIPT_TICK)
                    ++posted.ticks;
                if (msg.message == WM_SCRIPT_DONE) {
                    ++posted.done;
                    posted.code = msg.wParam;
                    posted.run = msg.lParam;
                }
            }
            Sleep(10);
        }
        Sleep(300);  // nothing may follow the final message
        while (PeekMessageA(&msg, m_hwnd, 0, 0, PM_REMOVE))
            posted.done += msg.message == WM_SCRIPT_DONE, posted.ticks += msg.message == WM_SCRIPT_TICK;
        return posted;
    }

private:
    HWND m_hwnd;
};

std::string WriteScript(const std::string& name, const std::string& body, const std::string& folder = "C:\\scriptrun")
{
    CreateDirectoryA(folder.c_str(), nullptr);
    std::string path = folder + "\\" + name;
    std::ofstream(path, std::ios::binary) << "@echo off\r\n" << body << "\r\n";
    return path;
}

HANDLE NoThread(ScriptWatch*) { return nullptr; }

}  // namespace

TEST(ScriptRunner, QuickScriptGivesOneDoneWithItsCode)
{
    std::string script = WriteScript("quick.bat", "exit 2");
    Receiver receiver;
    ScriptWatch watch;
    watch.window = receiver.Hwnd();
    watch.run = 7;
    KernelHandle process, watcher;
    ASSERT_EQ(0u, StartWatchedScript(script, "D install", watch, process, watcher));
    EXPECT_EQ(process.Get(), watch.process);
    Posted posted = receiver.Collect(20000);
    EXPECT_EQ(1, posted.done);
    EXPECT_EQ(2u, posted.code);
    EXPECT_EQ(7, posted.run);
    WaitForSingleObject(watcher.Get(), 5000);
}

TEST(ScriptRunner, WorkingFolderIsTheScriptsFolder)
{
    std::string script = WriteScript("where.bat", "cd > here.txt\r\nexit 0");
    DeleteFileA("C:\\scriptrun\\here.txt");
    HANDLE process = INVALID_HANDLE_VALUE;
    ASSERT_EQ(0u, RunScript(process, script, "D install"));
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process, 20000));
    CloseHandle(process);
    std::ifstream here("C:\\scriptrun\\here.txt");
    std::string folder;
    std::getline(here, folder);
    EXPECT_EQ("C:\\scriptrun", folder.substr(0, folder.find_last_not_of(" \r") + 1));
}

TEST(ScriptRunner, CommandLineQuotesTheScriptInsideTheOuterPair)
{
    const struct {
        const char* script;
        const char* arguments;
        const char* commandLine;
    } cases[] = {
        {"D:\\MOLVERA.{5B27D1E4-9A60-4c71-B3E8-2D94C06F7A15}\\exec.bat", "D install",
         "cmd.exe /d /e:on /c \"\"D:\\MOLVERA.{5B27D1E4-9A60-4c71-B3E8-2D94C06F7A15}\\exec.bat\" D install\""},
        {"C:\\a b & c\\exec.bat", "C uninstall",
         "cmd.exe /d /e:on /c \"\"C:\\a b & c\\exec.bat\" C uninstall\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.commandLine, ScriptCommandLine(c.script, c.arguments)) << c.script;
}

TEST(ScriptRunner, EnvironmentHoldsOnlyTheSystemsOwnFolders)
{
    std::string block = ScriptEnvironment("C:\\WINDOWS", "C:\\WINDOWS\\system32", "C:\\Users\\Admin\\Temp");
    std::vector<std::string> variables;
    for (size_t at = 0; at < block.size() && block[at] != '\0'; at = block.find('\0', at) + 1)
        variables.push_back(block.c_str() + at);
    EXPECT_EQ((std::vector<std::string>{"ComSpec=C:\\WINDOWS\\system32\\cmd.exe",
                                        "PATH=C:\\WINDOWS\\system32;C:\\WINDOWS", "SystemDrive=C:",
                                        "SystemRoot=C:\\WINDOWS", "TEMP=C:\\Users\\Admin\\Temp",
                                        "TMP=C:\\Users\\Admin\\Temp", "windir=C:\\WINDOWS"}),
              variables);
    EXPECT_EQ(std::string("\0\0", 2), block.substr(block.size() - 2));
}

TEST(ScriptRunner, ArgumentsReachAScriptWhosePathHasBlanksAndAnAmpersand)
{
    // Unquoted, the interpreter would cut the path at the blank or run what follows "&".
    std::string folder = "C:\\scriptrun\\a b & c";
    std::string script = WriteScript("args.bat", "echo %1-%2> got.txt\r\nexit 0", folder);
    DeleteFileA((folder + "\\got.txt").c_str());
    HANDLE process = INVALID_HANDLE_VALUE;
    ASSERT_EQ(0u, RunScript(process, script, "D install"));
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process, 20000));
    CloseHandle(process);
    std::ifstream got(folder + "\\got.txt");
    std::string line;
    std::getline(got, line);
    EXPECT_EQ("D-install", line.substr(0, line.find_last_not_of(" \r") + 1));
}

TEST(ScriptRunner, SlowScriptTicksWhileItRuns)
{
    // About a second: ping waits one second between its two echoes.
    std::string script = WriteScript("slow.bat", "ping -n 2 127.0.0.1 > nul\r\nexit 5");
    Receiver receiver;
    ScriptWatch watch;
    watch.window = receiver.Hwnd();
    KernelHandle process, watcher;
    ASSERT_EQ(0u, StartWatchedScript(script, "", watch, process, watcher));
    Posted posted = receiver.Collect(30000);
    EXPECT_GE(posted.ticks, 3);
    EXPECT_EQ(1, posted.done);
    EXPECT_EQ(5u, posted.code);
    WaitForSingleObject(watcher.Get(), 5000);
}

TEST(ScriptRunner, FailedStartReturnsThePlatformsError)
{
    HANDLE process = INVALID_HANDLE_VALUE;
    EXPECT_NE(0u, RunScript(process, "C:\\scriptrun\\missing\\nothing.bat", "D install"));
    EXPECT_EQ(INVALID_HANDLE_VALUE, process);
}

TEST(ScriptRunner, FailedWaitEndsTheWatchWithOneDone)
{
    Receiver receiver;
    ScriptWatch watch;
    watch.window = receiver.Hwnd();
    watch.process = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(0x7ff0));  // no such handle
    HANDLE thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, WatchScript, &watch, 0, nullptr));
    ASSERT_NE(nullptr, thread);
    Posted posted = receiver.Collect(5000);
    EXPECT_EQ(0, posted.ticks);
    EXPECT_EQ(1, posted.done);
    EXPECT_EQ(kWatchFailed, posted.code);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 5000));
    CloseHandle(thread);
}

TEST(ScriptRunner, NoWatcherMeansTheScriptNeverStarts)
{
    std::string script = WriteScript("never.bat", "echo ran > ran.txt\r\nexit 0");
    DeleteFileA("C:\\scriptrun\\ran.txt");
    ScriptWatch watch;
    KernelHandle process, watcher;
    EXPECT_NE(0u, StartWatchedScript(script, "", watch, process, watcher, NoThread));
    EXPECT_FALSE(watcher);
    EXPECT_FALSE(process);
    EXPECT_EQ(nullptr, watch.process);
    Sleep(1500);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA("C:\\scriptrun\\ran.txt"));
}
