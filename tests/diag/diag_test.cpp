// The network diagnostic: the command runner, the report, the six tests
// against local peers, cancelling, and Vx.exe -diag itself.
#include "vxtest.h"
#include "base/rtl/mem.h"
#include "base/rtl/program.h"
#include "net/diaglib/diag.h"
#include "net/diaglib/diagexec.h"
#include "net/diaglib/diagreport.h"

#include <winsock2.h>
#include <windows.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// The text is taken by its length, not up to a terminator. The buffer handed out by
// DiagReportCopyText belongs to the caller and is freed once it has been copied.
std::string ReportText(DiagReport* report) {
    unsigned chars;
    char* text = DiagReportCopyText(report, &chars);
    std::string result(text, chars);
    MemFree(text);
    return result;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Every line of the file ends in CR LF.
bool AllLinesEndInCrLf(const std::string& text) {
    // Looks for a line feed without a carriage return before it; at index 0 there is nothing
    // before it, so that fails as well. Empty text and text whose last line is not ended, such as
    // "a\r\nb", fail in the final check.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            return false;
    }
    return !text.empty() && text.back() == '\n';
}

// A peer on 127.0.0.1 that answers one HTTP request with `answer`, then
// closes (or, with keepOpen, waits for the client to close).
class HttpPeer {
public:
    // The address is zeroed, so the port is 0 and the system picks a free one. The socket listens
    // before the thread starts, so a client may connect as soon as the constructor has returned.
    HttpPeer(std::string answer, bool keepOpen) : m_answer(std::move(answer)), m_keepOpen(keepOpen) {
        m_listen = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in addr = {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listen, (sockaddr*)&addr, sizeof(addr));
        int size = sizeof(addr);
        // Reads back the port the system chose, which Host() then puts in its text.
        getsockname(m_listen, (sockaddr*)&addr, &size);
        m_port = ntohs(addr.sin_port);
        listen(m_listen, 1);
        m_thread = std::thread([this] { Serve(); });
    }
    // Closing the listening socket makes a waiting accept fail, so the thread ends even if no
    // client came. The join must come before the members go, because Serve uses them.
    ~HttpPeer() {
        closesocket(m_listen);
        m_thread.join();
    }
    std::string Host() const { return "127.0.0.1:" + std::to_string(m_port); }
    // The peer thread fills this text without a lock, so it is meant to be read after the run,
    // when the client is finished.
    std::string Request() const { return m_request; }

private:
    void Serve() {
        SOCKET peer = accept(m_listen, nullptr, nullptr);
        if (peer == INVALID_SOCKET)
            return;
        char buffer[1024];
        // A request may arrive in several parts, so they are collected until the blank line that
        // ends the headers. A close or an error ends the wait early.
        while (m_request.find("\r\n\r\n") == std::string::npos) {
            int got = recv(peer, buffer, sizeof(buffer), 0);
            if (got <= 0)
                break;
            m_request.append(buffer, got);
        }
        // send may take only part of the data, so the rest is offered again from where it stopped.
        for (size_t sent = 0; sent < m_answer.size();) {
            int n = send(peer, m_answer.data() + sent, (int)(m_answer.size() - sent), 0);
            if (n <= 0)
                break;
            sent += n;
        }
        // Keeps the connection open without sending more, so the client cannot rely on a close to
        // end the answer. recv stops returning data when the client closes its side.
        if (m_keepOpen) {
            while (recv(peer, buffer, sizeof(buffer), 0) > 0) {
            }
        }
        // The answers carry no length header, so without keepOpen this close is what tells the
        // client that the answer is complete.
        closesocket(peer);
    }

    std::string m_answer;
    bool        m_keepOpen;
    SOCKET      m_listen;
    unsigned    m_port = 0;
    std::string m_request;
    std::thread m_thread;
};

// In the order of the test numbers: index 2 is the external address and index 3 the server
// connectivity, the two numbers used for cancelling below.
const char* const LABELS[DIAG_TESTS] = {
    "Gathering adapter settings",   "Detecting network connections", "Discovering external address",
    "Checking server connectivity", "Tracing network paths",         "Running DirectX diagnostic",
};

// The heading as it stands in the written file, with CR LF; it would not match the text of a
// report in memory, where lines end in LF.
std::string Section(const char* title) {
    std::string separator(78, '=');
    return "\r\n" + separator + "\r\n= " + title + "\r\n" + separator + "\r\n";
}

