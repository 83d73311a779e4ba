// Keyboard focus, the modal stack, key registrations, held keys and the key
// remap table.
//
// A key goes to the focus frame unless a registration for it wins (see
// Prefer); what a frame got as a first press it gets as a release exactly
// once, whatever happens to the focus or the registrations meanwhile.  The
// focus and the modal stack never name a dead frame.
#include "engine/frame/frameint.h"
#include "engine/frame/frameinputint.h"

#include "base/rtl/log.h"
#include "engine/event/event.h"
#include "engine/frame/frinput.h"

#include <string.h>

// One record, three uses: a registration (in its key's list), a catch-all
// registration (in the catch-all list) and the record of a press dispatched
// to a frame (in its held key's list).  The frame link is in the frame's
// register or dispatch list.
struct FrameKeyNode {
    uint32_t  key;
    uint32_t  flags;
    Frame*    frame;
    CBaseLink keyLink;
    CBaseLink frameLink;
};

namespace {

constexpr uint32_t KEY_ALL = 0xFFFFFFFF;  // the catch-all registrations' key

constexpr uint32_t REG_PRIORITY = FRAME_KEY_PRIORITY;
constexpr uint32_t REG_NEED_MOD1 = FRAME_KEY_MOD_ALT;
constexpr uint32_t REG_ANY_MODS = FRAME_KEY_ANY_MODS;
constexpr uint32_t REG_NEED_MOD2 = FRAME_KEY_MOD_CONTROL;
constexpr uint32_t REG_REPEATS = FRAME_KEY_REPEATS;
constexpr uint32_t REG_NEED_MOD4 = FRAME_KEY_MOD_SHIFT;
constexpr uint32_t REG_KEYED = FRAME_KEY_KEYED;
constexpr uint32_t FUNCTION_KEY_FIRST = OS_KEY_F1, FUNCTION_KEY_LAST = OS_KEY_F1 + 11;

struct Modal {
    Frame*  frame;
    FrameId savedFocus;
};

// The registrations of one key, or the press records of one held key.
struct KeyEntry {
    KeyEntry() : nodes(offsetof(FrameKeyNode, keyLink)) {}
    CHashLink          hashLink;
    uint32_t           key = 0;
    TList<FrameKeyNode> nodes;
};

TArray<Modal>& ModalStack() {
    static TArray<Modal> s_modalStack;
    return s_modalStack;
}

THashTable<KeyEntry>& Registrations() {
    static THashTable<KeyEntry> s_registrations(offsetof(KeyEntry, hashLink));
    return s_registrations;
}

THashTable<KeyEntry>& HeldKeys() {
    static THashTable<KeyEntry> s_held(offsetof(KeyEntry, hashLink));
    return s_held;
}

TList<FrameKeyNode>& CatchAll() {
    static TList<FrameKeyNode> s_catchAll(offsetof(FrameKeyNode, keyLink));
    return s_catchAll;
}

KeyEntry* FindEntry(THashTable<KeyEntry>& table, uint32_t key) {
    return table.Find(HashKeyVal(key), [key](const KeyEntry* e) { return e->key == key; });
}

KeyEntry* AddEntry(THashTable<KeyEntry>& table, uint32_t key) {
    KeyEntry* entry = new KeyEntry;
    entry->key = key;
    table.Add(entry, HashKeyVal(key));
    return entry;
}

void FreeEntry(KeyEntry* entry) {
    entry->hashLink.Unlink();
    delete entry;
}

// The OS layer fills the table with the identity before anything runs, so
// no key is taken for another until the preferences set a table.
struct KeyRemap {
    uint32_t map[KEYS];
    KeyRemap() {
        for (unsigned i = 0; i < KEYS; ++i)
            map[i] = i;
    }
};

}  // namespace

static Frame*   s_focus;
static KeyRemap s_remapTable;
static uint32_t s_imeKind;

