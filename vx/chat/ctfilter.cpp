// The chat filter's three stages and the two word-list sources: the player's
// file, looked at no more than once a second and reread when it changed, and
// the message of the day's list, read once when the login connection has it.
#include "vx/chat/ctfilter.h"
#include "vx/chat/ctfilterint.h"

#include "base/rtl/err.h"
#include "base/os/win32/exe/exeapp.h"
#include "base/rtl/ospath.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "base/rtl/time.h"
#include "net/const/constfilterchat.h"
#include "net/login/gcauthcache.h"
#include "net/login/gcauthmsg.h"

#include <windows.h>

namespace {

struct ChatFilterState {
    ChatFilterLists player;
    bool            playerChecked;
    bool            playerLoaded;
    uint32_t        playerCheckMs;
    uint64_t        playerWriteTime;
    ChatFilterLists server;
    bool            serverLoaded;
};
ChatFilterState s_filter;

void CheckPlayerFile() {
    uint32_t now = TimeGetMs();
    // Also while no file was ever found: a missing file is looked for once a
    // second, not at every line.
    if (s_filter.playerChecked && now - s_filter.playerCheckMs < CHAT_FILTER_CHECK_MS)
        return;
    s_filter.playerChecked = true;
    s_filter.playerCheckMs = now;
    wchar_t data[MAX_PATH], path[MAX_PATH];
    ExeGetDataDir(MAX_PATH, data);
    if (!data[0] || !PathCombine(path, data, L"ChatFilter.ini", MAX_PATH))
        return;
    // The write time from the folder's listing: nothing is opened, and so
    // nothing read, until the file is newer than the lists in force.
    TArray<PathFindEntry> found;
    PathFindFiles(&found, path, PATH_FIND_FILES | PATH_FIND_HIDDEN | PATH_FIND_SYSTEM);
    if (found.Count() != 1)
        return;  // the lists in force stay
    uint64_t writeTime = found[0].writeTime;
    if (s_filter.playerLoaded && writeTime <= s_filter.playerWriteTime)
        return;
    ChatFilterLists lists;
    if (!ChatFilterListsLoad(&lists, path))
        return;  // not readable now: the lists in force stay, the next check tries again
    s_filter.player          = std::move(lists);
    s_filter.playerWriteTime = writeTime;
    s_filter.playerLoaded    = true;
}

}  // namespace

void ChatFilterApply(wchar_t* text, unsigned level) {
    if (NEVER(!text))
        return;
    ChatFilterText(text, (int)level);

    CheckPlayerFile();
    if (s_filter.playerLoaded && ChatFilterListsApply(s_filter.player, text))
        return;
    if (!level)
        return;

    if (!s_filter.serverLoaded) {
        if (!GcAuthIsCacheDone())
            return;  // tried again at the next line
        wchar_t path[3];
        FileIdToPath(GC_AUTH_CACHE_FILE_ID, path);
        if (!ChatFilterListsLoad(&s_filter.server, path))
            LogMsg(LOG_NOTE, "Failed to load message of the day file.");
        s_filter.serverLoaded = true;
    }
    ChatFilterListsApply(s_filter.server, text);
}

void ChatFilterReset() {
    s_filter.player = ChatFilterLists();
    s_filter.server = ChatFilterLists();
    s_filter.playerChecked   = false;
    s_filter.playerLoaded    = false;
    s_filter.playerCheckMs   = 0;
    s_filter.playerWriteTime = 0;
    s_filter.serverLoaded    = false;
}
