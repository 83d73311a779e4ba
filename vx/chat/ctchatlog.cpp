// The chat log's ring of lines and its dumps into "ChatDumps".
#include "vx/chat/ctchatlogint.h"

#include "base/rtl/err.h"
#include "base/os/win32/exe/exeapp.h"
#include "base/rtl/mem.h"
#include "base/rtl/ospath.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/event/event.h"
#include "engine/text/text.h"
#include "engine/text/textdecode.h"
#include "vx/chat/ctchatlinks.h"
#include "vx/comm/commcli.h"
#include "vx/pref/pref.h"

#include <windows.h>

namespace {

constexpr uint32_t CHAT_COMM_NOTICE       = 10;     // notices of the chat modules
constexpr TextId   CHAT_TEXT_LINE_BREAK   = 2;      // the dump's line separator
constexpr TextId   CHAT_TEXT_DUMP_WRITTEN = 37650;  // "... written to <path>"
constexpr TextId   CHAT_TEXT_DUMP_FULL    = 37651;  // no free number in <folder>
constexpr unsigned CHAT_DUMP_START_CHARS  = 1000;

// The flag preference that hides each comm type in the log.
constexpr unsigned s_hidePref[COMM_TYPES] = {
    4, 9, CHAT_LOG_NO_HIDE_PREF, 8, CHAT_LOG_NO_HIDE_PREF, CHAT_LOG_NO_HIDE_PREF, 6, CHAT_LOG_NO_HIDE_PREF,
    CHAT_LOG_NO_HIDE_PREF, 7, CHAT_LOG_NO_HIDE_PREF, 9, 10, CHAT_LOG_NO_HIDE_PREF, CHAT_LOG_NO_HIDE_PREF,
};

ChatLog* s_log;

enum : unsigned {
    DUMP_PATH_OK      = 0,
    DUMP_PATH_NO_DIR  = 1,
    DUMP_PATH_NO_NAME = 2,
};

// The dump folder inside the data folder, created as needed, and a fresh
// file name in it.  Only fixed names are joined to the data folder, a path
// that does not fit is refused rather than cut, and a folder that is a link
// (which could lead out of the data folder) is not written into.
unsigned DumpPath(wchar_t (&folder)[MAX_PATH], wchar_t (&path)[MAX_PATH]) {
    wchar_t data[MAX_PATH];
    ExeGetDataDir(MAX_PATH, data);
    folder[0] = path[0] = 0;
    if (!data[0] || !PathCombine(folder, data, L"ChatDumps", MAX_PATH))
        return DUMP_PATH_NO_DIR;
    if (PathCreateDirectory(folder, PATH_CREATE_ALL_LEVELS) != PATH_CREATE_OK)
        return DUMP_PATH_NO_DIR;
    DWORD attributes = OsGetFileAttributes(folder);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        LogMsg(LOG_WARNING, "Chat dump: the dump folder is not a plain folder");
        return DUMP_PATH_NO_DIR;
    }

    // Every entry of a dump's name counts as taken, whatever its kind, so a
    // dump never opens a name that is already there.
    unsigned number = PathPickNumber(folder, L"vx???.txt", ChatDumpPickNumber);
    if (!number)
        return DUMP_PATH_NO_NAME;
    wchar_t name[16];
    StrPrintf(name, sizeof(name) / sizeof(name[0]), L"vx%03u.txt", number);
    if (!PathCombine(path, folder, name, MAX_PATH))
        return DUMP_PATH_NO_DIR;
    return DUMP_PATH_OK;
}

void DumpDecoded(void*, const wchar_t* text) {
    wchar_t folder[MAX_PATH], path[MAX_PATH];
    switch (DumpPath(folder, path)) {
        case DUMP_PATH_NO_DIR: return;
        case DUMP_PATH_NO_NAME:
            LinksGet<ChatLinks>().commPrintCoded(CHAT_COMM_NOTICE,
                                          TextEncodeParams(CHAT_TEXT_DUMP_FULL, TEXT_PARAM_STR1, folder, 0));
            return;
    }

    // Line feeds become CR LF; the terminator is written too.
    TArray<wchar_t> out(CHAT_DUMP_START_CHARS);
    out.SetAlloc(CHAT_DUMP_START_CHARS, 0);
    for (const wchar_t* ch = text;; ++ch) {
        if (*ch == L'\n')
            out.Add(L'\r');
        out.Add(*ch);
        if (!*ch)
            break;
    }

    // Written whole before the notice says so: the file appears complete or
    // not at all, and a failed write prints nothing.
    HFile file = FileOpenPath(path, FILE_OPEN_WRITE | FILE_OPEN_SAFE_REPLACE, nullptr);
    if (!file)
        return;
    bool written = FileWrite(file, out.Ptr(), out.Count() * (uint32_t)sizeof(wchar_t));
    HandleClose(file);
    if (written)
        LinksGet<ChatLinks>().commPrintCoded(CHAT_COMM_NOTICE,
                                      TextEncodeParams(CHAT_TEXT_DUMP_WRITTEN, TEXT_PARAM_STR1, path, 0));
}

}  // namespace