FrameKeyPart::FrameKeyPart()
    : dispatchList(offsetof(FrameKeyNode, frameLink)), registerList(offsetof(FrameKeyNode, frameLink)) {}

FrameKeyPart::~FrameKeyPart() {
    ASSERT_TEXT(!dispatchList.Head(), "!m_dispatchList.Head()");
    ASSERT_TEXT(!registerList.Head(), "!m_registerList.Head()");
}

// ---- focus ------------------------------------------------------------------

static void FocusChange(Frame* target) {
    if (target == s_focus)
        return;
    if (target && (!FrameObjIsVisible(target) || target->tearingDown))
        return;
    FrameId targetId = target ? target->msg.id : 0;
    if (Frame* old = s_focus) {
        s_focus = nullptr;
        FrameStateChange(old, 0, FRAME_STATE_FOCUS, 0);
        FrameSendObj(old, FRAME_MSG_FOCUS, (const void*)0, nullptr);
        // A handler that chose a focus of its own wins, also over a clearing
        // call; one that hid or destroyed the target ends the change.
        if (s_focus || (target && (FrameLookup(targetId) != target || !FrameObjIsVisible(target) ||
                                   target->tearingDown)))
            return;
    }
    if (!target)
        return;
    s_focus = target;
    FrameStateChange(target, FRAME_STATE_FOCUS, 0, 0);
    FrameSendObj(target, FRAME_MSG_FOCUS, (const void*)1, nullptr);
}

void FrameForwardFocus(FrameId frameId, bool gained) {
    if (Frame* frame = FrameGetObject(frameId))
        FrameSendObj(frame, FRAME_MSG_FOCUS, (const void*)(uintptr_t)(gained ? 1 : 0), nullptr);
}

void FrameSetFocus(FrameId frameId) {
    Frame* frame = frameId ? FrameGetObject(frameId) : nullptr;
    if (frameId && !frame)
        return;
    FocusChange(frame);
}

FrameId FrameGetFocus() { return s_focus ? s_focus->msg.id : 0; }

// ---- who may receive keys -----------------------------------------------------

static bool Eligible(const Frame* frame) {
    if (!frame || !FrameObjIsVisible(frame) || !FrameObjIsEnabledInTree(frame))
        return false;
    if (frame == s_focus || !ModalStack().Count())
        return true;
    const Frame* modal = ModalStack().Last().frame;
    for (const FrameRel* r = &frame->relation; r; r = r->parent) {
        if (r->frame == modal)
            return true;
    }
    return false;
}

// Whether the candidate y (flags fy) takes key `pressed` from the current
// choice x (flags fx).
static bool Prefer(const Frame* x, uint32_t fx, const Frame* y, uint32_t fy, uint32_t pressed) {
    if (!Eligible(y))
        return false;
    if (!Eligible(x))
        return true;
    uint32_t d = fx ^ fy;
    if (pressed >= FUNCTION_KEY_FIRST && pressed <= FUNCTION_KEY_LAST && (d & REG_KEYED))
        return (fy & REG_KEYED) != 0;
    if (d & REG_PRIORITY)
        return (fy & REG_PRIORITY) != 0;
    if (x == s_focus)
        return false;
    if (y == s_focus)
        return true;
    if (d & REG_ANY_MODS)
        return (fx & REG_ANY_MODS) != 0;
    return FrameCacheDrawIndex(y) > FrameCacheDrawIndex(x);
}

// The modifier word a registration of key k asks for; a modifier key itself
// is down while it is pressed.
static uint32_t RequiredMods(uint32_t flags, uint32_t key) {
    uint32_t m = 0;
    if ((flags & REG_NEED_MOD1) || key == OS_KEY_ALT)
        m |= 1;
    if ((flags & REG_NEED_MOD2) || key == OS_KEY_CTRL)
        m |= 2;
    if ((flags & REG_NEED_MOD4) || key == OS_KEY_SHIFT)
        m |= 4;
    return m;
}

