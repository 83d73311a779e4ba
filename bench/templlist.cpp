// The template list over a store of 2,000 skill templates in 50 folders
// (one in ten a file that does not read), for an agent, so every entry's
// error flag is worked out: the list walks the tree, into each folder and
// back to the root, each step refilling it (entries made, flagged and
// sorted, then a frame), against the store's bare enumeration of the same
// folders (the folders and templates of each, with their names and data,
// read once and cached by the store).  Goal: the list within 3 times.  The
// templates are files in a scratch data folder beside the program; the
// device's commands are dropped.
#include "benchoutdir.h"
#include "benchtime.h"
#include "benchui.h"

#include "base/os/win32/exe/exeapp.h"
#include "vx/account/acctcliapi.h"
#include "vx/char/cli/chclictx.h"
#include "vx/ui/game/templates/templlist.h"

#include <chrono>
#include <string>
#include <vector>

#include <stdio.h>
#include <wchar.h>

namespace {

constexpr unsigned TYPE = ACCOUNT_TEMPLATE_TYPE_SKILL;
constexpr AgentId  AGENT = 12;

void RemoveTree(const std::wstring& dir) {
    WIN32_FIND_DATAW found;
    const HANDLE     find = FindFirstFileW((dir + L"*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..")
                continue;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(dir + name + L"\\");
            else
                DeleteFileW((dir + name).c_str());
        } while (FindNextFileW(find, &found));
        FindClose(find);
    }
    RemoveDirectoryW(dir.c_str());
}

// Folders "\F00" up, each with `each` templates of professions 1 to 3; every
// tenth is replaced by a file the store cannot read.
bool MakeTree(unsigned folders, unsigned each) {
    wchar_t root[MAX_PATH];
    if (!AccountCliTemplateGetFolder(TYPE, root, MAX_PATH))
        return false;
    for (unsigned f = 0; f < folders; ++f)
        for (unsigned t = 0; t < each; ++t) {
            wchar_t name[64];
            swprintf(name, 64, L"\\F%02u\\Build %u", f, t);
            AccountTemplateDataSkill d = {};
            d.profPrimary = 1 + (int32_t)(t % 3);
            d.attribCount = 1;
            d.attrib[0] = 18;
            d.attribValue[0] = (int32_t)(t % 12);
            d.skill[0] = (int32_t)(1 + t);
            uint32_t error = 0;
            if (!AccountCliTemplateSaveSkill(ACCOUNT_TEMPLATE_STORE_LOCAL, name, d, &error))
                return false;
            if (t % 10 == 9) {
                const std::wstring path = std::wstring(root) + name + L".txt";
                const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
                if (file == INVALID_HANDLE_VALUE)
                    return false;
                DWORD written = 0;
                WriteFile(file, "!!", 2, &written, nullptr);
                CloseHandle(file);
            }
        }
    // Found again on disk, as at a start.
    AccountCliTemplateUnload(TYPE);
    AccountCliTemplateLoad(TYPE);
    return AccountCliTemplateIsReady(TYPE);
}

std::vector<uint32_t> Folders() {
    std::vector<uint32_t> folders;
    uint32_t              id = 0;
    while (AccountCliTemplateDirGetNext(TYPE, L"\\", &id))
        folders.push_back(id);
    return folders;
}

// What the list reads of a folder, without the list.
unsigned Enumerate(const wchar_t* filter) {
    unsigned entries = 0;
    size_t   chars = 0;
    uint32_t id = 0;
    while (AccountCliTemplateDirGetNext(TYPE, filter, &id)) {
        chars += wcslen(AccountCliTemplateDirGetName(id));
        ++entries;
    }
    id = 0;
    while (AccountCliTemplateGetNext(TYPE, filter, &id)) {
        AccountTemplateDataSkill d;
        uint32_t                 error = 0;
        chars += wcslen(AccountCliTemplateGetName(id)) + AccountCliTemplateGetSkill(id, &d, &error);
        ++entries;
    }
    return entries + (chars == 0);
}

}  // namespace