ChatLog* ChatLogGet() { return s_log; }

void ChatStartup() {
    ChatLogCreate();
    LinksGet<ChatLinks>().editStartup();
}

void ChatShutdown() {
    ChatLogDestroy();
    LinksGet<ChatLinks>().editShutdown();
}

void ChatLogCreate() {
    if (s_log)
        return;
    s_log = new ChatLog();
    s_log->loginEvent = LinksGet<ChatLinks>().loginEvent;
    if (s_log->loginEvent)
        EventRegister(EVENT_APP_MESSAGE, s_log->loginEvent, 0);
}

void ChatLogDestroy() {
    if (!s_log)
        return;
    if (s_log->loginEvent)
        EventUnregister(EVENT_APP_MESSAGE, s_log->loginEvent);
    delete s_log;
    s_log = nullptr;
}

void ChatLogAdd(const wchar_t* text, uint32_t commType) {
    if (!s_log || !ChatLogIsTypeKept(commType))
        return;
    // Channels come from the servers: a stored line's type must index the
    // hiding table when the log is shown or dumped.
    if (commType >= COMM_TYPES) {
        LogMsg(LOG_WARNING, "Chat log: line of comm type %u ignored", commType);
        return;
    }
    if (NEVER(!text))
        return;
    unsigned chars = StrLen(text) + 1;
    ChatLogLine* line = (ChatLogLine*)MEM_ALLOC(offsetof(ChatLogLine, text) + chars * sizeof(wchar_t), 0);
    line->commType = commType;
    line->spare    = 0;
    line->time     = TimeGetFileTime();
    MemCopy(line->text, text, chars * sizeof(wchar_t));
    ChatLogLine*& slot = s_log->lines[s_log->nextIndex];
    MemFree(slot);
    slot = line;
    s_log->nextIndex = (s_log->nextIndex + 1) % CHAT_LOG_LINES;
}

const wchar_t* ChatLogGetLine(uint32_t* index, uint32_t* type, uint64_t* time) {
    if (NEVER(!index) || NEVER(!type))
        return nullptr;
    *type = CHAT_LOG_TYPE_END;
    if (time)
        *time = 0;
    if (!s_log)
        return nullptr;
    while (*index < CHAT_LOG_LINES) {
        const ChatLogLine* line = s_log->lines[(*index + s_log->nextIndex) % CHAT_LOG_LINES];
        ++*index;
        if (line) {
            *type = line->commType;
            if (time)
                *time = line->time;
            return line->text;
        }
    }
    return nullptr;
}

bool ChatLogIsTypeKept(uint32_t commType) { return commType != CHAT_LOG_TYPE_UNKEPT; }

unsigned ChatLogGetTypeHidePref(uint32_t commType) {
    ASSERT(commType < COMM_TYPES);
    return commType < COMM_TYPES ? s_hidePref[commType] : CHAT_LOG_NO_HIDE_PREF;
}

bool ChatLogIsTypeHidden(uint32_t commType) {
    unsigned pref = ChatLogGetTypeHidePref(commType);
    return pref != CHAT_LOG_NO_HIDE_PREF && PrefGetFlag(pref);
}

void ChatLogDump() {
    if (!s_log)
        return;
    TArray<wchar_t> coded;
    for (unsigned i = 0; i < CHAT_LOG_LINES; ++i) {
        const ChatLogLine* line = s_log->lines[(s_log->nextIndex + i) % CHAT_LOG_LINES];
        if (!line || ChatLogIsTypeHidden(line->commType))
            continue;
        TextAppendCodedToBuffer(&coded, line->text);
        TextAppendToBuffer(&coded, CHAT_TEXT_LINE_BREAK);
        TextAppendToBuffer(&coded, CHAT_TEXT_LINE_BREAK);
    }
    if (coded.IsEmpty())
        return;
    TextDecode(coded.Ptr(), DumpDecoded, nullptr);
}
