// Character select, its sort box, the slot order and the selector's list.
#include "vx/ui/char/uichselect.h"

#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/const/const.h"
#include "vx/net/cli/gcaccount.h"
#include "vx/net/cli/gctrans.h"
#include "vx/ui/char/uichselector.h"
#include "vx/ui/char/uichsummary.h"
#include "vx/ui/char/uipregame.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/controls/uictldlg.h"
#include "vx/ui/controls/uictlinput.h"
#include "vx/ui/dialog/dlgnetcancel.h"
#include "vx/ui/uiapi.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uigame.h"
#include "vx/ui/uilinks.h"
#include "vx/ui/uiscreen.h"
#include "vx/uimsg/uimsg.h"

namespace {

// Runs character select. Refresh reads the account's characters, orders them and sends each slot
// to both the parent and the selector; picks come back as notifications or control messages and
// end in Select, which updates the info pane, buttons, parent and selector. Deleting or entering a
// character disables the screen, opens a wait box and starts a transaction, whose event is then
// handled by OnEvent. The slot order is kept in a preference string, one byte per character in
// name order. A plain button list answers the same messages as the selector.
enum : TextId {
    TEXT_CREATE = 447,
    TEXT_DELETE = 448,
    TEXT_EDIT_ACCOUNT = 449,
    TEXT_LOGOUT = 450,
    TEXT_PLAY = 451,
    TEXT_EMPTY_SLOT = 447,
    TEXT_SORT_SAVED = 33901,
    TEXT_SORT_NAME = 33903,
    TEXT_SORT_PVP = 34767,
    TEXT_SORT_LABEL = 36213,
    TEXT_SLOT_COUNT = 41843,
    TEXT_PAID_RENAME = 87533,
};

constexpr uint32_t STYLE_DIALOG = 48;
constexpr uint32_t STYLE_SORT = 0x300;
constexpr uint32_t STYLE_SLOT_COUNT = 0x4000;
constexpr int32_t  TEXT_STYLE_SMALL = 8;
constexpr float    FADE_SECONDS = 0.25f;
constexpr uint32_t CLICK_SOUND = 175328;
// This record value opens the rename dialog before play; other non-zero values go to the error
// box.
constexpr uint32_t PLAY_STATUS_RENAME = 107;
// Passed to the cancel call to name which kind of transaction is meant.
constexpr uint32_t KIND_DELETE = 12, KIND_PLAY = 17;
constexpr uint32_t SELECTED_CHARS = 64;
constexpr uint32_t CTL_PRESS = 70;  // a button's press, as the player's click

// One row per button. The code becomes the child's id, by which the screen finds it again and
// tells its clicks apart.
struct Button {
    int32_t        code;
    const wchar_t* name;
    uint32_t       style;
    TextId         text;
};
// Play and create appear twice with the same text but different styles; Buttons shows one of each
// pair, depending on whether a character is selected.
constexpr Button s_buttons[] = {
    {UI_CH_SELECT_CHILD_LOGOUT, L"Logout", 0x222000, TEXT_LOGOUT},
    {UI_CH_SELECT_CHILD_PLAY, L"Play", 0x620000, TEXT_PLAY},
    {UI_CH_SELECT_CHILD_PLAY_NO_CHAR, L"PlayNoChar", 0x220000, TEXT_PLAY},
    {UI_CH_SELECT_CHILD_CREATE, L"CharCreate", 0x220000, TEXT_CREATE},
    {UI_CH_SELECT_CHILD_CREATE_NO_CHAR, L"CharCreateNoChar", 0x620000, TEXT_CREATE},
    {UI_CH_SELECT_CHILD_DELETE, L"CharDelete", 0x220002, TEXT_DELETE},
    {UI_CH_SELECT_CHILD_EDIT_ACCOUNT, L"EditAcct", 0x220000, TEXT_EDIT_ACCOUNT},
    {UI_CH_SELECT_CHILD_RENAME, L"CharRename", 0x220002, TEXT_PAID_RENAME},
};

struct StatusItem {
    TextId   text;
    uint32_t status;
};
// The rows give both the order of the drop list and the lookup by its selection in PlayAccepted,
// so one table has to serve both. Position and value differ: the first row means status 1, the
// last one 0.
constexpr StatusItem s_statuses[] = {{71971, 1}, {71968, 3}, {71969, 2}, {71970, 0}};

const UiLinks& Links() { return LinksGet<UiLinks>(); }

void PlayClick() {
    wchar_t sound[3];
    FileIdToPath(CLICK_SOUND, sound);
    UiPlaySound(sound, 0);
}

// An empty name is the mark of an empty slot throughout, both in entries and on the selector's
// cards.
bool NameEmpty(const GcCharacterRecord132& r) { return !r.name[0]; }

// One slot of the list: the slot index (-1 unassigned) and the record (all
// zero for an empty slot).
struct Entry {
    int32_t              slot;
    GcCharacterRecord132 record;
};

int CompareNames(const Entry& a, const Entry& b) { return StrCmp(a.record.name, b.record.name, GC_WORLD_NAME_CHARS); }

// Insertion sorts: lists are a few dozen entries, and equal keys keep their order.
template <class Less> void Sort(TArray<Entry>* list, Less less) {
    for (uint32_t i = 1; i < list->Count(); ++i) {
        const Entry e = (*list)[i];
        uint32_t    j = i;
        // The predicate has to be strict. One that is true for equal entries would carry an entry
        // past its equals and reverse them.
        while (j > 0 && less(e, (*list)[j - 1])) {
            (*list)[j] = (*list)[j - 1];
            --j;
        }
        (*list)[j] = e;
    }
}

// Sort rank of an entry for the player-versus-player order.
int PvpRank(const Entry& e) {
    // Lower ranks come first: 0 for a player-versus-player summary, 1 for other readable ones, 2
    // for one that fails to decode or is out of date. Rank 3 keeps the empty slots at the end.
    if (NameEmpty(e.record))
        return 3;
    UiChSummary s;
    UiChSummaryInit(&s);
    bool outOfDate = false;
    if (!UiChSummaryDecode(&s, e.record.appearanceBytes, e.record.appearance, &outOfDate) || outOfDate)
        return 2;
    return s.pvp ? 0 : 1;
}

// ---- the sort box ------------------------------------------------------------------

class SortBox : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        (void)create;
        if (const FrameId list = FrameCreate(frameId, STYLE_SORT, 0, UiCtlDropListProc, 0, nullptr)) {
            // The items have to stand in the order of the sort mode values, because the stored
            // mode is used below as the position to select.
            for (TextId text : {TEXT_SORT_SAVED, TEXT_SORT_NAME, TEXT_SORT_PVP})
                CtlDropListAddItem(list, TextEncode(text), 0);
            const uint32_t mode = PrefGetEnum(PREF_ENUM_CHAR_SORT_ORDER);
            // A stored mode outside the known ones falls back to the saved order, as it does in
            // the screen itself.
            CtlDropListSetSelection(list, mode < UI_CH_SORTS ? mode : UI_CH_SORT_SAVED);
        }
        if (const FrameId label = FrameCreate(frameId, 0x8300, 1, CtlTextProc, 0, nullptr)) {
            CtlTextSetCodedText(label, TextEncode(TEXT_SORT_LABEL));
            FrameSetTextStyle(label, TEXT_STYLE_SMALL);
        }
    }
    void OnNotify(const FrameMsgNotify* n) override {
        // Passes the list's notifications on in the box's own name, so the screen receives the
        // choice under its sort child. Ids up to 5 stop here.
        if (n && n->notifyId > 5)
            FrameNotify(frameId, n->notifyId, n->notifyData, n->notifyParam);
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (!layout)
            return;
        const FrameId label = FrameGetChild(frameId, 1), list = FrameGetChild(frameId, 0);
        const Vec2    l = FrameMeasureUnbounded(label);
        // Centres the label vertically: a label 12 high in a box 20 high starts at 4.
        FrameSetRect(label, Vec2{0, (layout->height - l.y) / 2}, l);
        const float x = l.x + FrameGetLineHeight(frameId) / 2;
        // The list gets what remains beside the label and half a line of gap, or zero width when
        // the box is too narrow, not a negative one.
        FrameSetRect(list, Vec2{x, 0}, Vec2{layout->width > x ? layout->width - x : 0, layout->height});
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (!measure || !measure->result)
            return;
        Answer(1);
        // Uses the same half-line gap as the layout, so a box given this size leaves the list its
        // natural width.
        const Vec2 l = FrameMeasureUnbounded(FrameGetChild(frameId, 1));
        const Vec2 d = FrameMeasureUnbounded(FrameGetChild(frameId, 0));
        *measure->result = Vec2{l.x + FrameGetLineHeight(frameId) / 2 + d.x, l.y > d.y ? l.y : d.y};
    }
};
int32_t SortBoxProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<SortBox>(hdr, payload, reply);
}