// Cancels the run once the given test is done.
struct CancelAfter {
    HANDLE   event;
    unsigned test;
};

// Progress callback for DiagRunTests; user carries a CancelAfter through it. Waiting for done lets
// the chosen test finish and write its section before the event stops the run.
void CancelWhenDone(uintptr_t user, unsigned test, bool done) {
    CancelAfter* cancel = (CancelAfter*)user;
    if (done && test == cancel->test)
        SetEvent(cancel->event);
}

}  // namespace

TEST(DiagReport, LinesAreWrittenWithCrLf) {
    DiagReport* report = DiagReportCreate();
    // The 17 characters include the NUL in the middle and the one that closes the literal. Neither
    // reaches the file, and the CR LF already present is not doubled.
    DiagReportAppend(report, "one\ntwo\r\n\0three\n", 17);
    DiagReportPrintf(report, "%s %u\n", "four", 4u);
    std::wstring path = TestDataDir() + L"crlf.log";
    ASSERT_TRUE(DiagReportWrite(report, path.c_str()));
    EXPECT_EQ(TestReadFile(path), "one\r\ntwo\r\nthree\r\nfour 4\r\n");
    // A folder that does not exist is reported by the return value, and the report can still be
    // destroyed afterwards.
    EXPECT_FALSE(DiagReportWrite(report, (TestDataDir() + L"no\\such\\folder\\x.log").c_str()));
    DiagReportDestroy(report);
}

TEST(DiagExec, SystemToolsRunHiddenWithTheirOutputs) {
    // The rows cover normal output, error output, a non-zero exit code and commands that cannot be
    // started. The exit code line is expected only for the tool that ends with 3, not for those
    // that end with 0.
    const struct {
        const char* command;
        const char* expect;
        bool        exitLine;
    } cases[] = {
        {"cmd /c echo hello", "hello", false},
        {"cmd /c echo trouble 1>&2", "trouble", false},
        {"cmd /c exit 3", "'cmd /c exit 3' exit code 3\n", true},
        // Not a tool of the system folder: nothing is started.
        {"vxnosuchtool /all", "Exec() failed 2\n", false},
        // A tool is a bare name; a path never reaches the system.
        {"..\\system32\\cmd /c echo x", "Exec() failed 161\n", false},
        {"C:cmd /c echo x", "Exec() failed 161\n", false},
    };
    for (const auto& c : cases) {
        DiagReport* report = DiagReportCreate();
        DiagExec(report, c.command, nullptr);
        std::string text = ReportText(report);
        // rfind with position 0 matches only at the start, so the command line must be the first
        // thing in the report, even when the command is refused.
        EXPECT_EQ(text.rfind(std::string("*--> ") + c.command + " <--*\n", 0), 0u) << text;
        EXPECT_TRUE(Has(text, c.expect)) << c.command << ":\n" << text;
        EXPECT_EQ(Has(text, "exit code"), c.exitLine) << c.command << ":\n" << text;
        DiagReportDestroy(report);
    }
}

TEST(DiagExec, ACancelledToolEndsWithoutAnExitCodeLine) {
    // cmd without arguments reads its input, which stays open: it never ends by itself.
    HANDLE cancel = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    DiagReport* report = DiagReportCreate();
    // The event is already set when the tool starts, so the wait ends at once. Without it the call
    // would never return, because cmd keeps waiting for input.
    DiagExec(report, "cmd", cancel);
    std::string text = ReportText(report);
    // Cancelling is neither a result of the tool nor a failure to start it, so the report mentions
    // neither.
    EXPECT_FALSE(Has(text, "exit code")) << text;
    EXPECT_FALSE(Has(text, "failed")) << text;
    DiagReportDestroy(report);
    CloseHandle(cancel);
}

// The host names are shared by the whole process, so the fixture saves them before each test and
// puts them back afterwards; otherwise one test's local peers would leak into the next.
class DiagRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (unsigned i = 0; i < DIAG_HOSTS; ++i)
            m_saved[i] = DiagGetHost(i);
        m_path = TestDataDir() + DiagGetLogName();
        // Removes a log left by an earlier test, so that old text cannot pass for the result of
        // this run.
        DeleteFileW(m_path.c_str());
    }
    void TearDown() override {
        for (unsigned i = 0; i < DIAG_HOSTS; ++i)
            DiagSetHost(i, m_saved[i].c_str());
    }
    // Kept as separate strings, so later DiagSetHost calls cannot change the saved names.
    std::string    m_saved[DIAG_HOSTS];
    std::wstring   m_path;
};

