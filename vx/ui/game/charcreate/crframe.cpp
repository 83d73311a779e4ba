// The creation frame, its wizard buttons and the campaign, profession, sex
// and name pages; the look pages, the doll, the camera help and the state
// strip are in crpages.h.
#include "vx/ui/game/charcreate/crframe.h"

#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "net/login/gccharlist.h"
#include "net/login/gcworldmsg.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/const/const.h"
#include "vx/const/constmission.h"
#include "vx/const/programmer/constchar.h"
#include "vx/item/cli/itcliapi.h"
#include "vx/pref/pref.h"
#include "vx/ui/char/uipregame.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/dialog/dlgnetcancel.h"
#include "vx/ui/game/charcreate/crbutton.h"
#include "vx/ui/game/charcreate/crcontext.h"
#include "vx/ui/game/charcreate/crpages.h"
#include "vx/ui/uiapi.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uigame.h"
#include "vx/ui/uilinks.h"
#include "vx/ui/uinamecreator.h"
#include "vx/ui/uiscreen.h"
#include "vx/uimsg/uimsg.h"

namespace {

// Runs the creation wizard, from the campaign page to the answer that lets the new character enter
// the game. CreateFrame owns the context and hands it to its pages; their notifies move the state,
// and the context's state message makes Build show the children of the new state. The create
// button leads to RequestCreation, the server's reply to Accepted or Failed, and after Accepted
// the selection's answer reaches OnEvent, which reports to the parent frame. Messages about items
// and professions are passed on to the context, which is stepped once a frame tick.
constexpr TextId   STATE_TITLES[CR_STATES] = {362, 364, 366, 360, 361, 365};
// Titles and forms are indexed by state, so both must follow the order of the CR_STATE_ values.
constexpr const wchar_t* STATE_FORMS[CR_STATES] = {
    L"CharCreate-StateChapterSelection", L"CharCreate-StateProfession", L"CharCreate-StateSex",
    L"CharCreate-StateAppearance",       L"CharCreate-StateBody",       L"CharCreate-StateName"};
constexpr uint32_t CLICK_SOUND = 175328, TYPING_SOUND = 175334;
constexpr int32_t  NAME_CHILD_LABEL = 0, NAME_CHILD_CREATOR = 1;
constexpr TextId   TEXT_NAME_LABEL = 359;
constexpr int32_t  NAME_LABEL_FONT = 7;
constexpr uint32_t NAME_LABEL_COLOR = 0xFFFFEAB8;
constexpr float    NAME_GAP = 16;
constexpr uint32_t ERROR_KIND_PLAY = 35;
constexpr uint32_t SUMMARY_MAX = 64;
constexpr uint32_t FRIEND_STATUS_ONLINE = 1;

const UiLinks& Links() { return LinksGet<UiLinks>(); }

void PlayUiSound(uint32_t fileId) {
    wchar_t sound[3];
    FileIdToPath(fileId, sound);
    UiPlaySound(sound, 0);
}

void Click() { PlayUiSound(CLICK_SOUND); }

// The name page: a label over the name creator in the box frame; the
// context hears whether the name is usable on every change.
class NamePage : public UiCtlBase {
public:
    // The context may be null; OnNotify tests it, the other methods do without it.
    void OnCreate(const FrameMsgCreate* create) override {
        m_context = create ? (CrContext*)create->createParam : nullptr;
        if (const FrameId label = FrameCreate(frameId, 0x300, NAME_CHILD_LABEL, CtlTextProc, 0, nullptr)) {
            FrameSetTextStyle(label, NAME_LABEL_FONT);
            CtlTextSetColor(label, NAME_LABEL_COLOR);
            CtlTextSetCodedText(label, TextEncode(TEXT_NAME_LABEL));
        }
        FrameCreate(frameId, 0x300, NAME_CHILD_CREATOR, UiNameCreatorProc, UI_NAME_CREATOR_CHARACTER, nullptr);
    }
    // The page takes the focus as a dialog; typing goes to the name.
    void OnFocus(uintptr_t gained) override {
        if (gained)
            if (const FrameId creator = FrameGetChild(frameId, NAME_CHILD_CREATOR))
                FrameSetFocus(creator);
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n || n->controlId != NAME_CHILD_CREATOR || n->notifyId != UI_NAME_CREATOR_NOTIFY_CHANGED || !m_context)
            return;
        PlayUiSound(TYPING_SOUND);
        // Starts at 0, so a creator that does not answer counts as holding no usable name.
        uint32_t valid = 0;
        FrameSendMsg(n->frameId, UI_NAME_CREATOR_MSG_IS_VALID, nullptr, &valid);
        CrContextSetNameOk(m_context, valid != 0);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        (void)payload;
        if (msgId != CR_NAME_MSG_GET)
            return 0;
        *answered = true;
        wchar_t* out = (wchar_t*)reply;
        // The reply must have room for GC_WORLD_NAME_CHARS characters. It is emptied first, so a
        // missing creator gives an empty name, and its last character is set to 0 at the end, so
        // the caller gets a terminated string whatever the creator wrote.
        if (!ALWAYS(out))
            return 0;
        out[0] = 0;
        if (const FrameId creator = FrameGetChild(frameId, NAME_CHILD_CREATOR))
            FrameSendMsg(creator, UI_NAME_CREATOR_MSG_GET_NAME, (const void*)(uintptr_t)GC_WORLD_NAME_CHARS, out);
        out[GC_WORLD_NAME_CHARS - 1] = 0;
        return 1;
    }
    // The label on top, a gap, the creator under it.
    void OnLayout(const FrameMsgLayout* layout) override {
        if (!layout)
            return;
        // Heights count from the bottom, so the page is filled downwards from its full height.
        // With a height of 200, a label of 20 and a creator of 50, the label goes to 180, the gap
        // leaves 164 and the creator goes to 114.
        float top = layout->height;
        for (int32_t code : {NAME_CHILD_LABEL, NAME_CHILD_CREATOR}) {
            const FrameId child = FrameGetChild(frameId, code);
            if (!child)
                continue;
            const Vec2 size = FrameMeasure(child, Vec2{layout->width, 0});
            top -= size.y;
            FrameSetRect(child, Vec2{0, top}, Vec2{layout->width, size.y});
            top -= NAME_GAP;
        }
    }

private:
    CrContext* m_context = nullptr;
};