// ---- the screen ----------------------------------------------------------------------

FrameProc s_selectorProc = UiChSelectorProc;

// The selected name, the two counts and the sort mode drive everything the screen shows. A
// notification to the parent can end with this frame being destroyed, which is why the longer
// methods test Gone before they go on.
class CharSelect : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override;
    void OnDestroy() override;
    // Button states depend on whether the screen is enabled, so they are worked out again whenever
    // that changes.
    void OnEnable(uintptr_t enable) override {
        (void)enable;
        Buttons();
    }
    void OnShow(uintptr_t show) override { FrameShow(Child(UI_CH_SELECT_CHILD_SELECTOR), show != 0); }
    void OnEvent(const FrameMsgAppEvent* event) override;
    void OnNotify(const FrameMsgNotify* n) override;
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override;
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        (void)payload, (void)reply, (void)answered;
        // The message is acted on but left unanswered.
        if (msgId == UI_MSG_MISSION_INFO_CHANGED)
            AccountRefresh();
        return 0;
    }

private:
    // Gives 0 for a child that is missing or already being destroyed, so a dialog on its way out
    // does not block a new one.
    FrameId Child(int32_t code) const {
        if (!FrameIsValid(frameId))
            return 0;
        const FrameId child = FrameGetChild(frameId, code);
        return child && !FrameIsDestroying(child) ? child : 0;
    }
    bool Gone() const { return !FrameIsValid(frameId) || FrameIsDestroying(frameId); }
    void Destroy(int32_t code) {
        if (const FrameId child = Child(code))
            FrameDestroy(child);
    }
    // Goes through the button itself, so that a press from code takes the same branch in OnNotify
    // as a click.
    void Press(int32_t code) {
        if (const FrameId button = Child(code))
            FrameSendMsg(button, CTL_PRESS, nullptr, nullptr);
    }
    void SelectorMsg(uint32_t msgId, const void* payload, void* reply = nullptr) {
        if (const FrameId selector = Child(UI_CH_SELECT_CHILD_SELECTOR))
            FrameSendMsg(selector, msgId, payload, reply);
    }
    int32_t SelectedCard() {
        // Stays -1 when there is no selector to answer, the same value the list uses for nothing
        // picked.
        int32_t card = -1;
        SelectorMsg(UI_CH_SELECTOR_MSG_SELECTED, nullptr, &card);
        return card;
    }

    void    Buttons();
    void    SetSlotCountText();
    void    BuildList(TArray<Entry>* list, const wchar_t* extraName);
    bool    ApplySavedOrder(TArray<Entry>* list);
    void    SaveOrder(const TArray<Entry>& list);
    void    Refresh(uint32_t mode);
    void    Select(const wchar_t* name, bool notifyParent);
    void    FadeInfoOut();
    void    Play();
    void    PlayAccepted();
    void    OnDeleted(const GcCharNameRecord& result);
    void    AccountRefresh();
    void    RenameCredits();
    void    Error(uint32_t kind, uint32_t code);

    // The number of listed characters without the empty slots; below the slot count, creating is
    // allowed.
    uint32_t m_charCount = 0;
    int32_t  m_paneCounter = 0;
    // An empty string means no character is selected. Dialogs and notifications are handed a
    // pointer to this buffer.
    wchar_t  m_selectedChar[SELECTED_CHARS] = {};
    // The last card picked, kept at 0 or above, so that creation has a slot to name when nothing
    // is selected.
    int32_t  m_lastCard = 0;
    uint32_t m_slotCount = 0;
    uint32_t m_sort = UI_CH_SORT_SAVED;
};