TEST_F(DiagRunTest, SixSectionsAgainstLocalPeers) {
    // The opening and closing tags are spelled in different cases on purpose: the address must be
    // found whatever the case.
    HttpPeer peer("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n<html><BODY>203.0.113.7</Body></html>", false);
    DiagSetHost(DIAG_HOST_EXTERNAL, peer.Host().c_str());
    // Mixes reachable addresses with names under .invalid, a top-level domain reserved so that it
    // never resolves. Both outcomes thus appear in one run.
    DiagSetHost(DIAG_HOST_CONNECT_0, "127.0.0.1");
    DiagSetHost(DIAG_HOST_CONNECT_0 + 1, "nohost.vexholm.invalid");
    DiagSetHost(DIAG_HOST_CONNECT_0 + 2, "127.0.0.1");
    DiagSetHost(DIAG_HOST_CONNECT_3, "nohost.vexholm.invalid");
    DiagSetHost(DIAG_HOST_ROUTE, "127.0.0.1");
    // Without an event nothing can cancel the run, and without a callback nobody is told of
    // progress; true means it went through to the end.
    EXPECT_TRUE(DiagRunTests(m_path.c_str(), nullptr, nullptr, 0));

    std::string text = TestReadFile(m_path);
    EXPECT_TRUE(AllLinesEndInCrLf(text));
    EXPECT_EQ(text.rfind("Zyphora diagnostic utility [" + std::to_string(ProgramGetBuild()) + "]\r\n\r\nWindows version: ",
                         0),
              0u);
    size_t at = 0;
    for (const char* label : LABELS) {
        // The search starts at the previous heading, so the sections must be present and in this
        // order.
        size_t found = text.find(Section(label), at);
        ASSERT_NE(found, std::string::npos) << label;
        at = found;
        EXPECT_NE(text.find("Completed in ", at), std::string::npos);
    }
    EXPECT_TRUE(Has(text, "*--> ipconfig /all <--*\r\n"));
    EXPECT_TRUE(Has(text, "*--> netstat -n  <--*\r\n"));
    // The whole request is compared, including the port in the Host line and the blank line at the
    // end, so an added header would fail here.
    EXPECT_EQ(peer.Request(), "GET /index.html HTTP/1.1\r\nHost: " + peer.Host() + "\r\n\r\n");
    EXPECT_TRUE(Has(text, "203.0.113.7\r\n\r\n"));
    // Each server: its name and both ports, or one look-up failure line.
    EXPECT_TRUE(Has(text, "127.0.0.1\r\n"));
    EXPECT_TRUE(Has(text, "     127.0.0.1:6112 - connect "));
    EXPECT_TRUE(Has(text, "       127.0.0.1:80 - connect "));
    EXPECT_TRUE(Has(text, "nohost.vexholm.invalid - address lookup failed\r\n"));
    EXPECT_TRUE(Has(text, " 127.0.0.1 <--*\r\n"));  // the route tool on the address
    EXPECT_TRUE(Has(text, "*--> dxdiag /whql:off /t "));
    const std::string end = Section("Result") + "Test complete\r\n<EOF>\r\n";
    // Must stop the test if the text is too short, because the subtraction below would wrap
    // around.
    ASSERT_GE(text.size(), end.size());
    EXPECT_EQ(text.substr(text.size() - end.size()), end);
}