int32_t NamePageProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<NamePage, UiBoxFrameClass>(hdr, payload, reply);
}

struct Row {
    const wchar_t* name;
    FrameProc      proc;
    // 0x38 has bits 3, 4 and 5 and so covers the appearance, body and name states.
    uint32_t       states;  // bit s: shown in state s
    int32_t        depth;   // 0: none
    // The child takes the focus each time a state that shows it is built.
    bool           dialog;
};
// Indexed by child code, so the rows must stand in the order of the codes. Cancel and previous
// share a procedure but not a state: cancel has the first state, previous the other five. Next and
// create divide the states in the same way, with create in the last.
const Row s_rows[CR_CHILDREN] = {
    {L"Appearance", CrAppearanceProc, 0x08, 0, false},
    {L"BodyScale", CrBodyScaleProc, 0x10, 0, false},
    {L"CameraHelp", CrCameraHelpProc, 0x20, 0, false},
    {L"Chapter", CrChapterPageProc, 0x01, 0, false},
    {L"Doll", CrDollProc, 0x38, 0, false},
    {L"ItemColor", CrItemColorProc, 0x10, 0, false},
    {L"Name", NamePageProc, 0x20, 0, true},
    {L"Profession", CrProfessionPageProc, 0x02, 0, false},
    {L"Sex", CrSexPageProc, 0x04, 0, true},
    {L"State", CrStateStripProc, 0x3F, 0, false},
    {L"StateCancel", CrBtnPrevProc, 0x01, 2, false},
    {L"StateCreate", CrBtnCreateProc, 0x20, 2, false},
    {L"StateNext", CrBtnNextProc, 0x1F, 2, false},
    {L"StatePrev", CrBtnPrevProc, 0x3E, 2, false},
    {L"StateTitle", CrStateTitleProc, 0x3F, 1, false},
};