static FrameKeyNode* BestRegistration(uint32_t key, uint32_t mods, uint32_t pressed) {
    KeyEntry* entry = FindEntry(Registrations(), key);
    if (!entry)
        return nullptr;
    FrameKeyNode* best = nullptr;
    for (FrameKeyNode* n = entry->nodes.Head(); n; n = entry->nodes.Next(n)) {
        if (!(n->flags & REG_ANY_MODS) && RequiredMods(n->flags, key) != mods)
            continue;
        if (Prefer(best ? best->frame : nullptr, best ? best->flags : 0, n->frame, n->flags, pressed))
            best = n;
    }
    return best;
}

static FrameKeyNode* BestCatchAll() {
    FrameKeyNode* best = nullptr;
    for (FrameKeyNode* n = CatchAll().Head(); n; n = CatchAll().Next(n)) {
        if (Prefer(best ? best->frame : nullptr, best ? best->flags : 0, n->frame, n->flags, KEY_ALL))
            best = n;
    }
    return best;
}

// ---- registrations ------------------------------------------------------------

static void DeleteNode(FrameKeyNode* node, THashTable<KeyEntry>* table) {
    uint32_t key = node->key;
    node->keyLink.Unlink();
    node->frameLink.Unlink();
    delete node;
    if (table) {
        KeyEntry* entry = FindEntry(*table, key);
        if (entry && entry->nodes.IsEmpty())
            FreeEntry(entry);
    }
}

// A frame past its destroy messages takes no registration: nothing would
// delete it.
void FrameRegisterKey(FrameId frameId, uint32_t key, uint32_t flags) {
    Frame* frame = FrameGetObject(frameId);
    if (!frame || frame->tearingDown)
        return;
    if (!ALWAYS(key != KEY_ALL))
        return;
    KeyEntry* entry = FindEntry(Registrations(), key);
    if (!entry)
        entry = AddEntry(Registrations(), key);
    for (FrameKeyNode* n = entry->nodes.Head(); n;) {
        FrameKeyNode* next = entry->nodes.Next(n);
        if (n->frame == frame) {
            if (n->flags == (flags | REG_KEYED) || (n->flags & REG_ANY_MODS))
                return;
            if (flags & REG_ANY_MODS)
                DeleteNode(n, nullptr);
        }
        n = next;
    }
    FrameKeyNode* node = new FrameKeyNode{key, flags | REG_KEYED, frame, {}, {}};
    entry->nodes.LinkTail(node);
    frame->key.registerList.LinkTail(node);
}

void FrameUnregisterKey(FrameId frameId, uint32_t key, uint32_t flags) {
    Frame* frame = FrameGetObject(frameId);
    if (!frame)
        return;
    for (FrameKeyNode* n = frame->key.registerList.Head(); n;) {
        FrameKeyNode* next = frame->key.registerList.Next(n);
        if (n->key == key && n->key != KEY_ALL && (n->flags & ~REG_KEYED) == flags)
            DeleteNode(n, &Registrations());
        n = next;
    }
}

static void UnregisterAll(Frame* frame, bool keyed) {
    for (FrameKeyNode* n = frame->key.registerList.Head(); n;) {
        FrameKeyNode* next = frame->key.registerList.Next(n);
        if (n->key == KEY_ALL)
            DeleteNode(n, nullptr);
        else if (keyed)
            DeleteNode(n, &Registrations());
        n = next;
    }
}

void FrameUnregisterKeys(FrameId frameId) {
    if (Frame* frame = FrameGetObject(frameId))
        UnregisterAll(frame, true);
}

void FrameRegisterAllKeys(FrameId frameId, uint32_t flags) {
    Frame* frame = FrameGetObject(frameId);
    if (!frame || frame->tearingDown)
        return;
    UnregisterAll(frame, false);
    FrameKeyNode* node = new FrameKeyNode{KEY_ALL, flags, frame, {}, {}};
    CatchAll().LinkTail(node);
    frame->key.registerList.LinkTail(node);
}