// The children come first because the refresh fills them. The check for an account without
// characters comes last, once the count is known and the subscriptions stand.
void CharSelect::OnCreate(const FrameMsgCreate* create) {
    (void)create;
    FrameSetMouseFlags(frameId, 0, (uint32_t)-1);
    for (const Button& b : s_buttons)
        if (const FrameId button = FrameCreate(frameId, b.style, b.code, UiCtlBtnProc, 0, b.name))
            CtlBtnSetCodedText(button, TextEncode(b.text));
    if (const FrameId status = FrameCreate(frameId, 0, UI_CH_SELECT_CHILD_STATUS, UiCtlDropListProc, 0, L"StatusOverride")) {
        for (const StatusItem& s : s_statuses)
            CtlDropListAddItem(status, TextEncode(s.text), s.status);
        CtlDropListSetSelection(status, 0);
    }
    if (const FrameId selector = FrameCreate(frameId, 0, UI_CH_SELECT_CHILD_SELECTOR, s_selectorProc, 0, L"Selector"))
        FrameSetDepthLayer(selector, -1);
    if (const FrameId sort = FrameCreate(frameId, STYLE_SORT, UI_CH_SELECT_CHILD_SORT, SortBoxProc, 0, L"Sort"))
        FrameSetDepthLayer(sort, 2);
    if (const FrameId count = FrameCreate(frameId, STYLE_SLOT_COUNT, UI_CH_SELECT_CHILD_SLOT_COUNT, CtlTextProc, 0, L"SlotCount"))
        FrameSetTextStyle(count, TEXT_STYLE_SMALL);
    // Nothing below may touch the frame if it went away while its children were being made.
    if (Gone())
        return;
    RenameCredits();
    // With no name set, the refresh selects the account's current character instead.
    m_selectedChar[0] = 0;
    const uint32_t mode = PrefGetEnum(PREF_ENUM_CHAR_SORT_ORDER);
    Refresh(mode < UI_CH_SORTS ? mode : UI_CH_SORT_SAVED);
    if (Gone())
        return;
    FrameFadeOpacity(frameId, 0, 1, FADE_SECONDS, FRAME_FADE_FROM_SOURCE);
    FrameApplyForm(frameId, L"UiCharSelect");
    FrameMsgSubscribe(frameId, FRAME_MSG_APP_EVENT);
    UiMsgSubscribe<UI_MSG_MISSION_INFO_CHANGED>(frameId);
    // An account without characters starts the road to creation at once.
    if (!m_charCount)
        Press(UI_CH_SELECT_CHILD_CREATE);
}

void CharSelect::OnDestroy() {
    FrameMsgUnsubscribe(frameId, FRAME_MSG_APP_EVENT);
}

uint32_t ClampedSlotCount() { return UiChSelectSlotCount(); }

// Both counts must be up to date before this is called. The slot count is the first number of the
// text, the character count the second.
void CharSelect::SetSlotCountText() {
    if (const FrameId count = Child(UI_CH_SELECT_CHILD_SLOT_COUNT))
        CtlTextSetCodedText(count, TextEncodeParams(TEXT_SLOT_COUNT, TEXT_PARAM_NUM1, m_slotCount, TEXT_PARAM_NUM1 + 1,
                                                     m_charCount, 0));
}

// Refresh steps 2 to 4: the listed characters (and a deleted one by name),
// by name, padded with empty slots to the slot count.
void CharSelect::BuildList(TArray<Entry>* list, const wchar_t* extraName) {
    list->Clear();
    // Used after a deletion: the removed character takes its old place in the name order again, so
    // the stored positions still match the right names.
    if (extraName) {
        Entry e;
        MemZero(&e, sizeof(e));
        e.slot = -1;
        StrCopy(e.record.name, extraName, GC_WORLD_NAME_CHARS);
        list->Add(e);
    }
    Entry e;
    // The entry is wiped before each read, so nothing of the previous character remains in it. The
    // first index without a record ends the loop.
    for (unsigned i = 0; MemZero(&e, sizeof(e)), GcGetCharacterByIndex(i, &e.record); ++i) {
        // A record in another state is passed over without ending the loop, and it does not count
        // as a character.
        if (e.record.state != 0)
            continue;
        // The name is ended by force and the byte count limited, because comparing and decoding
        // below rely on both.
        e.record.name[GC_WORLD_NAME_CHARS - 1] = 0;
        if (e.record.appearanceBytes > GC_WORLD_APPEARANCE_BYTES)
            e.record.appearanceBytes = GC_WORLD_APPEARANCE_BYTES;
        e.slot = -1;
        list->Add(e);
    }
    // Taken before the padding, so empty slots do not count. An extra name does count, which
    // OnDeleted corrects.
    m_charCount = list->Count();
    m_slotCount = ClampedSlotCount();
    SetSlotCountText();
    // Name order has to come before the saved order is applied: position i of the stored string
    // belongs to the i-th name.
    Sort(list, [](const Entry& a, const Entry& b) { return CompareNames(a, b) < 0; });
    MemZero(&e, sizeof(e));
    e.slot = -1;
    // Adds nothing when there are already as many characters as slots; none of them is cut off.
    while (list->Count() < m_slotCount)
        list->Add(e);
}

// Expects the list in name order with the named entries first. Padding entries take the slots left
// free, so afterwards every entry has one; false means the stored order held an unusable value.
bool CharSelect::ApplySavedOrder(TArray<Entry>* list) {
    TArray<int32_t> slots;
    slots.SetCount(list->Count());
    const bool consistent = UiChSlotOrderApply(PrefGetString(PREF_STRING_SLOT_ORDER), list->Count(), slots.Ptr());
    for (uint32_t i = 0; i < list->Count(); ++i)
        (*list)[i].slot = slots[i];
    return consistent;
}

void CharSelect::SaveOrder(const TArray<Entry>& list) {
    uint32_t named = 0;
    // Stops at the first empty name, so the named entries must stand together at the front, as
    // BuildList leaves them. Empty slots are not stored.
    while (named < list.Count() && !NameEmpty(list[named].record))
        ++named;
    TArray<int32_t> slots;
    slots.SetCount(list.Count());
    for (uint32_t i = 0; i < list.Count(); ++i)
        slots[i] = list[i].slot;
    wchar_t stored[PREF_STRING_CHARS];
    UiChSlotOrderBuild(slots.Ptr(), named, stored);
    PrefSetString(PREF_STRING_SLOT_ORDER, stored);
}