class CreateFrame : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        const UiGameCreateParam* param = create ? (const UiGameCreateParam*)create->createParam : nullptr;
        m_context = CrContextCreate(param ? param->pregame : 0, TimeGetMs(), nullptr);
        CrContextSetPvp(m_context, param && param->chooseKind);
        // Set before this frame subscribes to the state message, so Build is called directly
        // below. Build needs a state below CR_STATES, which a context without a state does not
        // have.
        CrContextSetState(m_context, CR_STATE_CHAPTER);
        Build();
        // Building the children may have ended this frame; the subscriptions are made on a live
        // frame only.
        if (!FrameIsValid(frameId))
            return;
        FrameMsgSubscribe(frameId, FRAME_MSG_FRAME_TICK);
        UiMsgSubscribe<UI_MSG_CR_STATE_CHANGED>(frameId);
        UiMsgSubscribe<UI_MSG_CR_CAN_CREATE_CHANGED>(frameId);
        UiMsgSubscribe<UI_MSG_AGENT_PROFESSIONS_CHANGED>(frameId);
        UiMsgSubscribe<UI_MSG_ITEM_CREATED>(frameId);
        UiMsgSubscribe<UI_MSG_ITEM_DESTROYED>(frameId);
        UiMsgSubscribe<UI_MSG_ITEM_UNCHANGED>(frameId);
        UiMsgSubscribe<UI_MSG_ITEM_ACKNOWLEDGED>(frameId);
        UiMsgSubscribe<UI_MSG_CHAR_CREATED>(frameId);
        UiMsgSubscribe<UI_MSG_CHAR_CREATE_FAILED>(frameId);
        UiMsgSubscribe<UI_MSG_CR_QUERY_CANCELLED>(frameId);
        UiMsgSubscribe<UI_MSG_CR_QUERY_PENDING>(frameId);
    }
    void OnDestroy() override {
        // The event subscription lasts as long as m_playing, and OnEvent clears both together.
        if (m_playing)
            FrameMsgUnsubscribe(frameId, FRAME_MSG_APP_EVENT);
        CrContextDestroy(m_context);
        m_context = nullptr;
    }
    void OnTick(const FrameMsgFrameTick* tick) override {
        (void)tick;
        if (m_context)
            CrContextStep(m_context);
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override;
    void    OnNotify(const FrameMsgNotify* n) override;
    void    OnEvent(const FrameMsgAppEvent* event) override;

private:
    // A child that is being destroyed counts as absent, so Build makes a new one in its place and
    // messages are not sent to a dying frame.
    FrameId Child(int32_t code) const {
        if (!FrameIsValid(frameId))
            return 0;
        const FrameId child = FrameGetChild(frameId, code);
        return child && !FrameIsDestroying(child) ? child : 0;
    }
    void Build();
    void EnableControls(bool enable) {
        for (int32_t code = 0; code < CR_CHILDREN; ++code)
            if (const FrameId child = Child(code))
                FrameEnable(child, enable);
        // The loop has enabled the create button with the rest; it is set again here because it
        // also depends on the context's consent.
        if (const FrameId create = Child(CR_CHILD_CREATE); create && enable)
            FrameEnable(create, CrContextCanCreate(m_context));
    }
    void RequestCreation();
    void Accepted(const UiMsgCharCreated* msg);
    void Failed(uint32_t code);

    CrContext* m_context = nullptr;
    bool       m_cancelled = false;
    // True from the accepted creation until the selection is answered. It is also the reply to
    // UI_MSG_CR_QUERY_PENDING, by which the doll holds back its dressing.
    bool       m_playing = false;
    // Filled from the name page on the create click, then replaced by the name the server
    // accepted. The character record given to the parent points here.
    wchar_t    m_name[GC_WORLD_NAME_CHARS] = {};
    uint8_t    m_id[UI_GAME_KEY_BYTES] = {};
    uint32_t   m_entryMap = CONST_MAPS;
};

// Brings the children in line with the state. A child is created the first time a state shows it
// and afterwards hidden, not destroyed, so a page keeps what was entered when the player goes back
// and forth.
void CreateFrame::Build() {
    const uint32_t state = CrContextGetState(m_context);
    if (!ALWAYS_TEXT(state < CR_STATES, "state < CREATE_STATES"))
        return;
    for (int32_t code = 0; code < CR_CHILDREN; ++code) {
        const Row& row = s_rows[code];
        // The doll's 0x38 shifted by 3 is 7, whose low bit shows it; shifted by 2 it is 14, which
        // hides it.
        const bool shown = (row.states >> state) & 1;
        FrameId    child = Child(code);
        if (!shown) {
            if (child)
                FrameShow(child, 0);
            continue;
        }
        if (!child) {
            child = FrameCreate(frameId, 0, code, row.proc, (uintptr_t)m_context, row.name);
            if (!child)
                continue;
            if (row.depth)
                FrameSetDepthLayer(child, row.depth);
        }
        FrameShow(child, 1);
        // The name page passes this focus on to its name creator.
        if (row.dialog)
            FrameSetFocus(child);
        if (code == CR_CHILD_TITLE)
            CtlTextSetCodedText(child, TextEncode(STATE_TITLES[state]));
        if (code == CR_CHILD_CREATE)
            FrameEnable(child, CrContextCanCreate(m_context));
    }
    // Applied last, when the children this state shows have been made.
    FrameApplyForm(frameId, STATE_FORMS[state]);
}