TEST_F(DiagRunTest, TheExternalAddressIsReadOnlyUpToItsCap) {
    // Three times the cap, so the padding exceeds it wherever it stands in the answer.
    const std::string padding(3 * DIAG_HTTP_MAX_BYTES, 'x');
    const struct {
        const char* name;
        std::string answer;
        bool        keepOpen;
        const char* expect;
    } cases[] = {
        // The peer never closes: the client stops reading at the cap.
        {"body first, then endless", "HTTP/1.1 200 OK\r\n\r\n<body>198.51.100.4</body>" + padding, true,
         "198.51.100.4\r\n\r\n"},
        {"body past the cap", "HTTP/1.1 200 OK\r\n\r\n" + padding + "<body>198.51.100.4</body>", false,
         "Invalid http response\r\n"},
        {"no body", "HTTP/1.1 404 Not Found\r\n\r\nnothing here", false, "Invalid http response\r\n"},
        {"unclosed body", "HTTP/1.1 200 OK\r\n\r\n<body>198.51.100.4", false, "Invalid http response\r\n"},
    };
    for (const auto& c : cases) {
        // A new peer for each row, since it serves a single connection. With keepOpen its
        // destructor waits until the client has closed, so a client that left the connection open
        // would hang the test here.
        HttpPeer peer(c.answer, c.keepOpen);
        DiagSetHost(DIAG_HOST_EXTERNAL, peer.Host().c_str());
        HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        // Stops after test 2, so the slower tests that follow do not run for each row. This is
        // also why the run returns false.
        CancelAfter cancel = {event, 2};
        EXPECT_FALSE(DiagRunTests(m_path.c_str(), event, CancelWhenDone, (uintptr_t)&cancel)) << c.name;
        CloseHandle(event);
        std::string text = TestReadFile(m_path);
        size_t section = text.find(Section(LABELS[2]));
        ASSERT_NE(section, std::string::npos) << c.name;
        // The expected text must stand directly before the closing line of the section: "Invalid
        // http response" with CR LF is 23 characters, so it must start 23 before "Completed in".
        // If both are missing, the two values still differ and the check fails.
        EXPECT_EQ(text.find(c.expect, section), text.find("Completed in", section) - strlen(c.expect)) << c.name;
    }
    // Nothing listens: the connect fails.
    DiagSetHost(DIAG_HOST_EXTERNAL, "127.0.0.1:1");
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    CancelAfter cancel = {event, 2};
    DiagRunTests(m_path.c_str(), event, CancelWhenDone, (uintptr_t)&cancel);
    CloseHandle(event);
    EXPECT_TRUE(Has(TestReadFile(m_path), "Connect failed\r\n"));
}

TEST_F(DiagRunTest, ACancelAfterTheConnectTestEndsTheReport) {
    // None of the names resolves, so neither the external test nor the connect test depends on a
    // real server.
    DiagSetHost(DIAG_HOST_EXTERNAL, "nohost.vexholm.invalid");
    for (unsigned i = DIAG_HOST_CONNECT_0; i <= DIAG_HOST_CONNECT_3; ++i)
        DiagSetHost(i, "nohost.vexholm.invalid");
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    CancelAfter cancel = {event, 3};
    EXPECT_FALSE(DiagRunTests(m_path.c_str(), event, CancelWhenDone, (uintptr_t)&cancel));
    CloseHandle(event);
    std::string text = TestReadFile(m_path);
    EXPECT_TRUE(AllLinesEndInCrLf(text));
    // Sections 0 to 3 must be there and 4 and 5 must not: the test that triggers the cancel is
    // still written in full, but no later one starts.
    for (unsigned i = 0; i < DIAG_TESTS; ++i)
        EXPECT_EQ(Has(text, Section(LABELS[i])), i <= 3) << LABELS[i];
    // Every failed look-up is one line, and the test goes on with the next.
    EXPECT_TRUE(Has(text, "nohost.vexholm.invalid - address lookup failed\r\nnohost.vexholm.invalid - address lookup failed\r\n"
                          "nohost.vexholm.invalid - address lookup failed\r\nnohost.vexholm.invalid - address lookup failed\r\n"));
    // A cancelled run still ends with the result section and the end mark, only with another
    // message.
    const std::string end = Section("Result") + "Test canceled\r\n<EOF>\r\n";
    ASSERT_GE(text.size(), end.size());
    EXPECT_EQ(text.substr(text.size() - end.size()), end);
}

TEST_F(DiagRunTest, HostsThatWouldChangeTheRequestAreRefused) {
    // A plain name with a port is accepted and gives a known value for the comparisons below.
    ASSERT_TRUE(DiagSetHost(DIAG_HOST_EXTERNAL, "echo.vexholm.invalid:8080"));
    // The name is copied into the Host line of the request. A CR LF would begin another header
    // there, so line breaks, spaces, tabs and the DEL character are refused.
    for (const char* name : {"echo.vexholm.invalid\r\nX-Extra: 1", "two words", "tab\there", "del\x7f"}) {
        EXPECT_FALSE(DiagSetHost(DIAG_HOST_EXTERNAL, name)) << name;
        // A refused name must leave the earlier one in place, not an empty or half-written one.
        EXPECT_STREQ(DiagGetHost(DIAG_HOST_EXTERNAL), "echo.vexholm.invalid:8080");
    }
}