void FrameUnregisterAllKeys(FrameId frameId) {
    if (Frame* frame = FrameGetObject(frameId))
        UnregisterAll(frame, false);
}

// ---- key down and up ------------------------------------------------------------

// Every key held on the frame's behalf is released to it, one at a time, so
// a handler may change the tables meanwhile.
static void ReleaseHeldKeys(Frame* frame) {
    FrameId id = frame->msg.id;
    while (FrameKeyNode* n = frame->key.dispatchList.Head()) {
        FrameMsgKey msg = {n->key, 0, 0};
        DeleteNode(n, nullptr);  // the held entry stays: the key is still down
        FrameSendObj(frame, FRAME_MSG_KEY_UP, &msg, nullptr);
        if (FrameLookup(id) != frame)
            return;
    }
}

void FrameKeyDown(uint32_t key, uint32_t repeat, uint32_t modifiers) {
    if (FrameMouseTakeKey(key))
        return;
    KeyEntry* held = nullptr;
    if (!repeat) {
        if (FindEntry(HeldKeys(), key))
            return;  // a second press without release
        held = AddEntry(HeldKeys(), key);
    }

    Frame* target = Eligible(s_focus) ? s_focus : nullptr;
    uint32_t flags = 0, dispatched = key;
    if (FrameKeyNode* n = BestRegistration(key, modifiers, key)) {
        if (Prefer(target, flags, n->frame, n->flags, key)) {
            target = n->frame;
            flags = n->flags;
        }
    }
    if (key < KEYS && s_remapTable.map[key] != key) {
        uint32_t remapped = s_remapTable.map[key];
        if (FrameKeyNode* n = BestRegistration(remapped, modifiers, key)) {
            if (Prefer(target, flags, n->frame, n->flags, key)) {
                target = n->frame;
                flags = n->flags;
                dispatched = remapped;
            }
        }
    }
    if (!target)
        return;
    if (repeat && target != s_focus && !(flags & REG_REPEATS))
        return;
    if (held) {
        FrameKeyNode* record = new FrameKeyNode{dispatched, flags, target, {}, {}};
        held->nodes.LinkTail(record);
        target->key.dispatchList.LinkTail(record);
    }
    FrameMsgKey msg = {dispatched, repeat, modifiers};
    FrameSendObj(target, FRAME_MSG_KEY_DOWN, &msg, nullptr);
}

void FrameKeyUp(uint32_t key, uint32_t word1, uint32_t word2) {
    KeyEntry* held = FindEntry(HeldKeys(), key);
    if (!held)
        return;
    // Out of the table first: a handler may press the key again.
    held->hashLink.Unlink();
    while (FrameKeyNode* n = held->nodes.Head()) {
        Frame* frame = n->frame;
        FrameMsgKey msg = {n->key, word1, word2};
        DeleteNode(n, nullptr);
        FrameSendObj(frame, FRAME_MSG_KEY_UP, &msg, nullptr);
    }
    delete held;
}

unsigned FrameHeldKeyCount() {
    unsigned count = 0;
    for (KeyEntry* e = HeldKeys().Head(); e; e = HeldKeys().Next(e)) {
        for (FrameKeyNode* n = e->nodes.Head(); n; n = e->nodes.Next(n))
            ++count;
    }
    return count;
}

FrameId FrameHeldKeyAt(unsigned index, uint32_t* key) {
    for (KeyEntry* e = HeldKeys().Head(); e; e = HeldKeys().Next(e)) {
        for (FrameKeyNode* n = e->nodes.Head(); n; n = e->nodes.Next(n)) {
            if (index--)
                continue;
            if (key)
                *key = e->key;
            return n->frame->msg.id;
        }
    }
    return 0;
}

