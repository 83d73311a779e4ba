/*
 * Turns window messages into the input records the program reads, and answers direct questions
 * about keys, characters and the cursor. Messages are first stored raw in one queue.
 * OsInputGetNext takes them out in order and OsInputTranslate interprets each one, so capture,
 * focus and cursor effects happen at reading time, not at arrival. OsInputQueueTrim discards what
 * stayed unread, and OsInputPumpMessage drives the message loop that feeds the window procedure.
 * Queue, button and cursor state share one static object with no locking, and key lookups need the
 * sorted tables built during static initialization.
 */
#include "base/os/win32/osinput.h"
#include "base/rtl/err.h"
#include "base/rtl/mem.h"
#include "base/os/win32/osfpu.h"
#include "base/os/win32/osime.h"
#include "base/rtl/array.h"

#include <algorithm>
#include <string.h>

// Bit 31 of a table virtual key: the key sends the extended-key flag.
constexpr uint32_t VK_EXTENDED = 0x80000000;

namespace {

// One pairing of a virtual key with a key code. Several virtual keys may share a code, but each
// virtual key with its extended bit occurs once.
struct KeyEntry {
    uint32_t vKey;  // with VK_EXTENDED
    uint32_t code;
};

// Key code = virtual key of the US layout position; keypad keys without the
// extended flag give 91 to 106 whatever the state of num lock.
constexpr KeyEntry KEY_TABLE[] = {
    {VK_MENU, 0}, {VK_CONTROL, 1}, {VK_SHIFT, 2}, {VK_OEM_7, 3}, {VK_OEM_5, 4}, {VK_CAPITAL, 5},
    {VK_OEM_COMMA, 6}, {VK_OEM_MINUS, 7}, {VK_OEM_PLUS, 8}, {VK_ESCAPE, 9}, {VK_OEM_4, 10},
    {VK_NUMLOCK | VK_EXTENDED, 11}, {VK_OEM_PERIOD, 12}, {VK_OEM_6, 13}, {VK_OEM_1, 14}, {VK_OEM_2, 15},
    {VK_OEM_3, 17}, {VK_BACK, 18}, {VK_DELETE | VK_EXTENDED, 19}, {VK_RETURN, 20}, {VK_SPACE, 21},
    {VK_TAB, 22}, {VK_END | VK_EXTENDED, 23}, {VK_HOME | VK_EXTENDED, 24}, {VK_INSERT | VK_EXTENDED, 25},
    {VK_NEXT | VK_EXTENDED, 26}, {VK_PRIOR | VK_EXTENDED, 27}, {VK_DOWN | VK_EXTENDED, 28},
    {VK_LEFT | VK_EXTENDED, 29}, {VK_RIGHT | VK_EXTENDED, 30}, {VK_UP | VK_EXTENDED, 31},
    {VK_F1, 32}, {VK_F2, 33}, {VK_F3, 34}, {VK_F4, 35}, {VK_F5, 36}, {VK_F6, 37}, {VK_F7, 38},
    {VK_F8, 39}, {VK_F9, 40}, {VK_F10, 41}, {VK_F11, 42}, {VK_F12, 43},
    {'0', 48}, {'1', 49}, {'2', 50}, {'3', 51}, {'4', 52}, {'5', 53}, {'6', 54}, {'7', 55}, {'8', 56}, {'9', 57},
    {'A', 65}, {'B', 66}, {'C', 67}, {'D', 68}, {'E', 69}, {'F', 70}, {'G', 71}, {'H', 72}, {'I', 73},
    {'J', 74}, {'K', 75}, {'L', 76}, {'M', 77}, {'N', 78}, {'O', 79}, {'P', 80}, {'Q', 81}, {'R', 82},
    {'S', 83}, {'T', 84}, {'U', 85}, {'V', 86}, {'W', 87}, {'X', 88}, {'Y', 89}, {'Z', 90},
    {VK_ADD, 91}, {VK_DECIMAL, 92}, {VK_DELETE, 92}, {VK_DIVIDE, 93}, {VK_OEM_2 | VK_EXTENDED, 93},
    {VK_MULTIPLY, 94}, {VK_NUMPAD0, 95}, {VK_INSERT, 95}, {VK_NUMPAD1, 96}, {VK_END, 96},
    {VK_NUMPAD2, 97}, {VK_DOWN, 97}, {VK_NUMPAD3, 98}, {VK_NEXT, 98}, {VK_NUMPAD4, 99}, {VK_LEFT, 99},
    {VK_NUMPAD5, 100}, {VK_CLEAR, 100}, {VK_NUMPAD6, 101}, {VK_RIGHT, 101}, {VK_NUMPAD7, 102},
    {VK_HOME, 102}, {VK_NUMPAD8, 103}, {VK_UP, 103}, {VK_NUMPAD9, 104}, {VK_PRIOR, 104},
    {VK_RETURN | VK_EXTENDED, 105}, {VK_SUBTRACT, 106}, {0x15, 112}, {0x19, 113},
    {VK_MENU | VK_EXTENDED, 114}, {VK_CONTROL | VK_EXTENDED, 115},
};
constexpr unsigned KEY_TABLE_SIZE = sizeof(KEY_TABLE) / sizeof(KEY_TABLE[0]);
static_assert(KEY_TABLE_SIZE == 111, "key table entries");

// The US English layout's virtual key of each scan code (set 1), as the
// layout maps a scan code without the extended flag.  Built in rather than
// loaded: loading a layout can add it to the user's input languages, and the
// result must not depend on which layouts the system has.
constexpr uint8_t US_SCAN_TO_VK[] = {
    0, VK_ESCAPE, '1', '2', '3', '4', '5', '6', '7', '8', '9', '0', VK_OEM_MINUS, VK_OEM_PLUS, VK_BACK, VK_TAB,
    'Q', 'W', 'E', 'R', 'T', 'Y', 'U', 'I', 'O', 'P', VK_OEM_4, VK_OEM_6, VK_RETURN, VK_CONTROL, 'A', 'S',
    'D', 'F', 'G', 'H', 'J', 'K', 'L', VK_OEM_1, VK_OEM_7, VK_OEM_3, VK_SHIFT, VK_OEM_5, 'Z', 'X', 'C', 'V',
    'B', 'N', 'M', VK_OEM_COMMA, VK_OEM_PERIOD, VK_OEM_2, VK_SHIFT, VK_MULTIPLY, VK_MENU, VK_SPACE, VK_CAPITAL,
    VK_F1, VK_F2, VK_F3, VK_F4, VK_F5,
    VK_F6, VK_F7, VK_F8, VK_F9, VK_F10, VK_NUMLOCK, VK_SCROLL, VK_HOME, VK_UP, VK_PRIOR, VK_SUBTRACT, VK_LEFT,
    VK_CLEAR, VK_RIGHT, VK_ADD, VK_END, VK_DOWN, VK_NEXT, VK_INSERT, VK_DELETE, VK_SNAPSHOT, 0, VK_OEM_102,
    VK_F11, VK_F12,
};
// The array size is also the bound for scan codes in OsKeyFromMessage; anything from 0x59 up is
// treated as having no virtual key.
static_assert(sizeof(US_SCAN_TO_VK) == 0x59, "scan codes 0 to 0x58");

// The same entries in two sort orders, because a binary search by virtual key and one by code each
// need their own.
struct Keys {
    KeyEntry byVKey[KEY_TABLE_SIZE];
    KeyEntry byCode[KEY_TABLE_SIZE];
    // Starts as the identity mapping and is handed out by OsKeyRemapTable. OsKeyFromMessage does
    // not apply it, so key records carry the code before remapping.
    uint32_t remap[KEYS];
    bool ready;
};
Keys s_keys;

struct InputState {
    TArray<OsMsg> queue{64};
    // Index of the next record to translate. Records before it stay in the array until the queue
    // runs empty or a trim removes them.
    unsigned read = 0;
    int closePos = -1;  // index of the queued WM_CLOSE, -1 when none
    // Queue lengths noted by the last two trims, moved down along with the records. markIndex
    // selects the newer one.
    unsigned marks[2] = {0, 0};
    unsigned markIndex = 0;

