// The chat log under a stream of chat: 10,000 lines from named senders
// added into a log whose ring of 512 items is already full, each line
// decoded from the string file, rewritten, laid out and drawn in the frame
// that follows it, per line; against plain text items added to a frame
// list of the same 512 items (the oldest removed for each new one) with the
// same bodies and a frame after each (the ratio).  The string file is the
// benchmark's own, in a fresh archive; the device's commands are dropped.
#include "benchtime.h"
#include "benchui.h"

#include "base/rtl/file.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "tests/text/stringwriter.h"
#include "vx/chat/ctchatlog.h"
#include "vx/chat/ctfilter.h"
#include "vx/ui/game/gmchatlog.h"
#include "vx/uimsg/uimsg.h"

#include "bench/benchchat.h"

#include <stdio.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr uint32_t STRINGS_FILE = 0x3A200;
constexpr uint32_t STRINGS_PER_FILE = 2048;
constexpr unsigned BODY = 138, BODIES = 256, LINES = 10000, QUICK_LINES = 20;
constexpr uint32_t CHANNEL = 2;  // a channel no preference hides

void NoDownload(uint32_t) {}

// Texts 0 to 2047: what the log's lines are made of (the literal 8, the
// sender's line 1643 and the unknown player 3; the template disclaimers are
// past the file and stay pending, as a log waiting on a download would),
// the rest empty (text 1 is the line's empty time stamp).
bool StoreStrings(HArchive archive) {
    std::vector<std::string> records(STRINGS_PER_FILE, StringRecordPlain(L""));
    records[3] = StringRecordPlain(L"someone");
    records[8] = StringRecordPlain(L"%str1%");
    records[1643] = StringRecordPlain(L"<a=1>%str1%</a>: <quote>%str2%");
    const std::string bytes = StringFileOf(records);
    HFile file = FileOpenStream(archive, STRINGS_FILE, 0, FILE_OPEN_WRITE, nullptr);
    if (!file)
        return false;
    const bool ok = FileWrite(file, bytes.data(), (uint32_t)bytes.size());
    HandleClose(file);
    return ok;
}

// Seconds a line over `lines` calls of add(i), each followed by a frame.
template <class Add> double PerLine(unsigned lines, Add add) {
    const auto start = std::chrono::steady_clock::now();
    for (unsigned i = 0; i < lines; ++i) {
        add(i);
        BenchFramePass();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / lines;
}

// The ring filled before the timing, one frame for all of it.
template <class Add> void Fill(Add add) {
    for (unsigned i = 0; i < GMCHAT_LOG_SIZE; ++i)
        add(i);
    BenchFramePass();
}

}  // namespace

int main() {
    BenchUiSession session(L"gmchatlogring", BENCH_UI_PREFS);
    if (!session.ready || !StoreStrings(session.archive.archive)) {
        printf("gmchatlogring: no string file\n");
        return 1;
    }
    TextSetDownloadFunc(NoDownload, STRINGS_PER_FILE);
    TextSetLanguageFiles(0, 1, &STRINGS_FILE);
    ChatLogCreate();

    unsigned count = 0;
    const FilterRec* table = ChatFilterGetTable(&count);
    std::vector<std::wstring> listed;
    BenchChatFilterWords(table, 0, CHAT_FILTER_ROOT_CHILDREN, L"", &listed);
    std::mt19937 rng(173);
    const std::vector<std::wstring> bodies = BenchChatLines(BODY, BODIES, listed, rng);
    std::vector<std::wstring> coded;
    for (const std::wstring& body : bodies)
        coded.push_back(TextEncodeParams(8, TEXT_PARAM_STR1, body.c_str(), 0));
    const unsigned lines = BenchQuick() ? QUICK_LINES : LINES;

    const FrameId parent = FrameCreate(0, 0, 12, nullptr, 0, nullptr);
    FrameSetRect(parent, Vec2{0, 0}, Vec2{400, 300});
    const FrameId log = FrameCreate(parent, 0, GMCHAT_CHILD_LOG, GmChatLogProc, 0, L"Log");
    FrameSetRect(log, Vec2{0, 0}, Vec2{400, 300});
    auto line = [&](unsigned i) {
        const UiMsgChatLineNamed m = {CHANNEL, coded[i % BODIES].c_str(), L"Ilsa Vantreed", nullptr};
        UiMsgBroadcast<UI_MSG_CHAT_LINE_NAMED>(&m);
    };
    Fill(line);
    const double logged = PerLine(lines, line);
    // What the last line shows, so a broken set-up (a text never decoded)
    // is seen in the figures' output rather than timed as fast.
    const FrameId logList = CtlViewGetPage(FrameGetChild(log, GMCHAT_LOG_CHILD_VIEW));
    int32_t lastCode = 0;
    const FrameId lastItem = CtlFrameListGetRelatedItem(logList, CTL_FRAMELIST_RELATION_LAST, 0, &lastCode);
    TArray<wchar_t> shown;
    if (lastItem)
        CtlTextMlGetDecodedText(FrameGetChild(lastItem, 0), &shown);
    const std::wstring last = shown.Count() ? std::wstring(shown.Ptr()).substr(0, 40) : L"(nothing)";
    FrameDestroy(parent);
    BenchFramePass();

    const FrameId list = FrameCreate(0, 0, 13, CtlFrameListProc, 0, nullptr);
    FrameSetRect(list, Vec2{0, 0}, Vec2{400, 300});
    int32_t next = 0;
    auto plain = [&](unsigned i) {
        if (next >= (int32_t)GMCHAT_LOG_SIZE)
            CtlFrameListRemoveItem(list, next - (int32_t)GMCHAT_LOG_SIZE);
        const FrameId item = CtlFrameListAddItem(list, 0, next++, CtlTextProc, 0);
        if (item)
            CtlTextSetCodedText(item, coded[i % BODIES].c_str());
    };
    Fill(plain);
    const double listed_ = PerLine(lines, plain);
    FrameDestroy(list);
    BenchFramePass();

    printf("chat log, %u lines of %u units into a full ring of %u, each with its frame: %8.3f us a line; "
           "plain text items in a frame list of %u: %8.3f us; ratio %.2f\n",
           lines, BODY, GMCHAT_LOG_SIZE, logged * 1e6, GMCHAT_LOG_SIZE, listed_ * 1e6,
           listed_ > 0 ? logged / listed_ : 0);
    printf("  the last line shows: %ls\n", last.c_str());
    ChatLogDestroy();
    return 0;
}