// Rebuilds the list from the account data, fills the parent and the selector in the same order,
// then restores the selection. Both get the empty slots too, so a card's index means the same slot
// on either side.
void CharSelect::Refresh(uint32_t mode) {
    m_sort = mode < UI_CH_SORTS ? mode : UI_CH_SORT_SAVED;
    TArray<Entry> list;
    BuildList(&list, nullptr);
    if (m_sort == UI_CH_SORT_PVP) {
        Sort(&list, [](const Entry& a, const Entry& b) {
            const int ra = PvpRank(a), rb = PvpRank(b);
            return ra != rb ? ra < rb : CompareNames(a, b) < 0;
        });
    } else if (m_sort == UI_CH_SORT_SAVED) {
        // A repaired order is saved before the sort by slot, because the stored string follows the
        // names and not the slots.
        if (!ApplySavedOrder(&list))
            SaveOrder(list);
        Sort(&list, [](const Entry& a, const Entry& b) { return a.slot < b.slot; });
    }

    // Both receivers are emptied before the first slot is added, or the old entries would shift
    // the new indices.
    FrameNotify(frameId, UI_CHSELECT_NOTIFY_CLEAR_SLOTS, 0, 0);
    SelectorMsg(UI_CH_SELECTOR_MSG_CLEAR, nullptr);
    for (const Entry& e : list) {
        // Tested on every pass, since the notification in the previous one may have ended the
        // screen.
        if (Gone())
            return;
        if (NameEmpty(e.record)) {
            const UiPregameSlotAdd add = {};
            FrameNotify(frameId, UI_CHSELECT_NOTIFY_ADD_SLOT, (uintptr_t)&add, 0);
            const UiChSelectorAdd card = {nullptr, nullptr};
            SelectorMsg(UI_CH_SELECTOR_MSG_ADD, &card);
            continue;
        }
        // One figure is offered to both the parent and the selector. The hold from its creation is
        // released below, so a receiver that keeps the figure needs a hold of its own.
        const HUiChModel      model = UiChModelCreate();
        const UiPregameSlotAdd add = {e.record.name, e.record.appearanceBytes, e.record.appearance, model};
        FrameNotify(frameId, UI_CHSELECT_NOTIFY_ADD_SLOT, (uintptr_t)&add, 0);
        const UiChSelectorAdd card = {&e.record, model};
        SelectorMsg(UI_CH_SELECTOR_MSG_ADD, &card);
        if (model)
            HandleClose(model);
    }
    if (Gone())
        return;
    if (m_selectedChar[0]) {
        // Select writes to m_selectedChar, so the name is passed from a copy and not from the
        // buffer being written.
        wchar_t name[SELECTED_CHARS];
        StrCopy(name, m_selectedChar, SELECTED_CHARS);
        Select(name, true);
    } else {
        GcCharacterRecord132 current;
        // Asks for the current character with a null name. One whose state is not 0 is not in the
        // list, so nothing is selected then.
        GcGetCharacterInfo(nullptr, &current);
        current.name[GC_WORLD_NAME_CHARS - 1] = 0;
        Select(current.state == 0 ? current.name : L"", true);
    }
    const int32_t card = SelectedCard();
    // Read after the selection has reached the selector; with no card picked it becomes 0.
    m_lastCard = card < 0 ? 0 : card;
}

// The one place a selection takes effect: the name is stored first, then the info pane, the
// buttons, the parent and the selector follow it. A null or empty name clears the selection.
void CharSelect::Select(const wchar_t* name, bool notifyParent) {
    StrCopy(m_selectedChar, name ? name : L"", SELECTED_CHARS);
    if (m_selectedChar[0]) {
        // An existing pane is reused with the new name, even one that was faded out; one is
        // created only when there is none.
        if (const FrameId pane = Child(UI_CH_SELECT_CHILD_INFO)) {
            FrameSendMsg(pane, UI_CH_INFO_MSG_SHOW, m_selectedChar, nullptr);
            FrameFadeOpacity(pane, 0, 1, FADE_SECONDS, 0);
        } else if (const FrameId created = FrameCreate(frameId, 0, UI_CH_SELECT_CHILD_INFO, UiChInfoProc,
                                                       (uintptr_t)m_selectedChar, L"Info")) {
            // Applied again because the pane did not exist when the form was applied in OnCreate.
            FrameApplyForm(frameId, L"UiCharSelect");
            FrameAddClass(created, UiChInfoBackgroundPaint, 0);
            FrameSetDepthLayer(created, 1);
            FrameFadeOpacity(created, 0, 1, FADE_SECONDS, FRAME_FADE_FROM_SOURCE);
        }
    } else {
        FadeInfoOut();
    }
    if (Gone())
        return;
    Buttons();
    // Left out when the request came in as a control message, so the sender does not hear its own
    // choice back.
    if (notifyParent)
        FrameNotify(frameId, UI_CHSELECT_NOTIFY_SELECTED, m_selectedChar[0] ? (uintptr_t)m_selectedChar : 0, 0);
    if (Gone())
        return;
    SelectorMsg(UI_CH_SELECTOR_MSG_SELECT, m_selectedChar[0] ? m_selectedChar : nullptr);
}

void CharSelect::FadeInfoOut() {
    if (const FrameId pane = Child(UI_CH_SELECT_CHILD_INFO))
        FrameFadeOpacity(pane, 1, 0, FADE_SECONDS, 0);
}

// Sets all the button states from whether the screen is enabled, whether a character is selected
// and the two counts. It has to be called after a change to any of these.
void CharSelect::Buttons() {
    if (Gone())
        return;
    const bool E = FrameIsEnabled(frameId) != 0, S = m_selectedChar[0] != 0;
    FrameShow(Child(UI_CH_SELECT_CHILD_PLAY), S);
    FrameShow(Child(UI_CH_SELECT_CHILD_CREATE), S);
    FrameShow(Child(UI_CH_SELECT_CHILD_PLAY_NO_CHAR), !S);
    FrameShow(Child(UI_CH_SELECT_CHILD_CREATE_NO_CHAR), !S);
    // With 5 characters in 5 slots both create buttons are disabled; with 4 they work.
    const bool create = E && m_charCount < m_slotCount;
    FrameEnable(Child(UI_CH_SELECT_CHILD_CREATE), create);
    FrameEnable(Child(UI_CH_SELECT_CHILD_CREATE_NO_CHAR), create);
    FrameEnable(Child(UI_CH_SELECT_CHILD_DELETE), E && m_charCount > 0 && S);
    FrameEnable(Child(UI_CH_SELECT_CHILD_RENAME), E && m_charCount > 0 && S && UiChSelectRenamesLeft() > 0);
    FrameEnable(Child(UI_CH_SELECT_CHILD_EDIT_ACCOUNT), E);
    FrameEnable(Child(UI_CH_SELECT_CHILD_LOGOUT), E);
    FrameEnable(Child(UI_CH_SELECT_CHILD_PLAY), E && S);
    // Shown without a selection but enabled only with one, so while visible it is a disabled play
    // button.
    FrameEnable(Child(UI_CH_SELECT_CHILD_PLAY_NO_CHAR), E && S);
    FrameEnable(Child(UI_CH_SELECT_CHILD_STATUS), E && S);
}

void CharSelect::RenameCredits() {
    const bool left = UiChSelectRenamesLeft() > 0;
    if (const FrameId rename = Child(UI_CH_SELECT_CHILD_RENAME)) {
        FrameEnable(rename, left && m_selectedChar[0] && FrameIsEnabled(frameId));
        // Without renames left the button becomes invisible through its opacity, while the frame
        // itself stays in place.
        FrameSetOpacity(rename, left ? 1.0f : 0.0f);
    }
}

void CharSelect::Error(uint32_t kind, uint32_t code) {
    // An earlier error box is removed first, since the new one takes the same child id.
    Destroy(UI_CH_SELECT_CHILD_ERROR);
    UiErrorRecord record;
    MemZero(&record, sizeof(record));
    record.code = code;
    UiErrorBoxCreate(frameId, UI_CH_SELECT_CHILD_ERROR, kind, &record);
}