    // One bit per OS_MOUSE_* button. The mouse capture is taken when this leaves zero and released
    // when it returns to zero.
    unsigned heldButtons = 0;
    bool tracking = false;  // the system reports the mouse leaving
    // While set, the cursor is hidden and put back to the centre after moves, and move records
    // hold offsets instead of positions.
    bool relative = false;
    POINT savedCursor = {0, 0};
    // Screen coordinates of the point the next relative move is measured from.
    POINT centre = {0, 0};
};
InputState s_input;

// Runs during static initialization, after s_keys, which is declared above it. The remap table is
// filled here and not in OsKeyTableInit, so calling that function again leaves changed mappings
// alone.
struct KeyStartup {
    KeyStartup() {
        OsKeyTableInit();
        for (unsigned i = 0; i < KEYS; ++i)
            s_keys.remap[i] = i;
    }
} s_keyStartup;

// The flag must match the order of the table passed in: true with byCode, false with byVKey. With
// duplicate codes the first entry in table order is returned.
const KeyEntry* FindEntry(const KeyEntry* table, uint32_t key, bool byCode) {
    const KeyEntry* it = std::lower_bound(table, table + KEY_TABLE_SIZE, key, [&](const KeyEntry& e, uint32_t k) {
        return (byCode ? e.code : e.vKey) < k;
    });
    // lower_bound gives the first entry not below the key, which may be a larger key or the end,
    // so equality still has to be checked.
    if (it == table + KEY_TABLE_SIZE || (byCode ? it->code : it->vKey) != key)
        return nullptr;
    return it;
}

// The US layout's scan code of a virtual key (0 when it has none).
unsigned UsScanFromVKey(uint32_t vKey) {
    // The scan table lists the keypad positions under their navigation keys, so a search for the
    // digits would fail. VK_NUMPAD7, for example, has scan code 0x47, where the table holds
    // VK_HOME.
    if (vKey >= VK_NUMPAD0 && vKey <= VK_NUMPAD9) {
        static const uint8_t keypad[10] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};
        return keypad[vKey - VK_NUMPAD0];
    }
    if (vKey == VK_DECIMAL)
        return 0x53;
    // Keypad divide shares scan code 0x35 with the slash key and differs from it by the extended
    // flag, which this result does not carry.
    if (vKey == VK_DIVIDE)
        return 0x35;
    // Starts at 1 because 0 means no scan code. The first match wins, so VK_SHIFT gives 0x2A, not
    // 0x36.
    for (unsigned scan = 1; scan < sizeof(US_SCAN_TO_VK); ++scan)
        if (US_SCAN_TO_VK[scan] == vKey)
            return scan;
    return 0;
}