int32_t CreateFrame::OnUiMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) {
    switch (msgId) {
    case UI_MSG_CR_STATE_CHANGED: Build(); break;
    case UI_MSG_CR_CAN_CREATE_CHANGED:
        // While the character is being created the button stays disabled, whatever the context
        // reports meanwhile.
        if (const FrameId create = Child(CR_CHILD_CREATE); create && !CrContextIsCreating(m_context))
            FrameEnable(create, CrContextCanCreate(m_context));
        break;
    case UI_MSG_AGENT_PROFESSIONS_CHANGED:
        if (const UiMsgAgentProfessions* p = UiMsgPayload<UI_MSG_AGENT_PROFESSIONS_CHANGED>(msgId, payload))
            if (p->agent == CharCliAgentGetControlled())
                CrContextOnProfession(m_context, p->primary);
        break;
    case UI_MSG_ITEM_CREATED:
        if (const UiMsgItem* item = UiMsgPayload<UI_MSG_ITEM_CREATED>(msgId, payload))
            CrContextOnSlotItem(m_context, ItemCliGetEquipSlot(item->itemId), item->itemId);
        break;
    case UI_MSG_ITEM_DESTROYED:
        if (const UiMsgItem* item = UiMsgPayload<UI_MSG_ITEM_DESTROYED>(msgId, payload))
            CrContextOnSlotItemRemoved(m_context, item->itemId);
        break;
    // An item sent again or reissued may stand in another slot now.
    case UI_MSG_ITEM_UNCHANGED:
    case UI_MSG_ITEM_ACKNOWLEDGED: {
        const UiMsgItem* item = msgId == UI_MSG_ITEM_UNCHANGED ? UiMsgPayload<UI_MSG_ITEM_UNCHANGED>(msgId, payload)
                                                               : UiMsgPayload<UI_MSG_ITEM_ACKNOWLEDGED>(msgId, payload);
        if (item) {
            // Removal comes first: it empties the first slot that holds the item. An item moved
            // from slot 2 to slot 5 is cleared from 2 and then entered at 5; the other way round,
            // both slots would hold it for a moment and the removal could empty the new one.
            CrContextOnSlotItemRemoved(m_context, item->itemId);
            CrContextOnSlotItem(m_context, ItemCliGetEquipSlot(item->itemId), item->itemId);
        }
        break;
    }
    case UI_MSG_CHAR_CREATED: Accepted(UiMsgPayload<UI_MSG_CHAR_CREATED>(msgId, payload)); break;
    case UI_MSG_CHAR_CREATE_FAILED:
        if (const UiMsgCharCreateFailed* f = UiMsgPayload<UI_MSG_CHAR_CREATE_FAILED>(msgId, payload))
            Failed(f->code);
        break;
    case UI_MSG_CR_QUERY_CANCELLED:
        *answered = true;
        if (reply)
            *(uint32_t*)reply = m_cancelled ? 1 : 0;
        return 1;
    case UI_MSG_CR_QUERY_PENDING:
        *answered = true;
        if (reply)
            *(uint32_t*)reply = m_playing ? 1 : 0;
        return 1;
    default: break;
    }
    return 0;
}