// Looks at the character's record before asking for anything: it may need a new name, carry an
// error, or already be the current character. Only in the remaining case is a selection
// transaction started.
void CharSelect::Play() {
    if (!ALWAYS_TEXT(m_selectedChar[0], "m_selectedChar[0]"))
        return;
    GcCharacterRecord132 record;
    GcGetCharacterInfo(m_selectedChar, &record);
    if (record.value == PLAY_STATUS_RENAME) {
        if (!Child(UI_CH_SELECT_CHILD_RENAME_DIALOG))
            if (const FrameId dialog = FrameCreate(frameId, STYLE_DIALOG, UI_CH_SELECT_CHILD_RENAME_DIALOG,
                                                   UiChRenameProc, (uintptr_t)m_selectedChar, nullptr))
                FrameAddClass(dialog, UiCtlDlgProc, 0);
        return;
    }
    if (record.value) {
        Destroy(UI_CH_SELECT_CHILD_ERROR);
        UiErrorBoxCreateCode(frameId, UI_CH_SELECT_CHILD_ERROR, record.value);
        return;
    }
    wchar_t current[GC_CHARACTER_NAME_CHARS];
    GcGetCharacterName(current, GC_CHARACTER_NAME_CHARS);
    // The selected character is already the current one, so there is nothing to wait for.
    if (!StrCmp(current, m_selectedChar, GC_CHARACTER_NAME_CHARS)) {
        PlayAccepted();
        return;
    }
    FrameEnable(frameId, 0);
    // The wait box must exist before the answer arrives, because OnEvent drops a selection result
    // when it finds no such box.
    DlgNetCancelCreate(frameId, UI_CH_SELECT_CHILD_PLAY_WAIT);
    UiMsgBroadcast<UI_MSG_GAME_EXIT>({0, 0});
    Links().gcSelectCharacter(m_selectedChar);
}

// The scene hears the character with what the Game frame needs to enter:
// its key, the status to show, and the place the summary names.
void CharSelect::PlayAccepted() {
    GcCharacterRecord132 record;
    GcGetCharacterInfo(m_selectedChar, &record);
    // The record has to be that of the selected name, or the key and place below would belong to
    // somebody else.
    if (!ALWAYS_TEXT(!StrCmp(m_selectedChar, record.name, GC_WORLD_NAME_CHARS),
                     "!StrCmp(characterName, characterInfo.characterName)"))
        return;
    UiChSummary summary;
    UiChSummaryInit(&summary);
    const bool valid = UiChSummaryDecode(&summary, record.appearanceBytes, record.appearance, nullptr);
    UiGameCharacter character;
    MemZero(&character, sizeof(character));
    MemCopy(character.key, record.characterId, UI_GAME_KEY_BYTES);
    // Points into the screen's own buffer, so the receiver has to copy the name if it needs it
    // after the notification.
    character.name = m_selectedChar;
    const FrameId status = Child(UI_CH_SELECT_CHILD_STATUS);
    const int32_t item = status ? CtlDropListGetSelection(status) : -1;
    // Translates the list position through the table: position 1 gives status 3. With no list or
    // no selection the status is 1.
    character.friendStatus = item >= 0 && (uint32_t)item < arrsize(s_statuses) ? s_statuses[item].status : 1;
    // CONST_MAPS is one past the last valid map and stands for no known place, both for an
    // unreadable summary and for a map id out of range.
    character.lastMap = valid && summary.mapId < CONST_MAPS ? summary.mapId : CONST_MAPS;
    // Without a readable summary the key stays zero from the clearing above.
    if (valid)
        MemCopy(character.savedKey, summary.locationKey, UI_GAME_KEY_BYTES);
    FrameNotify(frameId, UI_CHSELECT_NOTIFY_PLAY, (uintptr_t)&character, 0);
}

void CharSelect::OnEvent(const FrameMsgAppEvent* event) {
    if (!event || event->sourceKey != 0)
        return;
    // 1 is the result that both transactions below let pass without a success or an error, so an
    // event without enough data ends the wait quietly.
    uint32_t result = 1;
    if (event->data && event->bytes >= sizeof(result))
        MemCopy(&result, event->data, sizeof(result));
    switch (event->code) {
    case 26: AccountRefresh(); break;
    case GC_WORLD_CODE_DELETE: {
        if (!Child(UI_CH_SELECT_CHILD_DELETE_WAIT))
            return;  // not this screen's request
        // The wait box goes and the screen is enabled before the result is looked at, so success,
        // failure and cancelling all give the screen back.
        Destroy(UI_CH_SELECT_CHILD_DELETE_WAIT);
        FrameEnable(frameId, 1);
        GcCharNameRecord deleted;
        MemZero(&deleted, sizeof(deleted));
        // Copies no more than the event carries and no more than the record holds; the rest stays
        // zero and the name is ended below.
        if (event->data)
            MemCopy(&deleted, event->data, event->bytes < sizeof(deleted) ? event->bytes : sizeof(deleted));
        deleted.name[GC_WORLD_NAME_CHARS - 1] = 0;
        if (result == 0)
            OnDeleted(deleted);
        else if (result != 1)
            Error(GC_WORLD_CODE_DELETE, result);
        break;
    }
    case GC_WORLD_CODE_SELECT:
        if (!Child(UI_CH_SELECT_CHILD_PLAY_WAIT))
            return;
        Destroy(UI_CH_SELECT_CHILD_PLAY_WAIT);
        FrameEnable(frameId, 1);
        if (result == 0) {
            // The selection may have been cleared while the answer was on its way; then there is
            // nobody to enter with.
            if (m_selectedChar[0])
                PlayAccepted();
        } else if (result != 1) {
            Error(GC_WORLD_CODE_SELECT, result);
        }
        break;
    // A new character appears through a full rebuild in the present sort mode.
    case GC_WORLD_CODE_CREATE: Refresh(m_sort); break;
    default: break;
    }
}

// Takes the character out of the parent, the selector and the stored order, then rebuilds. The
// order is mended before the refresh because the refresh reads it.
void CharSelect::OnDeleted(const GcCharNameRecord& deleted) {
    FrameNotify(frameId, UI_CHSELECT_NOTIFY_REMOVED, (uintptr_t)deleted.name, 0);
    if (Gone())
        return;
    SelectorMsg(UI_CH_SELECTOR_MSG_REMOVE, deleted.name);
    m_selectedChar[0] = 0;
    Buttons();
    FadeInfoOut();
    // The others keep their places: the order is read with the deleted name
    // still in it, then its position goes.
    TArray<Entry> list;
    // With A, B, C in slots 2, 0, 1, deleting B must leave A in 2 and C in 1. Read without B, the
    // second byte would give C the slot 0.
    BuildList(&list, deleted.name);
    ApplySavedOrder(&list);
    for (uint32_t i = 0; i < list.Count(); ++i)
        if (!StrCmp(list[i].record.name, deleted.name, GC_WORLD_NAME_CHARS)) {
            list.RemoveAt(i);
            break;
        }
    // Saved whether or not the stored order was consistent, so the result of the call above is not
    // needed.
    SaveOrder(list);
    // The count still includes the deleted name that BuildList put back, so 1 means the last
    // character is gone.
    const uint32_t before = m_charCount;
    m_charCount = before ? before - 1 : 0;
    if (before == 1) {
        m_selectedChar[0] = 0;
        FadeInfoOut();
        Buttons();
        SelectorMsg(UI_CH_SELECTOR_MSG_SELECT, nullptr);
        // With nobody left the parent is sent on to creation, at slot 0.
        FrameNotify(frameId, UI_CHSELECT_NOTIFY_CREATE, 0, 0);
        if (Gone())
            return;
    }
    Refresh(m_sort);
}