// Where the cursor rests in relative mode: the focus window's client centre.
bool FocusCentre(POINT* centre) {
    HWND focus = GetFocus();
    RECT client;
    // Without a focus window of this thread, or with an empty client area, there is no usable
    // centre and the caller's point is left as it was.
    if (!focus || !GetClientRect(focus, &client) || client.right <= 0 || client.bottom <= 0)
        return false;
    centre->x = client.right / 2;
    centre->y = client.bottom / 2;
    return ClientToScreen(focus, centre) != 0;
}

// The X button messages do not say which button it was; the high word of wParam does. Whatever is
// not XBUTTON2 counts as the first X button.
int ButtonOf(UINT message, WPARAM wParam) {
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_LBUTTONUP: return OS_MOUSE_LEFT;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
    case WM_MBUTTONUP: return OS_MOUSE_MIDDLE;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_RBUTTONUP: return OS_MOUSE_RIGHT;
    default: return HIWORD(wParam) == XBUTTON2 ? OS_MOUSE_X2 : OS_MOUSE_X1;
    }
}

// The mask applies to the upper half of lParam after the shift, where the previous key state, bit
// 30, has become bit 14.
uint32_t RepeatFlag(intptr_t lParam) { return (uint32_t)(lParam >> 16) & OS_INPUT_FLAG_REPEAT; }

bool TranslateChar(uint32_t kind, const OsMsg* msg, OsInput* record) {
    // One UTF-16 unit per message, so a character outside the basic plane comes out as two
    // records.
    uint32_t code = (uint32_t)msg->wParam & 0xFFFF;
    // Control characters such as backspace (8) and Enter (13) give no character record; their keys
    // are reported through the key messages.
    if (code < 32 || code == 127)
        return false;
    record->kind = kind;
    record->value = code;
    record->flag = RepeatFlag(msg->lParam);
    return true;
}

}  // namespace