unsigned FrameKeyHeldBy(const Frame* frame) {
    unsigned count = 0;
    for (FrameKeyNode* n = frame->key.dispatchList.Head(); n; n = frame->key.dispatchList.Next(n))
        ++count;
    return count;
}

// ---- characters and input methods ---------------------------------------------

void FrameKeyChar(uint32_t character, uint32_t repeat, uint32_t word2) {
    FrameMsgChar msg = {character, repeat, word2};
    if (FrameKeyNode* best = BestCatchAll()) {
        if (!repeat || (best->flags & REG_REPEATS))
            FrameSendObj(best->frame, FRAME_MSG_CHAR, &msg, nullptr);
        return;
    }
    // A character without a press of the focus frame's (typed before the
    // focus came, or made by another window) is not its.
    if (Eligible(s_focus) && s_focus->key.dispatchList.Head())
        FrameSendObj(s_focus, FRAME_MSG_CHAR, &msg, nullptr);
}

static uint32_t Word(const void* data, unsigned index) {
    uint32_t w;
    memcpy(&w, (const uint8_t*)data + index * sizeof(uint32_t), sizeof(w));
    return w;
}

// The payloads come from the event stream (a recording is a file): counts
// that name more than the event holds drop the event.
void FrameKeyIme(uint32_t eventId, const void* data, uint32_t bytes) {
    if (!Eligible(s_focus))
        return;
    auto tooShort = [&](uint64_t need) {
        if (need <= bytes && (need == 0 || data))
            return false;
        LogMsg(LOG_FAILURE, "Input-method event %u: %u bytes, %llu needed\n", eventId, bytes,
               (unsigned long long)need);
        return true;
    };
    switch (eventId) {
    case EVENT_IME_CANDIDATE:
    case EVENT_IME_CANDIDATE_OPEN: {
        if (tooShort(8 * sizeof(uint32_t)))
            return;
        FrameMsgImeBlock msg;
        memcpy(msg.words, data, sizeof(msg.words));
        msg.data = (const uint8_t*)data + sizeof(msg.words);
        msg.dataBytes = bytes - (uint32_t)sizeof(msg.words);
        FrameSendObj(s_focus, eventId == EVENT_IME_CANDIDATE ? FRAME_MSG_IME_CANDIDATES : FRAME_MSG_IME_CANDIDATES_OPEN, &msg, nullptr);
        break;
    }
    case EVENT_IME_CANDIDATE_CLOSE:
        FrameSendObj(s_focus, FRAME_MSG_IME_CANDIDATES_CLOSE, nullptr, nullptr);
        break;
    case EVENT_IME_CHAR: {
        if (tooShort(3 * sizeof(uint32_t)))
            return;
        FrameMsgChar msg = {Word(data, 0) & 0xFFFF, Word(data, 1), Word(data, 2)};
        FrameSendObj(s_focus, FRAME_MSG_CHAR, &msg, nullptr);
        break;
    }
    case EVENT_IME_STATE: {
        if (tooShort(3 * sizeof(uint32_t)))
            return;
        s_imeKind = Word(data, 2);
        FrameMsgImeChanged msg = {Word(data, 1), s_imeKind};
        FrameSendObj(s_focus, FRAME_MSG_IME_CHANGED, &msg, nullptr);
        break;
    }
    case EVENT_IME_READING: {
        if (tooShort(4 * sizeof(uint32_t)))
            return;
        if (!Word(data, 1)) {
            FrameSendObj(s_focus, FRAME_MSG_IME_READING_CLOSE, nullptr, nullptr);
            break;
        }
        FrameMsgImeReading msg;
        memcpy(msg.words, data, sizeof(msg.words));
        msg.data = (const uint8_t*)data + sizeof(msg.words);
        msg.dataBytes = bytes - (uint32_t)sizeof(msg.words);
        FrameSendObj(s_focus, FRAME_MSG_IME_READING, &msg, nullptr);
        break;
    }
    case EVENT_IME_NOTICE:
        FrameSendObj(s_focus, FRAME_MSG_IME_READING_CLOSE, nullptr, nullptr);
        break;
    case EVENT_IME_RECORD: {
        if (tooShort(3 * sizeof(uint32_t)))
            return;
        FrameMsgImeSelection msg = {Word(data, 0), Word(data, 1), Word(data, 2)};
        FrameSendObj(s_focus, FRAME_MSG_IME_SELECTION, &msg, nullptr);
        break;
    }
    case EVENT_IME_COMPOSITION: {
        // Nine words (the text's and the runs' byte counts in words 6 and
        // 7), then the text, then the runs.
        if (tooShort(9 * sizeof(uint32_t)))
            return;
        uint32_t textBytes = Word(data, 6), runBytes = Word(data, 7), runCount = Word(data, 5);
        if (tooShort(9 * sizeof(uint32_t) + (uint64_t)textBytes + runBytes))
            return;
        if ((textBytes & 1) || (uint64_t)runCount * FRAME_IME_RUN_BYTES > runBytes) {
            LogMsg(LOG_FAILURE, "Input-method composition: %u runs and %u text bytes do not fit\n", runCount,
                   textBytes);
            return;
        }
        FrameMsgImeComposition msg;
        for (unsigned i = 0; i < 5; ++i)
            msg.words[i] = Word(data, i);
        const uint8_t* text = (const uint8_t*)data + 9 * sizeof(uint32_t);
        msg.text = text;
        msg.textLength = textBytes / 2;
        msg.runs = runCount ? text + textBytes : nullptr;
        msg.runCount = runCount;
        FrameSendObj(s_focus, FRAME_MSG_IME_COMPOSITION, &msg, nullptr);
        break;
    }
    default:
        ASSERT_TEXT(false, "input-method event id");
        break;
    }
}