void CreateFrame::OnNotify(const FrameMsgNotify* n) {
    if (!n)
        return;
    const uint32_t state = CrContextGetState(m_context);
    switch (n->controlId) {
    case CR_CHILD_CHAPTER:
    case CR_CHILD_PROFESSION:
    case CR_CHILD_SEX:
        // The test keeps the state in range: from the last state, 5, there is no step forward.
        // Setting the state is enough, as the page change follows from the context's message.
        if (n->notifyId == CR_PAGE_NOTIFY_CHOSEN && state + 1 < CR_STATES) {
            Click();
            CrContextSetState(m_context, state + 1);
        }
        break;
    case CR_CHILD_NEXT:
        if (n->notifyId == CTL_BTN_NOTIFY_CLICKED && state + 1 < CR_STATES) {
            Click();
            CrContextSetState(m_context, state + 1);
        }
        break;
    case CR_CHILD_PREV:
        if (n->notifyId == CTL_BTN_NOTIFY_CLICKED && state > 0) {
            Click();
            CrContextSetState(m_context, state - 1);
        }
        break;
    case CR_CHILD_CANCEL:
        if (n->notifyId == CTL_BTN_NOTIFY_CLICKED) {
            Click();
            // Set before the notify, so that a UI_MSG_CR_QUERY_CANCELLED sent while the parent
            // handles it is answered with 1.
            m_cancelled = true;
            FrameNotify(frameId, CR_NOTIFY_CANCEL, 0, 0);
        }
        break;
    case CR_CHILD_CREATE:
        if (n->notifyId == CTL_BTN_NOTIFY_CLICKED && CrContextCanCreate(m_context)) {
            // RequestCreation works from m_name, so the name has to be fetched before it is
            // called.
            if (const FrameId page = Child(CR_CHILD_NAME))
                FrameSendMsg(page, CR_NAME_MSG_GET, nullptr, m_name);
            RequestCreation();
        }
        break;
    case CR_CHILD_NAME_ERROR:
        // Yes repeats the request with the name in m_name and does not read the page again. The
        // box may already be closing when its notify arrives, hence the tests before it is
        // destroyed.
        if (n->notifyId == UI_BOX_NOTIFY_YES) {
            if (FrameIsValid(n->frameId) && !FrameIsDestroying(n->frameId))
                FrameDestroy(n->frameId);
            RequestCreation();
        } else if (n->notifyId == UI_BOX_NOTIFY_DONE) {
            if (FrameIsValid(n->frameId) && !FrameIsDestroying(n->frameId))
                FrameDestroy(n->frameId);
            EnableControls(true);
        }
        break;
    case CR_CHILD_ERROR:
        // Whichever way this box is closed, the wizard ends.
        if (n->notifyId == UI_BOX_NOTIFY_DONE || n->notifyId == UI_BOX_NOTIFY_YES)
            FrameNotify(frameId, CR_NOTIFY_ENDED, 0, 0);
        break;
    default: break;
    }
}

// The new character's byte goes into the saved order at its alphabetical
// place; then the name and the look go to the game server.
void CreateFrame::RequestCreation() {
    Click();
    const uint32_t word = CrContextGetWord(m_context);
    // Disabled until an answer arrives, so a second click cannot send the request twice.
    EnableControls(false);
    TArray<GcCharacterRecord132> records;
    GcCharacterRecord132         r;
    // The record is cleared before each read, so nothing of the previous character shows through
    // in fields the call leaves alone. The index runs over the records of every state; those of
    // state 0 are kept.
    for (unsigned i = 0; MemZero(&r, sizeof(r)), GcGetCharacterByIndex(i, &r); ++i)
        if (r.state == 0) {
            r.name[GC_WORLD_NAME_CHARS - 1] = 0;
            records.Add(r);
        }
    // The pointers lead into the elements of records, so they are gathered in a second loop:
    // another Add to records could move its storage and leave them dangling.
    TArray<const wchar_t*> names;
    for (const GcCharacterRecord132& record : records)
        names.Add(record.name);
    // An insertion sort, as CrSlotOrderInsert expects sorted names: C, A, B becomes A, C, B and
    // then A, B, C. Equal names are not exchanged.
    for (uint32_t i = 1; i < names.Count(); ++i)
        for (uint32_t j = i; j > 0 && StrCmp(names[j], names[j - 1]) < 0; --j) {
            const wchar_t* t = names[j];
            names[j] = names[j - 1];
            names[j - 1] = t;
        }
    // Stays 0 when there is no scene or it does not answer. The order string stores the slot plus
    // one, so slot 3 becomes the character 4.
    uint32_t slot = 0;
    if (const FrameId scene = CrContextGetSceneFrame(m_context))
        FrameSendMsg(scene, UI_PREGAME_MSG_QUERY_CREATION_SLOT, nullptr, &slot);
    wchar_t order[PREF_STRING_CHARS];
    CrSlotOrderInsert(PrefGetString(PREF_STRING_SLOT_ORDER), names.Ptr(), names.Count(), m_name, slot & 0xFF, order);
    PrefSetString(PREF_STRING_SLOT_ORDER, order);
    // The appearance word fills the first four bytes in the machine's byte order; the other four
    // stay 0.
    uint8_t creation[8] = {};
    MemCopy(creation, &word, sizeof(word));
    Links().missionSendCharacterName(m_name, creation);
}