void OsKeyTableInit() {
    if (s_keys.ready)
        return;
    memcpy(s_keys.byVKey, KEY_TABLE, sizeof(KEY_TABLE));
    memcpy(s_keys.byCode, KEY_TABLE, sizeof(KEY_TABLE));
    std::sort(s_keys.byVKey, s_keys.byVKey + KEY_TABLE_SIZE,
              [](const KeyEntry& a, const KeyEntry& b) { return a.vKey < b.vKey; });
    // Must be stable, because codes repeat and FindEntry returns the first. Code 92 belongs to
    // VK_DECIMAL and then VK_DELETE; keeping that order makes OsKeyToChar use VK_DECIMAL.
    std::stable_sort(s_keys.byCode, s_keys.byCode + KEY_TABLE_SIZE,
                     [](const KeyEntry& a, const KeyEntry& b) { return a.code < b.code; });
    s_keys.ready = true;
}

uint32_t* OsKeyRemapTable() { return s_keys.remap; }

// Identifies a key by its position, not by the active layout. On a French keyboard the key right
// of Tab sends 'A' in wParam, but its scan code 0x10 gives 'Q', code 81.
unsigned OsKeyFromMessage(WPARAM wParam, LPARAM lParam) {
    // Has to be tested first: Print Screen has no entry in the key table, so the lookup below
    // would report it as unknown.
    if (wParam == VK_SNAPSHOT)
        return OS_KEY_PRINTSCREEN;
    unsigned scan = (unsigned)(lParam >> 16) & 0xFF;
    uint32_t vKey = scan < sizeof(US_SCAN_TO_VK) ? US_SCAN_TO_VK[scan] : 0;
    ASSERT(!(vKey & VK_EXTENDED));
    // Bit 24 separates the navigation keys from the keypad. Scan code 0x48 gives VK_UP, which is
    // code 31 with the flag and code 103 without it.
    if (lParam & (1 << 24))
        vKey |= VK_EXTENDED;
    const KeyEntry* entry = FindEntry(s_keys.byVKey, vKey, false);
    return entry ? entry->code : OS_KEY_UNKNOWN;
}

// Goes from code to US virtual key, to scan code, to the current layout's virtual key and then to
// its unshifted character. Code 81 on a French layout passes through scan code 0x10 and yields
// 'A'. Returns 0 when a step finds nothing.
wchar_t OsKeyToChar(unsigned key) {
    const KeyEntry* entry = FindEntry(s_keys.byCode, key, true);
    if (!entry)
        return 0;
    unsigned scan = UsScanFromVKey(entry->vKey & ~VK_EXTENDED);
    if (!scan)
        return 0;
    HKL layout = GetKeyboardLayout(0);
    UINT vKey = MapVirtualKeyExW(scan, MAPVK_VSC_TO_VK, layout);
    if (!vKey)
        return 0;
    // Bit 31 marks a dead key; the character is in the low word.
    return (wchar_t)(MapVirtualKeyExW(vKey, MAPVK_VK_TO_CHAR, layout) & 0xFFFF);
}

// Queues the message even when the input method handled it, so its record is still produced. The
// nonzero result tells the window procedure to skip the default procedure. A block the filter
// attached travels with the queued record.
LRESULT OsInputImeMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    void* block = nullptr;
    bool handled = ImeFilterMessage(window, message, wParam, lParam, &block);
    OsMsg record = {window, message, wParam, lParam, block};
    OsInputQueueRecord(&record);
    return handled;
}

int OsInputQueueRecord(const OsMsg* record) {
    ASSERT(record);
    // Taken before the Add, so it is the index the record is about to get. The window is destroyed
    // later, when this record is translated or trimmed.
    if (record->message == WM_CLOSE)
        s_input.closePos = (int)s_input.queue.Count();
    s_input.queue.Add(*record);
    return 1;
}