// Takes up a changed account without rebuilding the list, so the existing cards and the selection
// stay. Slots can only be added here; a smaller count waits for the next refresh.
void CharSelect::AccountRefresh() {
    FrameApplyForm(frameId, L"UiCharSelect");
    const uint32_t slots = ClampedSlotCount();
    // Going from 4 to 6 slots adds two empty ones, to the parent and the selector alike, which
    // keeps their indices in step.
    for (uint32_t n = m_slotCount; n < slots && !Gone(); ++n) {
        const UiPregameSlotAdd add = {};
        FrameNotify(frameId, UI_CHSELECT_NOTIFY_ADD_SLOT, (uintptr_t)&add, 0);
        const UiChSelectorAdd card = {nullptr, nullptr};
        SelectorMsg(UI_CH_SELECTOR_MSG_ADD, &card);
    }
    if (Gone())
        return;
    if (slots > m_slotCount)
        m_slotCount = slots;
    RenameCredits();
    SetSlotCountText();
    Buttons();
}

// Answers the screen's own messages and marks them as answered; others are left with the flag
// untouched and 0 returned.
int32_t CharSelect::OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) {
    switch (msgId) {
    case UI_CHSELECT_MSG_LAST_CARD:
        *answered = true;
        if (reply)
            *(int32_t*)reply = m_lastCard;
        return 1;
    case UI_CH_SELECT_MSG_PLAY_NAME:
        *answered = true;
        Select((const wchar_t*)payload, false);
        // Selecting may clear the name, and a disabled screen is already waiting for a dialog or
        // an answer, so either one stops the play.
        if (m_selectedChar[0] && FrameIsEnabled(frameId))
            Play();
        return 1;
    case UI_CHSELECT_MSG_SELECTED:
        *answered = true;
        Select((const wchar_t*)payload, false);
        return 1;
    case UI_CHSELECT_MSG_REFRESH:
        *answered = true;
        Refresh(m_sort);
        return 1;
    default: return 0;
    }
}