void CreateFrame::Accepted(const UiMsgCharCreated* msg) {
    if (!msg || !msg->name)
        return;
    // The summary is the server's: one longer than a record holds fails the creation.
    if (msg->count > SUMMARY_MAX) {
        LogMsg(LOG_FAILURE, "CharCreate: a summary of %u bytes refused", msg->count);
        Failed(0);
        return;
    }
    // From here on the server's spelling of the name counts: it is saved in the preferences, used
    // for the selection and given to the parent.
    StrCopy(m_name, msg->name, GC_WORLD_NAME_CHARS);
    PrefSetString(PREF_STRING_SECURITY_CHARACTER_NAME, m_name);
    EnableControls(false);
    // Stops the context's own requests before the selection is sent.
    CrContextSetCreating(m_context);
    DlgNetCancelCreate(frameId, CR_CHILD_WAIT);
    UiMsgBroadcast<UI_MSG_GAME_EXIT>({0, 0});
    MemCopy(m_id, msg->key, UI_GAME_KEY_BYTES);
    m_entryMap = msg->value;
    // Subscribed before the selection is requested, so its answer cannot slip by. The test of
    // m_playing keeps a repeated message from subscribing twice.
    if (!m_playing && FrameIsValid(frameId))
        FrameMsgSubscribe(frameId, FRAME_MSG_APP_EVENT);
    m_playing = true;
    Links().gcSelectCharacter(m_name);
}

void CreateFrame::Failed(uint32_t code) {
    // The controls come back even though a box is about to open, undoing what RequestCreation
    // disabled.
    EnableControls(true);
    if (const FrameId page = Child(CR_CHILD_NAME))
        FrameSendMsg(page, CR_NAME_MSG_GET, nullptr, m_name);
    // An earlier box has the same child code and must go before a new one is made.
    if (const FrameId old = Child(CR_CHILD_NAME_ERROR))
        FrameDestroy(old);
    UiErrorBoxCreateType(frameId, CR_CHILD_NAME_ERROR, code, m_name);
}

void CreateFrame::OnEvent(const FrameMsgAppEvent* event) {
    // Other application events come through the same subscription; one that is not the selection's
    // answer must leave m_playing and the wait box as they are.
    if (!event || event->sourceKey != 0 || event->code != GC_WORLD_CODE_SELECT || !m_playing)
        return;
    GcSelectRecord record;
    MemZero(&record, sizeof(record));
    // The preset 1 makes an answer without data end the wizard instead of passing for the success
    // value 0. The copy takes the smaller of the two sizes, so a longer answer cannot overrun the
    // record.
    record.result = 1;
    if (event->data)
        MemCopy(&record, event->data, event->bytes < sizeof(record) ? event->bytes : sizeof(record));
    // Cleared before the parent is notified: if it destroys this frame in response, OnDestroy does
    // not unsubscribe a second time.
    m_playing = false;
    FrameMsgUnsubscribe(frameId, FRAME_MSG_APP_EVENT);
    if (const FrameId wait = Child(CR_CHILD_WAIT))
        FrameDestroy(wait);
    if (record.result == 0) {
        // The record is a local and its name points into this frame, so the receiver has to copy
        // what it wants to keep.
        UiGameCharacter character;
        MemZero(&character, sizeof(character));
        MemCopy(character.key, m_id, UI_GAME_KEY_BYTES);
        character.name = m_name;
        character.friendStatus = FRIEND_STATUS_ONLINE;
        character.lastMap = m_entryMap;
        FrameNotify(frameId, CR_NOTIFY_CREATED, (uintptr_t)&character, 0);
    } else if (record.result == 1) {
        FrameNotify(frameId, CR_NOTIFY_ENDED, 0, 0);
    } else {
        // Any other result is shown to the player first; closing that box sends CR_NOTIFY_ENDED
        // from OnNotify.
        UiErrorRecord error;
        MemZero(&error, sizeof(error));
        error.code = record.result;
        UiErrorBoxCreate(frameId, CR_CHILD_ERROR, ERROR_KIND_PLAY, &error);
    }
}

}  // namespace

int32_t CrFrameProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<CreateFrame>(hdr, payload, reply);
}