// False means the message yields no record, though it may still have acted, as WM_CLOSE does.
// Messages must come in queue order, since button, tracking and cursor state carry over between
// calls.
bool OsInputTranslate(const OsMsg* msg, OsInput* record) {
    ASSERT(msg);
    ASSERT(record);
    memset(record, 0, sizeof(*record));
    HWND window = (HWND)msg->window;
    const intptr_t lParam = msg->lParam;
    switch (msg->message) {
    case WM_CHAR: return TranslateChar(OS_INPUT_CHAR, msg, record);
    case OS_MSG_IME_CHAR: return TranslateChar(OS_INPUT_IME_CHAR, msg, record);

    case WM_DEVICECHANGE:
        if (msg->wParam != 0x8000 && msg->wParam != 0x8004)
            return false;
        record->kind = OS_INPUT_DEVICE_CHANGE;
        record->value = msg->wParam == 0x8000;
        return true;
    case WM_APP: record->kind = OS_INPUT_DEVICE_LOST; return true;
    case WM_APP + 1: record->kind = OS_INPUT_DEVICE_RESET; return true;

    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP: {
        if (msg->wParam == VK_PROCESSKEY)
            return false;  // the input method's
        unsigned key = OsKeyFromMessage(msg->wParam, lParam);
        // Alt+Enter and Alt+F4 stay with the system.
        if (msg->message == WM_SYSKEYDOWN && (key == OS_KEY_ENTER || key == OS_KEY_F4))
            return false;
        // Only the press is withheld above; releasing Enter or F4 still gives a key-up record, so
        // a reader can see an up without its down.
        bool down = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
        record->kind = down ? OS_INPUT_KEY_DOWN : OS_INPUT_KEY_UP;
        record->value = key;
        record->flag = RepeatFlag(lParam);
        return true;
    }

    case WM_KILLFOCUS:
        ImeOnKillFocus();
        record->kind = OS_INPUT_FOCUS_LOST;
        return true;
    case WM_SETFOCUS:
        ImeOnSetFocus();
        record->kind = OS_INPUT_FOCUS_GAINED;
        return true;

    case WM_LBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_XBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_XBUTTONDBLCLK: {
        int button = ButtonOf(msg->message, msg->wParam);
        // Tested before the new bit is set, so only the first of several held buttons takes the
        // capture.
        if (!s_input.heldButtons)
            SetCapture(window);
        s_input.heldButtons |= 1u << button;
        record->kind = OS_INPUT_MOUSE_DOWN;
        // The cast keeps the sign: with the mouse captured, a position left of or above the client
        // area is negative, and 0xFFFF must read as -1.
        record->x = (int16_t)LOWORD(lParam);
        record->y = (int16_t)HIWORD(lParam);
        record->value = button;
        record->flag = msg->message == WM_LBUTTONDBLCLK || msg->message == WM_MBUTTONDBLCLK ||
                       msg->message == WM_RBUTTONDBLCLK || msg->message == WM_XBUTTONDBLCLK;
        return true;
    }
    case WM_LBUTTONUP:
    case WM_MBUTTONUP:
    case WM_RBUTTONUP:
    case WM_XBUTTONUP: {
        int button = ButtonOf(msg->message, msg->wParam);
        unsigned held = s_input.heldButtons;
        s_input.heldButtons &= ~(1u << button);
        // The bit is cleared before the capture is released, so the WM_CAPTURECHANGED this causes
        // finds no held buttons and is not reported as a loss. An up without a known down releases
        // nothing.
        if (held && !s_input.heldButtons)
            ReleaseCapture();
        record->kind = OS_INPUT_MOUSE_UP;
        record->x = (int16_t)LOWORD(lParam);
        record->y = (int16_t)HIWORD(lParam);
        record->value = button;
        return true;
    }
    case WM_CAPTURECHANGED:
        if (!s_input.heldButtons)
            return false;
        // All buttons are forgotten at once. Their later up messages still give records but no
        // longer touch the capture.
        s_input.heldButtons = 0;
        record->kind = OS_INPUT_CAPTURE_LOST;
        return true;
    case WM_MOUSELEAVE:
        // A leave notification ends the tracking request, so the next move has to ask for a new
        // one.
        s_input.tracking = false;
        record->kind = OS_INPUT_MOUSE_LEAVE;
        return true;
    case WM_MOUSEMOVE: {
        if (!s_input.tracking) {
            TRACKMOUSEEVENT track = {sizeof(track), TME_LEAVE, window, 0};
            s_input.tracking = TrackMouseEvent(&track) != 0;
        }
        POINT at = {(int16_t)LOWORD(lParam), (int16_t)HIWORD(lParam)};
        // The offset is the screen position minus the centre: with the centre at (960, 540), a
        // cursor at (965, 538) gives (5, -2). The move caused by putting the cursor back gives (0,
        // 0).
        if (s_input.relative) {
            ClientToScreen(window, &at);
            at.x -= s_input.centre.x;
            at.y -= s_input.centre.y;
            // Recomputed after the subtraction, because the offset must use the centre the cursor
            // was last placed at, while the window may have moved or changed size since.
            if (FocusCentre(&s_input.centre))
                SetCursorPos(s_input.centre.x, s_input.centre.y);
        }
        record->kind = OS_INPUT_MOUSE_MOVE;
        record->x = at.x;
        record->y = at.y;
        return true;
    }
    case WM_MOUSEWHEEL: {
        // Wheel messages carry screen coordinates, unlike the other mouse messages, and are
        // converted so that records agree.
        POINT at = {(int16_t)LOWORD(lParam), (int16_t)HIWORD(lParam)};
        if (!ScreenToClient(window, &at))
            return false;
        record->kind = OS_INPUT_MOUSE_WHEEL;
        record->x = at.x;
        record->y = at.y;
        // Widened through a signed type so that the direction survives: a high word of 0xFF88
        // becomes 0xFFFFFF88, which is -120.
        record->value = (uint32_t)(int32_t)(int16_t)HIWORD(msg->wParam);
        return true;
    }

    case WM_MOVE:
        record->kind = OS_INPUT_WINDOW_MOVE;
        record->x = (int16_t)LOWORD(lParam);
        record->y = (int16_t)HIWORD(lParam);
        return true;
    case WM_ACTIVATEAPP:
        record->kind = OS_INPUT_APP_ACTIVATE;
        record->value = (uint32_t)msg->wParam;
        return true;
    case WM_ACTIVATE:
        record->kind = OS_INPUT_WINDOW_ACTIVATE;
        // The high word tells whether the window is minimized and must not count as active.
        record->value = LOWORD(msg->wParam) != 0;
        return true;
    case WM_SIZE:
        record->kind = OS_INPUT_WINDOW_SIZE;
        // Sizes are read unsigned, whereas the positions above are signed.
        record->x = LOWORD(lParam);
        record->y = HIWORD(lParam);
        return true;
    case WM_TIMER: record->kind = OS_INPUT_TIMER; return true;

    case WM_CLOSE: DestroyWindow(window); return false;

    case WM_INPUTLANGCHANGE:
    case WM_IME_SETCONTEXT:
    case WM_IME_NOTIFY:
    case WM_IME_STARTCOMPOSITION:
    case WM_IME_ENDCOMPOSITION:
    case WM_IME_COMPOSITION:
    case OS_MSG_IME_READING: return ImeTranslateMessage(msg, record);

    default:
        if (msg->message >= OS_MSG_IME_RECORD && msg->message <= OS_MSG_IME_READING_CLOSE)
            return ImeTranslateAppMessage(msg, record);
        return false;
    }
}

