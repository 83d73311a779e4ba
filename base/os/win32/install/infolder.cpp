// The install folder chooser and the folder check.  The dialog and the shell
// namespace tree use the ANSI window, tree and shell calls; paths go in and
// out as UTF-16.
#include "base/os/win32/install/infolder.h"
#include "base/os/win32/install/ininstall.h"
#include "base/os/win32/install/ininstallpriv.h"
#include "base/os/win32/install/ininstallseam.h"
#include "base/os/win32/install/instring.h"
#include "base/rtl/err.h"
#include "base/rtl/mem.h"
#include "base/rtl/ospath.h"
#include "base/os/win32/osreg.h"
#include "base/rtl/osstr.h"
#include "base/os/win32/oswindow.h"
#include "base/rtl/path.h"
#include "base/rtl/str.h"

#include <commctrl.h>
#include <shlobj.h>

// ---- the default and the check ----

DWORD InFolderTest(unsigned chars, wchar_t* folder, wchar_t* testedPath) {
    // Leaves testedPath empty when the folder is rejected before any directory is made, and filled
    // once creation has been tried, even if creation fails. Callers rely on that to decide whether
    // there is something to remove.
    ASSERT(folder && testedPath);
    testedPath[0] = 0;
    if (chars && !folder[0])
        return ERROR_PATH_NOT_FOUND;
    if (!PathFromString(testedPath, folder, MAX_PATH)) {
        DWORD error = GetLastError();
        testedPath[0] = 0;
        return error ? error : ERROR_PATH_NOT_FOUND;
    }
    unsigned result = PathCreateDirectory(testedPath, PATH_CREATE_ALL_LEVELS | PATH_CREATE_SYSTEM_ERRORS);
    if (result)
        return result;
    wchar_t probe[MAX_PATH];
    if (!PathCombine(probe, testedPath, L"_temp$.dat", MAX_PATH))
        return ERROR_FILENAME_EXCED_RANGE;
    // The probe shows that the folder can be written, not merely that it exists. Delete-on-close
    // makes the CloseHandle below erase it, so the caller finds no leftover file when it removes
    // the folder.
    HANDLE file = CreateFileW(probe, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError();
    CloseHandle(file);
    // folder is rewritten with the full path only on success; after an error it still holds what
    // the caller passed.
    StrCopy(folder, testedPath, chars);
    return 0;
}

// Tests folder + game name and removes what the test made; true (with the
// candidate's full path in folder) when it can hold the game.
static bool InFolderTryCandidate(wchar_t* folder) {
    if (!folder[0])
        return false;
    wchar_t candidate[MAX_PATH], tested[MAX_PATH];
    if (!PathCombine(candidate, folder, IInStrGetLocalizedGameName(), MAX_PATH))
        return false;
    DWORD result = InFolderTest(MAX_PATH, candidate, tested);
    // Runs before the result is looked at, because a failed test can also have created some of the
    // levels.
    if (tested[0])
        PathRemoveDirectory(tested, PATH_REMOVE_PARENTS);
    if (result)
        return false;
    StrCopy(folder, candidate, MAX_PATH);
    return true;
}

// Tries sources from the most to the least specific: an existing installation, the folder of a
// program that is not one of the two setup names, tested system places, then a fixed path on drive
// C that is not tested.
void InFolderGetDefault(unsigned chars, wchar_t* directory) {
    ASSERT(chars);
    ASSERT(directory);
    ASSERT(*IInStrGetLocalizedGameName());
    wchar_t path[MAX_PATH];
    if (InInstallGetPath(MAX_PATH, path) && PathRemoveFilename(directory, path, chars))
        return;
    wchar_t program[MAX_PATH], name[MAX_PATH];
    PathGetProgramFile(program, MAX_PATH);
    PathGetFilename(name, program, MAX_PATH);
    // Both comparisons are non-zero only when the program has neither setup name; it is then taken
    // to run from its own folder.
    if (StrCmp(name, L"VxSetup.exe") && StrCmp(name, L"VxSetupFull.exe")) {
        PathGetProgramDir(directory, chars);
        return;
    }
    // The order is the preference. The second place is tried when the first cannot be found or
    // fails the write test.
    static const int places[] = {CSIDL_PROGRAM_FILES, CSIDL_PERSONAL};
    for (int csidl : places) {
        if (InInstallGetFolderPath(csidl, MAX_PATH, path) && InFolderTryCandidate(path)) {
            StrCopy(directory, path, chars);
            return;
        }
    }
    HKEY key = OsRegOpenKey(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion", KEY_READ);
    OsRegGetString(key, L"ProgramFilesDir", MAX_PATH, path);
    OsRegCloseKey(key);
    if (InFolderTryCandidate(path)) {
        StrCopy(directory, path, chars);
        return;
    }
    PathCombine(directory, L"C:\\", IInStrGetLocalizedGameName(), chars);
}

// Runs InFolderTest, then the disk space check, and reports the first problem. message doubles as
// the result: as long as it is empty, nothing has gone wrong.
bool InFolderCheck(HWND owner, unsigned chars, wchar_t* folder) {
    ASSERT(folder);
    wchar_t tested[MAX_PATH];
    DWORD error = InFolderTest(chars, folder, tested);
    char message[1024];
    message[0] = 0;
    if (error) {
        wchar_t text[256];
        OsGetErrorText(error, 256, text);
        StrPrintf(message, sizeof(message), "%s %S (%u)",
                  IInStrGet(error == ERROR_PATH_NOT_FOUND ? INSTR_INVALID_FOLDER : INSTR_CREATE_FAILED), text,
                  (unsigned)error);
    } else {
        // Asked before the tested folder is removed, so the path still exists. The megabytes are
        // decimal and rounded down: 3,599,999,999 free bytes give 3599 and are refused,
        // 3,600,000,000 give 3600 and pass.
        unsigned freeMb = (unsigned)(IInDiskFree(folder) / 1000000);
        unsigned requiredMb = 3600;
        if (freeMb < requiredMb)
            StrPrintf(message, sizeof(message), IInStrGet(INSTR_NO_SPACE), requiredMb, freeMb);
    }
    if (tested[0])
        PathRemoveDirectory(tested, PATH_REMOVE_PARENTS);
    if (!message[0])
        return true;
    IInMessageBox(owner ? owner : IInOwnerWindow(), message, IInStrGet(INSTR_INVALID_FOLDER), MB_OK);
    return false;
}

// ---- the dialog ----

namespace {

// State of one open chooser, allocated by InFolderInit and kept in the dialog's user data. malloc
// and desktop are shell interfaces that hold a reference each and stay null when the shell does
// not supply them.
struct InFolderDialog {
    HWND           dialog;
    HWND           tree;
    HWND           edit;
    HFONT          font;
    wchar_t*       folder;  // the caller's 260-character buffer
    IMalloc*       malloc;
    IShellFolder*  desktop;
};

// What a tree item carries in its lParam. The parent folder is kept because binding and comparing
// work with an identifier relative to its parent, while icons and paths need the full list.
struct InFolderItem {
    LPITEMIDLIST  fullList;  // from the desktop down to the item, the shell allocator's
    IShellFolder* parent;    // holds a reference
};

}  // namespace

// Adds up the size fields at the head of each identifier until a zero size ends the list. The
// two-byte terminator is not counted: identifiers of 20 and 30 bytes give 50. Null and empty lists
// give 0.
static unsigned InFolderListBytes(LPCITEMIDLIST list) {
    unsigned bytes = 0;
    if (!list)
        return 0;
    for (const uint8_t* at = (const uint8_t*)list; *(const USHORT*)at; at += *(const USHORT*)at)
        bytes += *(const USHORT*)at;
    return bytes;
}

// The last identifier of a list; an empty list is its own.
static LPCITEMIDLIST InFolderLastItemId(LPCITEMIDLIST list) {
    const uint8_t* at = (const uint8_t*)list;
    if (!at || !*(const USHORT*)at)
        return list;
    // Looks one identifier ahead and stops when that one is the terminator. With sizes 20 and 30,
    // the first step sees 30 at offset 20 and moves on; the second sees 0 at offset 50 and returns
    // offset 20.
    for (;;) {
        const uint8_t* next = at + *(const USHORT*)at;
        if (!*(const USHORT*)next)
            return (LPCITEMIDLIST)at;
        at = next;
    }
}

// Adds one child below parentItem, or leaves it out without a report when it is filtered or a step
// fails. child is relative to parentFolder and is only copied, so it stays the caller's to free.
static void InFolderInsertItem(InFolderDialog* state, HTREEITEM parentItem, IShellFolder* parentFolder,
                               LPCITEMIDLIST parentList, LPCITEMIDLIST child) {
    // Goes in as the set of attributes to ask for and comes back as those the child has.
    ULONG attributes = 0xF4090000;  // has subfolders, file system, folder, ancestor, compressed, hidden, link
    LPCITEMIDLIST one = child;
    if (FAILED(parentFolder->GetAttributesOf(1, &one, &attributes)))
        return;
    // An ancestor such as the computer itself has no path but leads to places that do, so it must
    // stay or the drives below it could not be reached.
    if ((attributes & (SFGAO_COMPRESSED | SFGAO_HIDDEN)) || !(attributes & (SFGAO_FILESYSTEM | SFGAO_FILESYSANCESTOR)))
        return;
    SHDESCRIPTIONID description = {};
    // An item for which the shell gives no description is kept. Among the described ones, a fixed
    // disk passes while a CD drive falls in the range and is dropped.
    if (SUCCEEDED(SHGetDataFromIDListA(parentFolder, child, SHGDFIL_DESCRIPTIONID, &description, sizeof(description)))) {
        DWORD id = description.dwDescriptionId;
        if (id >= 5 && id <= 17 && id != SHDID_COMPUTER_FIXED && id != SHDID_COMPUTER_RAMDISK &&
            id != SHDID_COMPUTER_OTHER)
            return;  // floppy, removable, network, CD drives and network places
    }

    unsigned parentBytes = InFolderListBytes(parentList), childBytes = InFolderListBytes(child);
    // The full list is the parent's identifiers, the child's, and a two-byte zero terminator. For
    // 50 and 30 bytes that makes 82, with the terminator at offset 80; for the root both parts are
    // 0 and only the terminator remains.
    LPITEMIDLIST full = (LPITEMIDLIST)state->malloc->Alloc(parentBytes + childBytes + 2);
    if (!full)
        return;
    if (parentBytes)
        memcpy(full, parentList, parentBytes);
    memcpy((uint8_t*)full + parentBytes, child, childBytes);
    *(USHORT*)((uint8_t*)full + parentBytes + childBytes) = 0;
    InFolderItem* record = MEM_NEW_ZERO(InFolderItem, 1);
    record->fullList = full;
    record->parent = parentFolder;
    // InFolderExpandItem releases its own reference when it finishes, so the record needs one to
    // keep the folder alive.
    parentFolder->AddRef();

    char text[MAX_PATH] = "";
    // The shell picks one of three forms for the name: a wide string it allocated, which must be
    // freed here, an offset into the child identifier, or text inside the structure. If none
    // applies, the text stays empty.
    STRRET name = {};
    if (SUCCEEDED(parentFolder->GetDisplayNameOf(child, SHGDN_INFOLDER, &name))) {
        if (name.uType == STRRET_WSTR && name.pOleStr) {
            OsStrWideToAnsi(text, name.pOleStr, MAX_PATH);
            state->malloc->Free(name.pOleStr);
        } else if (name.uType == STRRET_OFFSET && name.uOffset < childBytes) {
            // The copy is bounded by what is left of the identifier as well as by the buffer:
            // offset 14 in a 30-byte child allows 16 characters.
            StrCopy(text, (const char*)child + name.uOffset, (unsigned)(childBytes - name.uOffset) < MAX_PATH
                                                               ? (unsigned)(childBytes - name.uOffset) : MAX_PATH);
        } else if (name.uType == STRRET_CSTR) {
            StrCopy(text, name.cStr, MAX_PATH);
        }
    }

    SHFILEINFOA info = {};
    UINT flags = SHGFI_SYSICONINDEX | SHGFI_PIDL | SHGFI_SMALLICON | ((attributes & SFGAO_LINK) ? SHGFI_LINKOVERLAY : 0);
    // With SHGFI_PIDL the first argument is an identifier list, not a path. It has to be the full
    // list from the desktop, which is why the relative child is not used.
    SHGetFileInfoA((const char*)full, 0, &info, sizeof(info), flags);
    int image = info.iIcon, selected = info.iIcon;
    if (attributes & SFGAO_FOLDER) {
        SHGetFileInfoA((const char*)full, 0, &info, sizeof(info), flags | SHGFI_OPENICON);
        selected = info.iIcon;
    }

    TVINSERTSTRUCTA insert = {};
    insert.hParent = parentItem;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN | TVIF_PARAM;
    insert.item.pszText = text;
    insert.item.iImage = image;
    insert.item.iSelectedImage = selected;
    // Setting 1 shows the expand button although no children have been inserted. They are read on
    // the first expansion, which keeps opening the dialog from walking the whole namespace.
    insert.item.cChildren = ((attributes & SFGAO_FOLDER) && (attributes & SFGAO_HASSUBFOLDER)) ? 1 : 0;
    insert.item.lParam = (LPARAM)record;
    // A failed insertion leaves no item to carry the record, so the list, the reference and the
    // record are given back here.
    if (!SendMessageA(state->tree, TVM_INSERTITEMA, 0, (LPARAM)&insert)) {
        state->malloc->Free(full);
        parentFolder->Release();
        MemFree(record);
    }
}

// Returns null when the tree cannot supply the item. The record still belongs to the item, so
// callers must not free it.
static InFolderItem* InFolderGetRecord(HWND tree, HTREEITEM item) {
    TVITEMA query = {};
    query.mask = TVIF_PARAM;
    query.hItem = item;
    if (!SendMessageA(tree, TVM_GETITEMA, 0, (LPARAM)&query))
        return nullptr;
    return (InFolderItem*)query.lParam;
}

static int CALLBACK InFolderCompareItems(LPARAM a, LPARAM b, LPARAM) {
    InFolderItem* left = (InFolderItem*)a;
    InFolderItem* right = (InFolderItem*)b;
    // Siblings share one parent folder, so either record's parent can compare them, and it expects
    // identifiers relative to itself.
    HRESULT result = right->parent->CompareIDs(0, InFolderLastItemId(left->fullList), InFolderLastItemId(right->fullList));
    if (FAILED(result))
        return 0;
    // The order is a signed 16-bit number in the low word of the result. Without the cast to
    // short, 0xFFFF would read as 65535 instead of -1 and sort the wrong way.
    short code = (short)HRESULT_CODE(result);
    return code < 0 ? -1 : code > 0 ? 1 : 0;
}

// Fills an item with its subfolders on first expansion. If the folder cannot be bound, it returns
// with the expand button still in place, so a later expansion tries again.
static void InFolderExpandItem(InFolderDialog* state, HTREEITEM item) {
    if (item == TVI_ROOT)
        return;
    InFolderItem* record = InFolderGetRecord(state->tree, item);
    if (!record)
        return;
    IShellFolder* folder = nullptr;
    // The root's list is empty and has no last identifier to bind, so the desktop folder itself is
    // used. The extra reference balances the Release at the end.
    if (!InFolderListBytes(record->fullList)) {
        folder = state->desktop;
        folder->AddRef();
    } else if (FAILED(record->parent->BindToObject(InFolderLastItemId(record->fullList), nullptr, IID_IShellFolder,
                                                   (void**)&folder)) ||
               !folder) {
        return;
    }
    IEnumIDList* children = nullptr;
    // The call can succeed and still give no enumerator when there is nothing to list, hence the
    // second test.
    if (SUCCEEDED(folder->EnumObjects(nullptr, SHCONTF_FOLDERS, &children)) && children) {
        LPITEMIDLIST child = nullptr;
        ULONG got = 0;
        while (children->Next(1, &child, &got) == S_OK && got == 1) {
            InFolderInsertItem(state, item, folder, record->fullList, child);
            state->malloc->Free(child);
        }
        children->Release();
    }
    // Asks the tree rather than counting enumerated children, since InFolderInsertItem may have
    // filtered out every one of them. In that case the expand button is taken away.
    if (SendMessageA(state->tree, TVM_GETNEXTITEM, TVGN_CHILD, (LPARAM)item)) {
        TVSORTCB sort = {item, InFolderCompareItems, 0};
        SendMessageA(state->tree, TVM_SORTCHILDRENCB, 0, (LPARAM)&sort);
    } else {
        TVITEMA change = {};
        change.mask = TVIF_CHILDREN;
        change.hItem = item;
        change.cChildren = 0;
        SendMessageA(state->tree, TVM_SETITEMA, 0, (LPARAM)&change);
    }
    folder->Release();
}

static void InFolderInit(HWND dialog, wchar_t* folder) {
    OsWindowCenter(dialog);
    InFolderDialog* state = MEM_NEW_ZERO(InFolderDialog, 1);
    state->dialog = dialog;
    state->tree = GetDlgItem(dialog, INFOLDER_TREE);
    state->edit = GetDlgItem(dialog, INFOLDER_EDIT);
    state->folder = folder;
    // The two tables are read in parallel: an entry added to one needs its partner at the same
    // index in the other, and the count of 5 below must follow.
    static const uint8_t controls[] = {0, IDOK, IDCANCEL, INFOLDER_LABEL_PLACE, INFOLDER_LABEL_TREE};
    static const uint8_t texts[] = {INSTR_SELECT_FOLDER, INSTR_OK, INSTR_CANCEL, INSTR_LOCATION, INSTR_FOLDERS};
    IInStrSetDlgTexts(dialog, 5, controls, texts);
    state->font = CreateFontA(12, 0, 0, 0, 400, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_TT_ONLY_PRECIS,
                              CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS | VARIABLE_PITCH, "MS Shell Dlg");
    static const int fonted[] = {INFOLDER_EDIT, INFOLDER_LABEL_PLACE, INFOLDER_LABEL_TREE, IDOK, IDCANCEL};
    for (int id : fonted)
        SendDlgItemMessageA(dialog, id, WM_SETFONT, (WPARAM)state->font, TRUE);
    OsSetWindowText(state->edit, folder);
    SHGetDesktopFolder(&state->desktop);
    SHGetMalloc(&state->malloc);
    LPITEMIDLIST desktopList = nullptr;
    if (SUCCEEDED(SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &desktopList)) && desktopList) {
        SHFILEINFOA info = {};
        // The returned handle is the system image list, which the shell owns and which must not be
        // destroyed. The iIcon values stored in the tree items are indexes into it.
        HIMAGELIST images = (HIMAGELIST)SHGetFileInfoA((const char*)desktopList, 0, &info, sizeof(info),
                                                       SHGFI_SYSICONINDEX | SHGFI_PIDL | SHGFI_SMALLICON);
        if (images)
            SendMessageA(state->tree, TVM_SETIMAGELIST, TVSIL_NORMAL, (LPARAM)images);
        if (state->malloc)
            state->malloc->Free(desktopList);
    }
    // Stored before the root is inserted, because InFolderDialogProc ignores tree notifications as
    // long as this pointer is null.
    SetWindowLongPtrA(dialog, GWLP_USERDATA, (LONG_PTR)state);
    if (state->desktop && state->malloc) {
        // The desktop as the one root: an empty identifier list.
        static const USHORT s_empty = 0;
        InFolderInsertItem(state, TVI_ROOT, state->desktop, nullptr, (LPCITEMIDLIST)&s_empty);
    }
}

// Proposes the selected folder with the game name appended, so picking C:\Games gives a subfolder
// of it. A place without a file path, or a result that is too long, brings back the text the
// dialog opened with.
static void InFolderSelected(InFolderDialog* state, HTREEITEM item) {
    InFolderItem* record = InFolderGetRecord(state->tree, item);
    char ansi[MAX_PATH];
    if (record && SHGetPathFromIDListA(record->fullList, ansi) && ansi[0]) {
        wchar_t path[MAX_PATH], withGame[MAX_PATH];
        OsStrAnsiToWide(path, ansi, MAX_PATH);
        if (PathCombine(withGame, path, IInStrGetLocalizedGameName(), MAX_PATH)) {
            OsSetWindowText(state->edit, withGame);
            return;
        }
    }
    OsSetWindowText(state->edit, state->folder);
}

static void InFolderDestroy(InFolderDialog* state) {
    if (state->font)
        DeleteObject(state->font);
    SendMessageA(state->tree, TVM_DELETEITEM, 0, (LPARAM)TVI_ROOT);
    if (state->malloc)
        state->malloc->Release();
    if (state->desktop)
        state->desktop->Release();
    MemFree(state);
}

static INT_PTR CALLBACK InFolderDialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    // Null for messages that arrive before InFolderInit has stored the state, so the cases below
    // test it before use.
    InFolderDialog* state = (InFolderDialog*)GetWindowLongPtrA(dialog, GWLP_USERDATA);
    switch (message) {
        case WM_INITDIALOG:
            InFolderInit(dialog, (wchar_t*)lparam);
            return TRUE;
        case WM_NOTIFY: {
            if (!state)
                return FALSE;
            NMHDR* header = (NMHDR*)lparam;
            if (header->code == TVN_ITEMEXPANDINGA) {
                NMTREEVIEWA* view = (NMTREEVIEWA*)lparam;
                // Only an item without children is filled; filling one again would insert its
                // subfolders twice.
                if ((view->action & TVE_EXPAND) &&
                    !SendMessageA(state->tree, TVM_GETNEXTITEM, TVGN_CHILD, (LPARAM)view->itemNew.hItem))
                    InFolderExpandItem(state, view->itemNew.hItem);
            } else if (header->code == TVN_SELCHANGEDA) {
                InFolderSelected(state, ((NMTREEVIEWA*)lparam)->itemNew.hItem);
            } else if (header->code == TVN_DELETEITEMA) {
                InFolderItem* record = (InFolderItem*)((NMTREEVIEWA*)lparam)->itemOld.lParam;
                if (record) {
                    if (state->malloc)
                        state->malloc->Free(record->fullList);
                    record->parent->Release();
                    MemFree(record);
                }
            }
            return FALSE;
        }
        case WM_COMMAND:
            if (LOWORD(wparam) == IDOK && state) {
                wchar_t text[MAX_PATH];
                OsGetWindowText(state->edit, text, MAX_PATH);
                // A refused folder has already been reported by InFolderCheck, and the dialog
                // stays open for another try. An accepted one comes back in text as a full path.
                if (InFolderCheck(dialog, MAX_PATH, text)) {
                    StrCopy(state->folder, text, MAX_PATH);
                    EndDialog(dialog, IDOK);
                }
                return TRUE;
            }
            if (LOWORD(wparam) == IDCANCEL) {
                EndDialog(dialog, 0);
                return TRUE;
            }
            return FALSE;
        case WM_DESTROY:
            if (state) {
                SetWindowLongPtrA(dialog, GWLP_USERDATA, 0);
                InFolderDestroy(state);
            }
            return FALSE;
    }
    return FALSE;
}

// The dialog works on a local buffer of MAX_PATH characters, so the caller's folder changes only
// after OK, and chars matters only for the final copy.
bool InFolderChoose(unsigned chars, wchar_t* folder) {
    ASSERT(folder);
    wchar_t buffer[MAX_PATH];
    StrCopy(buffer, folder, MAX_PATH);
    // The dialog template holds a tree view, whose window class must be registered before the
    // dialog is created.
    InitCommonControls();
    INT_PTR result = DialogBoxParamA(GetModuleHandleW(nullptr), MAKEINTRESOURCEA(INFOLDER_DIALOG), OsWindowGetCurrent(),
                                     InFolderDialogProc, (LPARAM)buffer);
    ASSERT(result != -1);
    if (result != IDOK)
        return false;
    StrCopy(folder, buffer, chars);
    return true;
}
