// The single-instance lock between two processes: this test program starts
// itself as the other copy, running one of the DISABLED_ child tests below.
#include "vxtest.h"
#include "dacl.h"
#include "base/os/win32/osinstance.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <string>

namespace {

std::wstring EnvText(const wchar_t* name) {
    wchar_t value[256];
    DWORD n = GetEnvironmentVariableW(name, value, 256);
    return n && n < 256 ? value : L"";
}

std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }
std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// The other copy: takes the lock (with a window when asked), tells the parent
// and waits to be told to quit, or dies holding the lock.
TEST(SingleInstanceChild, DISABLED_Run) {
    std::string name = Narrow(EnvText(L"VX_INSTANCE_NAME"));
    std::wstring mode = EnvText(L"VX_INSTANCE_MODE");
    ASSERT_FALSE(name.empty());
    HWND window = nullptr;
    if (mode == L"window") {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"ZyphoraInstanceTest";
        RegisterClassW(&wc);
        window = CreateWindowW(L"ZyphoraInstanceTest", std::wstring(name.begin(), name.end()).c_str(),
                               WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr, wc.hInstance, nullptr);
        ASSERT_NE(window, nullptr);
    }
    bool timedOut = true;
    ASSERT_EQ(SingleInstanceLock(name.c_str(), &timedOut), 0u);
    ASSERT_FALSE(timedOut);

    HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, (EnvText(L"VX_INSTANCE_READY")).c_str());
    ASSERT_NE(ready, nullptr);
    SetEvent(ready);
    if (mode == L"die") {
        Sleep(1000);   // the parent is waiting on the mutex by now
        ExitProcess(7);
    }  // never releases the mutex: it is abandoned

    HANDLE quit = OpenEventW(SYNCHRONIZE, FALSE, (EnvText(L"VX_INSTANCE_QUIT")).c_str());
    ASSERT_NE(quit, nullptr);
    for (;;) {
        DWORD r = MsgWaitForMultipleObjects(1, &quit, FALSE, 30000, QS_ALLINPUT);
        if (r != WAIT_OBJECT_0 + 1)
            break;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
    }
    ExitProcess(0);
}

class SingleInstance : public ::testing::Test {
protected:
    void SetUp() override {
        // A lock taken by this process stays taken: every run takes a new name.
        static unsigned s_run = 0;
        m_tag = L"vxinst-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++s_run) + L"-" +
                std::wstring(Wide(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        m_ready = CreateEventW(nullptr, TRUE, FALSE, (m_tag + L"-ready").c_str());
        m_quit = CreateEventW(nullptr, TRUE, FALSE, (m_tag + L"-quit").c_str());
    }
    void TearDown() override {
        SetEvent(m_quit);
        if (m_child.hProcess) {
            if (WaitForSingleObject(m_child.hProcess, 10000) != WAIT_OBJECT_0)
                TerminateProcess(m_child.hProcess, 1);
            CloseHandle(m_child.hProcess);
            CloseHandle(m_child.hThread);
        }
        CloseHandle(m_ready);
        CloseHandle(m_quit);
    }

    // Starts the other copy and waits until it holds the lock.
    void StartChild(const wchar_t* mode) {
        SetEnvironmentVariableW(L"VX_INSTANCE_NAME", m_tag.c_str());
        SetEnvironmentVariableW(L"VX_INSTANCE_MODE", mode);
        SetEnvironmentVariableW(L"VX_INSTANCE_READY", (m_tag + L"-ready").c_str());
        SetEnvironmentVariableW(L"VX_INSTANCE_QUIT", (m_tag + L"-quit").c_str());
        wchar_t exe[MAX_PATH];
        GetModuleFileNameW(nullptr, exe, MAX_PATH);
        std::wstring cmd = L"\"" + std::wstring(exe) +
                           L"\" --gtest_filter=SingleInstanceChild.DISABLED_Run --gtest_also_run_disabled_tests";
        STARTUPINFOW si = {};
        si.cb = sizeof(si);
        ASSERT_TRUE(CreateProcessW(exe, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &m_child));
        HANDLE both[2] = {m_ready, m_child.hProcess};
        ASSERT_EQ(WaitForMultipleObjects(2, both, FALSE, 30000), WAIT_OBJECT_0) << "the child did not take the lock";
    }

    std::wstring        m_tag;
    HANDLE              m_ready = nullptr;
    HANDLE              m_quit = nullptr;
    PROCESS_INFORMATION m_child = {};
};

TEST_F(SingleInstance, SecondCopyBringsTheFirstToTheFront) {
    StartChild(L"window");
    std::string name = Narrow(m_tag);
    bool timedOut = true;
    EXPECT_EQ(SingleInstanceLock(name.c_str(), &timedOut), 1u);
    EXPECT_FALSE(timedOut);
    HWND window = FindWindowW(L"ZyphoraInstanceTest", m_tag.c_str());
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(GetForegroundWindow(), window);

    // Once the first copy has gone, a new one gets the lock.
    SetEvent(m_quit);
    ASSERT_EQ(WaitForSingleObject(m_child.hProcess, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(SingleInstanceLock(name.c_str(), &timedOut), 0u);
    EXPECT_FALSE(timedOut);
}

// A first copy that shows no window and does not end: the second waits its
// time, then reports it.
TEST_F(SingleInstance, ACopyThatDoesNotAnswerTimesOut) {
    StartChild(L"silent");
    SingleInstanceSetWaitMs(600);
    bool     timedOut = false;
    uint32_t start    = GetTickCount();
    EXPECT_EQ(SingleInstanceLock(Narrow(m_tag).c_str(), &timedOut), 1u);
    uint32_t waited = GetTickCount() - start;
    SingleInstanceSetWaitMs(0);
    EXPECT_TRUE(timedOut);
    EXPECT_GE(waited, 590u);
}

TEST_F(SingleInstance, LockOfACopyThatDiedIsTaken) {
    StartChild(L"die");
    // The child may still be dying while we wait: an abandoned mutex is ours.
    bool timedOut = true;
    EXPECT_EQ(SingleInstanceLock(Narrow(m_tag).c_str(), &timedOut), 0u);
    EXPECT_FALSE(timedOut);
}

std::wstring MutexDacl(HANDLE mutex) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (GetSecurityInfo(mutex, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr, &sd))
        return L"?";
    return DaclText(sd, dacl, L"null ");
}

TEST_F(SingleInstance, MutexKeepsDefaultSecurity) {
    std::string name = Narrow(m_tag);
    bool timedOut;
    ASSERT_EQ(SingleInstanceLock(name.c_str(), &timedOut), 0u);
    HANDLE mutex = OpenMutexA(READ_CONTROL, FALSE, ("ZY-Mutex-Window-" + name).c_str());
    ASSERT_NE(mutex, nullptr);
    // The same access list as any object made with default security.
    HANDLE reference = CreateMutexA(nullptr, FALSE, ("ZY-Reference-" + name).c_str());
    EXPECT_EQ(MutexDacl(mutex), MutexDacl(reference));
    CloseHandle(reference);
    CloseHandle(mutex);
}

}  // namespace