// Skips messages that yield no record, so false means the queue is drained, not that one message
// was ignored.
bool OsInputGetNext(OsInput* osMsg) {
    ASSERT(osMsg);
    while (s_input.read < s_input.queue.Count()) {
        unsigned index = s_input.read++;
        // A copy, because translating can destroy the window, and messages sent during that may be
        // queued and move the array.
        OsMsg msg = s_input.queue[index];
        if ((int)index == s_input.closePos)
            s_input.closePos = -1;  // handled here; the trim must not close again
        bool produced = OsInputTranslate(&msg, osMsg);
        // Compared after translation, so records queued meanwhile keep the queue from being
        // cleared.
        if (s_input.read == s_input.queue.Count()) {
            s_input.queue.Clear();
            s_input.read = 0;
            s_input.closePos = -1;
        }
        if (produced)
            return true;
    }
    return false;
}

void OsInputQueueTrim(HWND) {
    // The mark of the previous trim bounds what was queued before it: those
    // records have had a whole frame to be read.
    InputState& in = s_input;
    unsigned count = in.queue.Count();
    // Example: a trim with 5 records queued and none read drops nothing and marks 5. If 3 more
    // arrive and 2 are read, the next trim drops max(2, 5) = 5 of 8, frees the blocks of records 2
    // to 4, and leaves read at 0 and the new mark at 3.
    unsigned drop = std::min(std::max(in.read, in.marks[in.markIndex]), count);
    in.markIndex ^= 1;
    in.marks[in.markIndex] = count;
    HWND closeWindow = nullptr;
    // A close request dropped unread must still take effect. The window handle is fetched now,
    // before the records are moved over it.
    if (in.closePos >= 0 && (unsigned)in.closePos < drop) {
        closeWindow = (HWND)in.queue[(unsigned)in.closePos].window;
        in.closePos = -1;
    } else if (in.closePos >= 0) {
        in.closePos -= (int)drop;
    }
    if (drop) {
        // Blocks of records nobody read would be lost with them.
        for (unsigned i = in.read; i < drop; ++i)
            MemFree(in.queue[i].block);
        OsMsg* records = in.queue.Ptr();
        memmove(records, records + drop, (count - drop) * sizeof(OsMsg));
        in.queue.SetCount(count - drop);
        in.read = in.read > drop ? in.read - drop : 0;
        for (unsigned& mark : in.marks)
            mark = mark > drop ? mark - drop : 0;
    }
    // Done last, because destroying the window sends messages at once, and the window procedure
    // may add records to the queue, which must be consistent by then.
    if (closeWindow)
        DestroyWindow(closeWindow);
}