void CharSelect::OnNotify(const FrameMsgNotify* n) {
    if (!n)
        return;
    const uint32_t code = n->notifyId;
    // Covers the clicks of the screen's children in one place; a control with id 0 makes no sound.
    if (code == CTL_BTN_NOTIFY_CLICKED && n->controlId != 0)
        PlayClick();
    switch (n->controlId) {
    case UI_CH_SELECT_CHILD_LOGOUT:
        if (code == CTL_BTN_NOTIFY_CLICKED)
            FrameNotify(frameId, UI_CHSELECT_NOTIFY_LOGOUT, 0, 0);
        break;
    case UI_CH_SELECT_CHILD_PLAY:
    case UI_CH_SELECT_CHILD_PLAY_NO_CHAR:
        if (code == CTL_BTN_NOTIFY_CLICKED && m_selectedChar[0])
            Play();
        break;
    case UI_CH_SELECT_CHILD_CREATE:
    case UI_CH_SELECT_CHILD_CREATE_NO_CHAR:
        if (code == CTL_BTN_NOTIFY_CLICKED) {
            const int32_t card = SelectedCard();
            // The new character goes to the picked card, or to the last one picked when there is
            // none at present.
            const int32_t slot = card < 0 ? m_lastCard : card;
            m_selectedChar[0] = 0;
            FrameNotify(frameId, UI_CHSELECT_NOTIFY_CREATE, (uintptr_t)(uint32_t)slot, 0);
        }
        break;
    case UI_CH_SELECT_CHILD_DELETE:
        // The name must be set because the dialog is created for it, and a dialog that is still
        // open is not created twice.
        if (code == CTL_BTN_NOTIFY_CLICKED && ALWAYS_TEXT(m_selectedChar[0], "m_selectedChar[0]") &&
            !Child(UI_CH_SELECT_CHILD_DELETE_DIALOG))
            if (const FrameId dialog = FrameCreate(frameId, STYLE_DIALOG, UI_CH_SELECT_CHILD_DELETE_DIALOG,
                                                   UiChDeleteProc, (uintptr_t)m_selectedChar, nullptr))
                FrameAddClass(dialog, UiCtlDlgProc, 0);
        break;
    case UI_CH_SELECT_CHILD_EDIT_ACCOUNT:
        if (code == CTL_BTN_NOTIFY_CLICKED)
            FrameNotify(frameId, UI_CHSELECT_NOTIFY_EDIT_ACCOUNT, 0, 0);
        break;
    case UI_CH_SELECT_CHILD_RENAME:
        if (code == CTL_BTN_NOTIFY_CLICKED && m_selectedChar[0] && !Child(UI_CH_SELECT_CHILD_PAID_RENAME_DIALOG))
            if (const FrameId dialog = FrameCreate(frameId, STYLE_DIALOG, UI_CH_SELECT_CHILD_PAID_RENAME_DIALOG,
                                                   UiChPaidRenameProc, (uintptr_t)m_selectedChar, nullptr))
                FrameAddClass(dialog, UiCtlDlgProc, 0);
        break;
    case UI_CH_SELECT_CHILD_DELETE_DIALOG:
    case UI_CH_SELECT_CHILD_PAID_RENAME_DIALOG:
    case UI_CH_SELECT_CHILD_RENAME_DIALOG:
        // While one of these dialogs is open the screen is disabled, so its buttons cannot start a
        // second action underneath.
        if (code == FRAME_NOTIFY_CHILD_CREATED)
            FrameEnable(frameId, 0);
        else if (code == FRAME_NOTIFY_CHILD_DESTROYED)
            FrameEnable(frameId, 1);
        else if (code == UI_CH_DIALOG_NOTIFY_DONE && n->controlId == UI_CH_SELECT_CHILD_DELETE_DIALOG) {
            // Copied out because the text belongs to the sender, while the deletion goes on after
            // further calls on this frame.
            wchar_t name[GC_WORLD_NAME_CHARS];
            StrCopy(name, n->notifyData ? (const wchar_t*)n->notifyData : L"", GC_WORLD_NAME_CHARS);
            FrameEnable(frameId, 0);
            // As with play, the wait box comes before the request: the deletion's event is ignored
            // without it.
            DlgNetCancelCreate(frameId, UI_CH_SELECT_CHILD_DELETE_WAIT);
            Links().gcDeleteCharacter(name);
        } else if (code == UI_CH_DIALOG_NOTIFY_DONE && n->notifyData) {
            // Copied whole, since the names are still needed after the notification to the parent.
            const UiChRenamePair pair = *(const UiChRenamePair*)n->notifyData;
            FadeInfoOut();
            // The selection follows the new name, otherwise the pane, the play request and the
            // next refresh would look for the old one.
            StrCopy(m_selectedChar, pair.newName, UI_CH_NAME_CHARS);
            if (const FrameId pane = Child(UI_CH_SELECT_CHILD_INFO)) {
                FrameSendMsg(pane, UI_CH_INFO_MSG_SHOW, m_selectedChar, nullptr);
                FrameFadeOpacity(pane, 0, 1, FADE_SECONDS, 0);
            }
            const UiPregameRename rename = {pair.oldName, pair.newName};
            FrameNotify(frameId, UI_CHSELECT_NOTIFY_RENAMED, (uintptr_t)&rename, 0);
            if (Gone())
                return;
            SelectorMsg(UI_CH_SELECTOR_MSG_RENAME, &pair);
            // A character renamed before play goes on to play.
            if (n->controlId == UI_CH_SELECT_CHILD_RENAME_DIALOG && FrameIsEnabled(frameId))
                Play();
        }
        break;
    case UI_CH_SELECT_CHILD_SELECTOR:
        if (code == UI_CH_SELECTOR_NOTIFY_CARD && n->notifyData) {
            // Copied because selecting sends messages back to the selector. An empty card has a
            // null name, and Select then clears the selection.
            const UiChSelectorNotify card = *(const UiChSelectorNotify*)n->notifyData;
            Select(card.name, true);
            if (Gone())
                return;
            m_lastCard = card.card < 0 ? 0 : card.card;
            // A card picked twice acts as a button: one with a character plays, an empty one
            // starts creation.
            if (card.activate)
                Press(card.name ? UI_CH_SELECT_CHILD_PLAY : UI_CH_SELECT_CHILD_CREATE_NO_CHAR);
        }
        break;
    case UI_CH_SELECT_CHILD_SORT:
        // Values outside the sort modes are ignored. A valid one is stored first, so it also holds
        // the next time the screen opens.
        if (code == CTL_DROPLIST_NOTIFY_SELECTED && n->notifyData < UI_CH_SORTS) {
            PrefSetEnum(PREF_ENUM_CHAR_SORT_ORDER, (uint32_t)n->notifyData);
            Refresh((uint32_t)n->notifyData);
        }
        break;
    case UI_CH_SELECT_CHILD_DELETE_WAIT:
        if (code == DLG_NET_CANCEL_NOTIFY_CANCEL) {
            // This disables the wait box and not the screen. The box stays until the transaction's
            // event arrives, where OnEvent removes it.
            FrameEnable(n->frameId, 0);
            Links().gcCancelTransactions(KIND_DELETE);
        }
        break;
    case UI_CH_SELECT_CHILD_PLAY_WAIT:
        if (code == DLG_NET_CANCEL_NOTIFY_CANCEL) {
            FrameEnable(n->frameId, 0);
            Links().gcCancelTransactions(KIND_PLAY);
        }
        break;
    case UI_CH_SELECT_CHILD_ERROR:
        // Either answer closes the box and gives the screen back.
        if (code == UI_BOX_NOTIFY_DONE || code == UI_BOX_NOTIFY_YES) {
            if (FrameIsValid(n->frameId) && !FrameIsDestroying(n->frameId))
                FrameDestroy(n->frameId);
            FrameEnable(frameId, 1);
        }
        break;
    default: break;
    }
}

// ---- the selector's list ---------------------------------------------------------------

// One button per slot stacked from the top: a click picks its card, a
// second click on the picked card activates it.
class SelectorList : public UiCtlBase {
public:
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        *answered = true;
        switch (msgId) {
        case UI_CH_SELECTOR_MSG_ADD: {
            const UiChSelectorAdd* add = (const UiChSelectorAdd*)payload;
            Card card = {};
            if (add && add->record)
                StrCopy(card.name, add->record->name, UI_CH_NAME_CHARS);
            // The card is added before its button, because the button takes its text from the card
            // and its child id from the card's index.
            m_cards.Add(card);
            MakeButton(m_cards.Count() - 1);
            return 1;
        }
        case UI_CH_SELECTOR_MSG_CLEAR:
            m_cards.Clear();
            // The selection is an index into the cards, so it goes together with them.
            m_selected = -1;
            FrameDestroyChildren(frameId);
            return 1;
        case UI_CH_SELECTOR_MSG_SELECT: {
            const wchar_t* name = (const wchar_t*)payload;
            if (!name || !name[0]) {
                m_selected = -1;
                return 1;
            }
            // Empty cards are passed over, and a name that matches no card leaves the selection as
            // it was.
            for (uint32_t i = 0; i < m_cards.Count(); ++i)
                if (m_cards[i].name[0] && !StrCmp(m_cards[i].name, name, UI_CH_NAME_CHARS)) {
                    m_selected = (int32_t)i;
                    break;
                }
            return 1;
        }
        case UI_CH_SELECTOR_MSG_SELECTED:
            if (reply)
                *(int32_t*)reply = m_selected;
            return 1;
        case UI_CH_SELECTOR_MSG_REMOVE: {
            const wchar_t* name = (const wchar_t*)payload;
            for (uint32_t i = 0; name && i < m_cards.Count(); ++i)
                if (!StrCmp(m_cards[i].name, name, UI_CH_NAME_CHARS)) {
                    // The card stays as an empty slot, so the indices of the cards after it do not
                    // move.
                    m_cards[i].name[0] = 0;
                    MakeButton(i);
                    break;
                }
            return 1;
        }
        case UI_CH_SELECTOR_MSG_RENAME: {
            const UiChRenamePair* pair = (const UiChRenamePair*)payload;
            for (uint32_t i = 0; pair && i < m_cards.Count(); ++i)
                if (!StrCmp(m_cards[i].name, pair->oldName, UI_CH_NAME_CHARS)) {
                    // The position is kept; the button is made again to show the new name.
                    StrCopy(m_cards[i].name, pair->newName, UI_CH_NAME_CHARS);
                    MakeButton(i);
                    break;
                }
            return 1;
        }
        default: *answered = false; return 0;
        }
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n || n->notifyId != CTL_BTN_NOTIFY_CLICKED || n->controlId < 0 || (uint32_t)n->controlId >= m_cards.Count())
            return;
        const int32_t index = n->controlId;
        // Compared before the selection is changed. The first click on card 2 reports it as
        // picked, the next one also sets the activate flag.
        const bool    again = index == m_selected;
        m_selected = index;
        // The name points into the card array, so it is good for the duration of the notification.
        const UiChSelectorNotify card = {m_cards[index].name[0] ? m_cards[index].name : nullptr, again ? 1u : 0u, index};
        FrameNotify(frameId, UI_CH_SELECTOR_NOTIFY_CARD, (uintptr_t)&card, 0);
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (!layout)
            return;
        // Heights count upwards from the bottom: in a list 100 high, buttons 20 high are placed at
        // 80, 60 and so on.
        float top = layout->height;
        for (uint32_t i = 0; i < m_cards.Count(); ++i) {
            const FrameId button = FrameGetChild(frameId, (int32_t)i);
            const Vec2    size = FrameMeasure(button, Vec2{layout->width, 0});
            top -= size.y;
            FrameSetRect(button, Vec2{0, top}, Vec2{size.x, size.y});
        }
    }