int main() {
    BenchUiSession ui(L"templlist", BENCH_UI_PREFS | BENCH_UI_ICONS);
    if (!ui.ready)
        return 1;
    const std::wstring data = BenchOutDir(L"templlist") + L"data\\";
    RemoveTree(data);
    CreateDirectoryW(data.c_str(), nullptr);
    ExeSetDataDir(data.c_str());
    const unsigned folders = BenchQuick() ? 5 : 50, each = 40;
    if (!MakeTree(folders, each)) {
        printf("templlist: the template tree could not be written\n");
        return 1;
    }
    // The agent the entries are checked against: one of the three professions.
    ICharCli::ViewSetProfessions(AGENT, 1, 0);
    const std::vector<uint32_t> tree = Folders();

    const FrameId list = FrameCreate(0, 0, 1, TemplatesListProc, 0, nullptr);
    FrameSetRect(list, {100, 100}, {300, 500});
    FrameSendMsg(list, TEMPLATES_LIST_MSG_SET_AGENT, (const void*)(uintptr_t)AGENT, nullptr);
    FrameSendMsg(list, TEMPLATES_LIST_MSG_SET_TYPE, (const void*)(uintptr_t)TYPE, nullptr);
    BenchFramePass();

    // Into each folder and back up: two fills a folder.
    unsigned   filled = 0;
    const auto walk = [&](unsigned) {
        for (uint32_t folder : tree) {
            const TemplatesListSelection into = {folder, 0}, up = {0, 0};
            FrameSendMsg(list, TEMPLATES_LIST_MSG_SELECT, &into, nullptr);
            FrameSendMsg(list, TEMPLATES_LIST_MSG_OPEN_DIR, nullptr, nullptr);
            BenchFramePass();
            FrameSendMsg(list, TEMPLATES_LIST_MSG_SELECT, &up, nullptr);
            FrameSendMsg(list, TEMPLATES_LIST_MSG_OPEN_DIR, nullptr, nullptr);
            BenchFramePass();
            filled += 2;
        }
    };
    walk(0);  // the first reads every template's file
    filled = 0;
    const double   listSeconds = BenchSecondsPerCall(walk);
    const unsigned fills = filled;

    unsigned   seen = 0;
    const auto bare = [&](unsigned) {
        for (uint32_t folder : tree) {
            const std::wstring filter = std::wstring(AccountCliTemplateDirGetName(folder)) + L"\\";
            seen += Enumerate(filter.c_str());
            seen += Enumerate(L"\\");
        }
    };
    const double storeSeconds = BenchSecondsPerCall(bare);
    (void)seen;

    const double per = 2.0 * (double)tree.size();
    const double listMs = listSeconds / per * 1e3, storeMs = storeSeconds / per * 1e3;
    const double ratio = storeMs > 0 ? listMs / storeMs : 0;
    printf("Template list over %u templates in %zu folders (%u fills): %8.3f ms a fill; the store's enumeration "
           "of the same folders: %8.3f ms; ratio %.1f (goal 3 or less: %s)\n",
           folders * each, tree.size(), fills, listMs, storeMs, ratio, ratio <= 3 ? "met" : "NOT MET");
    // The walk went into the folders: the list's path names the first.
    wchar_t path[TEMPLATES_PATH_CHARS] = {};
    if (!tree.empty()) {
        const TemplatesListSelection into = {tree[0], 0};
        FrameSendMsg(list, TEMPLATES_LIST_MSG_SELECT, &into, nullptr);
        FrameSendMsg(list, TEMPLATES_LIST_MSG_OPEN_DIR, nullptr, nullptr);
        FrameSendMsg(list, TEMPLATES_LIST_MSG_GET_PATH, nullptr, path);
    }
    const bool walked = tree.size() == folders && wcsstr(path, AccountCliTemplateDirGetName(tree[0])) != nullptr;
    if (!walked)
        printf("templlist: the list did not open folder %ls (its path: %ls)\n",
               tree.empty() ? L"-" : AccountCliTemplateDirGetName(tree[0]), path);
    FrameDestroy(list);
    BenchFramePass();
    AccountCliTemplateUnload(TYPE);
    RemoveTree(data);
    return walked ? 0 : 1;
}