// Handles at most one message. Returns false when none waits, and then *quit is not written.
bool OsInputPumpMessage(int* quit) {
    ASSERT(quit);
    MSG message;
    if (!ImePeekMessage(&message))
        return false;
    bool dropped = false;
    *quit = ImeGetMessage(&message, &dropped) ? 0 : 1;
    if (!dropped) {
        // Window procedures and hooks run by the dispatch can change the floating-point control
        // word; the precision saved here is put back afterwards.
        unsigned precision = OsFpuSaveControl();
        TranslateMessage(&message);
        DispatchMessageW(&message);
        OsFpuSetPrecision(precision);
    }
    return true;
}

static const char s_badKey[] = "No valid case for switch variable 'key'";

bool OsInputIsKeyDown(unsigned key) {
    int vKey;
    switch (key) {
    case OS_KEY_ALT: vKey = VK_MENU; break;
    case OS_KEY_CTRL: vKey = VK_CONTROL; break;
    case OS_KEY_SHIFT: vKey = VK_SHIFT; break;
    case OS_KEY_SPACE: vKey = VK_SPACE; break;
    case OS_KEY_RIGHT: vKey = VK_RIGHT; break;
    default: ErrAssertFail(s_badKey, __FILE__, __LINE__);
    }
    // Reads the key's state at this moment, ahead of messages still waiting. The top bit means
    // down; the low bit is ignored.
    return (GetAsyncKeyState(vKey) & 0x8000) != 0;
}

bool OsInputIsShiftDown(unsigned key) {
    if (key != OS_KEY_SHIFT)
        ErrAssertFail(s_badKey, __FILE__, __LINE__);
    // Unlike GetAsyncKeyState, this follows the messages the thread has already retrieved.
    return (GetKeyState(VK_SHIFT) & 0x8000) != 0;
}

bool OsInputIsToggled(unsigned key) {
    if (key != OS_KEY_CAPSLOCK)
        ErrAssertFail(s_badKey, __FILE__, __LINE__);
    // The low bit is the toggle state, so this tells whether caps lock is on, not whether the key
    // is held.
    return (GetKeyState(VK_CAPITAL) & 1) != 0;
}

bool OsInputHideCursor() {
    if (s_input.relative)
        return true;
    POINT saved, centre;
    // Both positions are obtained before anything changes, so a failure leaves the cursor visible
    // and the mode off.
    if (!GetCursorPos(&saved) || !FocusCentre(&centre))
        return false;
    s_input.savedCursor = saved;
    s_input.centre = centre;
    SetCursorPos(centre.x, centre.y);
    // ShowCursor keeps a counter. The relative flag lets one hide pair with one show, however
    // often either function is called.
    ShowCursor(FALSE);
    s_input.relative = true;
    return true;
}

void OsInputShowCursor() {
    if (!s_input.relative)
        return;
    SetCursorPos(s_input.savedCursor.x, s_input.savedCursor.y);
    s_input.relative = false;
    ShowCursor(TRUE);
}

bool OsInputIsRelative() { return s_input.relative; }

void OsInputPageDown() { ImePageDown(); }
void OsInputPageUp() { ImePageUp(); }
void OsInputSetText(const wchar_t* text, unsigned units) { ImeSetText(text, units); }
void OsInputSetTextRect(int left, int top, int right, int bottom) { ImeSetTextRect(left, top, right, bottom); }
void OsInputSetSelection(unsigned cursor, unsigned start, unsigned end) { ImeSetSelection(cursor, start, end); }