uint32_t FrameKeyGetImeKind() { return s_imeKind; }

// ---- state of the keys ----------------------------------------------------------

int FrameGetKeyState(uint32_t key) {
    ASSERT_TEXT(key < KEYS, "key < KEYS");
    return key < KEYS && EventOsKeyIsDown(key) ? 1 : 0;
}

// The event layer keeps one key state, the keys of the events it handed on
// (a recording's while one plays); the OS layer reads only five keys live.
int FrameGetAsyncKeyState(uint32_t key) { return FrameGetKeyState(key); }

int FrameGetMouseButtonState(uint32_t button) {
    ASSERT_TEXT(button < EVENT_BUTTONS, "button < BUTTONS");
    return button < EVENT_BUTTONS && EventOsButtonIsDown(button) ? 1 : 0;
}

int FrameGetEventInputState(uint32_t button) { return EventCaptureMouse(button) ? 1 : 0; }

// ---- the frame's key part ---------------------------------------------------

void FrameKeyOnCreate(Frame* frame) {
    if (!(frame->style & FRAME_STYLE_MODAL))
        return;
    ModalStack().Add({frame, FrameGetFocus()});
    FocusChange(nullptr);
}

void FrameKeyOnDestroy(Frame* frame) {
    TArray<Modal>& stack = ModalStack();
    unsigned index = (unsigned)-1;
    for (unsigned i = stack.Count(); i-- > 0;) {
        if (stack[i].frame == frame) {
            index = i;
            break;
        }
    }
    if (frame->style & FRAME_STYLE_MODAL) {
        ASSERT_TEXT(stack.Count(), "s_modalStack.Count()");
        ASSERT(index != (unsigned)-1);
    }
    if (index != (unsigned)-1) {
        // Off the stack before the focus moves: the focus handlers may open
        // or close other modal frames.
        FrameId saved = stack[index].savedFocus;
        stack.RemoveAt(index);
        FrameSetFocus(FrameLookup(saved) ? saved : 0);
    }
    // Also when the saved focus could not take it back (hidden meanwhile).
    if (s_focus == frame)
        FocusChange(nullptr);
    for (unsigned i = 0; i < ModalStack().Count(); ++i) {
        if (ModalStack()[i].savedFocus == frame->msg.id)
            ModalStack()[i].savedFocus = 0;
    }
    UnregisterAll(frame, true);
    ReleaseHeldKeys(frame);
    ASSERT_TEXT(frame != s_focus, "Frame::FromKey(this)!= s_focus");
    ASSERT_TEXT(!frame->key.dispatchList.Head(), "!m_dispatchList.Head()");
    // Handlers of the key-ups may have registered again.
    UnregisterAll(frame, true);
    if (s_focus == frame)
        s_focus = nullptr;
}