private:
    struct Card {
        wchar_t name[UI_CH_NAME_CHARS];
    };
    // Replaces the button of one card. The child id equals the card's index, which clicks and
    // layout both depend on.
    void MakeButton(uint32_t index) {
        if (const FrameId old = FrameGetChild(frameId, (int32_t)index))
            FrameDestroy(old);
        const FrameId button = FrameCreate(frameId, 0x220000, (int32_t)index, UiCtlBtnProc, 0, nullptr);
        if (!button)
            return;
        if (m_cards[index].name[0])
            CtlBtnSetText(button, m_cards[index].name);
        else
            CtlBtnSetCodedText(button, TextEncode(TEXT_EMPTY_SLOT));
        // A replaced button has no place yet, and its size may differ from the old one's.
        FrameInvalidateLayout(frameId);
    }
    TArray<Card> m_cards;
    // The index of the picked card, or -1 for none.
    int32_t      m_selected = -1;
};

}  // namespace

int32_t UiChSelectProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<CharSelect>(hdr, payload, reply);
}

int32_t UiChSelectorListProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<SelectorList>(hdr, payload, reply);
}

uint32_t UiChSelectSlotCount() {
    // Two slots come with every account: 3 more make 5. The maximum caps the sum.
    const uint32_t slots = 2 + GcAccountGetCount(UI_CH_ACCOUNT_COUNT_SLOTS);
    return slots < UI_CH_SELECT_MAX_SLOTS ? slots : UI_CH_SELECT_MAX_SLOTS;
}

uint32_t UiChSelectRenamesLeft() {
    const uint32_t credits = GcAccountGetCount(UI_CH_ACCOUNT_COUNT_RENAMES), used = GcGetRenameCount();
    // With 3 credits and 1 used, 2 are left. The comparison keeps the unsigned difference from
    // wrapping when more were used than credited.
    return credits > used ? credits - used : 0;
}

// Turns the stored string into one slot per entry, each from 0 to count - 1 and used once. The
// array must have room for count values. False reports a value that was out of range or taken
// twice, and the slots are complete even then.
bool UiChSlotOrderApply(const wchar_t* stored, uint32_t count, int32_t* slots) {
    if (!count)
        return true;
    if (!ALWAYS(slots))
        return false;
    // Two bytes a unit, low byte first; the bytes end at the first zero or
    // with the preference's storage.
    uint8_t  bytes[PREF_STRING_MAX_CHARS * 2];
    uint32_t length = 0;
    for (uint32_t u = 0; stored && u < PREF_STRING_MAX_CHARS && stored[u]; ++u) {
        // The unit 0x0103 gives the bytes 3 and 1, that is slots 2 and 0.
        bytes[length++] = (uint8_t)(stored[u] & 0xFF);
        bytes[length++] = (uint8_t)((uint16_t)stored[u] >> 8);
    }
    // An odd number of entries leaves a zero in the high byte of the last unit, so the end has to
    // be searched by bytes and not by units.
    for (uint32_t i = 0; i < length; ++i)
        if (!bytes[i]) {
            length = i;
            break;
        }
    TArray<uint8_t> taken;
    taken.SetCount(count);
    MemZero(taken.Ptr(), count);
    bool consistent = true;
    // With count 4 and bytes 3, 1, 3 the first two entries get slots 2 and 0. The third repeats
    // slot 2 and the fourth has no byte, so the second pass gives them 1 and 3, and the result is
    // false.
    for (uint32_t i = 0; i < count; ++i) {
        slots[i] = -1;
        // Being past the end is no inconsistency: padding entries are not stored and take free
        // slots.
        if (i >= length)
            continue;
        // Bytes hold the slot plus one, so zero can end the string. A byte of 0x80 or more turns
        // negative and is refused.
        const int32_t v = (int32_t)(int8_t)bytes[i] - 1;
        if (v >= 0 && (uint32_t)v < count && !taken[v]) {
            slots[i] = v;
            taken[v] = 1;
        } else {
            consistent = false;
        }
    }
    // The search goes on from the last slot handed out. There are as many slots as entries, so a
    // free one remains for each entry still waiting.
    uint32_t next = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (slots[i] >= 0)
            continue;
        while (next < count && taken[next])
            ++next;
        slots[i] = (int32_t)next;
        taken[next] = 1;
    }
    return consistent;
}

// The inverse of the read: slots come in name order, for the named characters only. The buffer
// needs PREF_STRING_CHARS units and is cleared first, which also ends the string.
void UiChSlotOrderBuild(const int32_t* slots, uint32_t namedCount, wchar_t out[PREF_STRING_CHARS]) {
    MemZero(out, PREF_STRING_CHARS * sizeof(wchar_t));
    if (!slots)
        return;
    // Within the preference, leaving its terminator; a slot that does not
    // fit a signed byte ends the string (the read gives it the lowest free).
    const uint32_t room = PREF_STRING_MAX_CHARS * 2;
    for (uint32_t i = 0; i < namedCount && i < room; ++i) {
        if (slots[i] < 0 || slots[i] >= (int32_t)UI_CH_SELECT_MAX_SLOTS) {
            LogMsg(LOG_WARNING, "SlotOrder: position %u has slot %d, kept from there on by name", i, slots[i]);
            break;
        }
        const uint32_t b = (uint32_t)slots[i] + 1;
        // Even positions fill the low byte and odd ones the high byte: slots 2, 0, 1 become the
        // units 0x0103 and 0x0002.
        out[i / 2] = (wchar_t)(out[i / 2] | (i & 1 ? b << 8 : b));
    }
}