void FrameKeyOnStateChange(Frame* frame, uint32_t oldState, uint32_t newState) {
    FrameId id = frame->msg.id;
    if (!(oldState & FRAME_STATE_INVISIBLE) != !(newState & FRAME_STATE_INVISIBLE)) {
        if (s_focus && !FrameObjIsVisible(s_focus))
            FocusChange(nullptr);
    }
    if ((newState & ~oldState) & FRAME_STATE_DISABLED) {
        if (FrameLookup(id) == frame)
            ReleaseHeldKeys(frame);
    }
}

unsigned FrameModalCount() { return ModalStack().Count(); }

FrameId FrameModalAt(unsigned index, FrameId* savedFocus) {
    const Modal& m = ModalStack()[index];
    if (savedFocus)
        *savedFocus = m.savedFocus;
    return m.frame->msg.id;
}

void FrameKeyReset() {
    ModalStack().Clear();
    // Only while no frame lives: the records' frame links are gone with them.
    while (KeyEntry* e = HeldKeys().Head()) {
        while (FrameKeyNode* n = e->nodes.Head())
            DeleteNode(n, nullptr);
        FreeEntry(e);
    }
    while (KeyEntry* e = Registrations().Head()) {
        while (FrameKeyNode* n = e->nodes.Head())
            DeleteNode(n, nullptr);
        FreeEntry(e);
    }
    while (FrameKeyNode* n = CatchAll().Head())
        DeleteNode(n, nullptr);
    s_focus = nullptr;
    s_imeKind = 0;
    s_remapTable = KeyRemap();
}

// ---- the remap table --------------------------------------------------------

// A table of another size is refused after the assertion: copying KEYS
// entries would run past the caller's table.
void FrameSetKeyRemap(unsigned count, const uint32_t* map) {
    if (!ALWAYS_TEXT(count == KEYS, "count == arrsize(s_remapTable)") || !ALWAYS(map))
        return;
    memcpy(s_remapTable.map, map, sizeof(s_remapTable.map));
    FrameBroadcastSystem(FRAME_MSG_KEY_REMAP, nullptr, nullptr);
}

void FrameGetKeyRemap(unsigned count, uint32_t* map) {
    if (!ALWAYS_TEXT(count == KEYS, "count == arrsize(s_remapTable)") || !ALWAYS(map))
        return;
    memcpy(map, s_remapTable.map, sizeof(s_remapTable.map));
}

bool FrameIsKeyActionHeld(uint32_t frameKey) {
    uint32_t osKey = 0;
    for (unsigned i = 0; FrameEnumOsKeys(frameKey, &i, &osKey);)
        if (FrameGetKeyState(osKey))
            return true;
    return false;
}

bool FrameEnumOsKeys(uint32_t frameKey, unsigned* enumIndex, uint32_t* osKey) {
    if (!ALWAYS(enumIndex) || !ALWAYS(osKey))
        return false;
    for (unsigned i = *enumIndex; i < KEYS; ++i) {
        if (s_remapTable.map[i] == frameKey) {
            *osKey = i;
            *enumIndex = i + 1;
            return true;
        }
    }
    *enumIndex = KEYS;
    return false;
}
