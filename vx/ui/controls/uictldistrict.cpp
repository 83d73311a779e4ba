// The district selector: a drop list of the districts of one map.
#include "vx/ui/controls/uictldistrict.h"
#include "vx/ui/controls/uictldistrictint.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/controls/ctldroplist.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/text/text.h"
#include "net/gamelib/gamelib.h"
#include "vx/const/constmission.h"
#include "vx/mission/mscli.h"
#include "vx/pref/pref.h"
#include "vx/ui/controls/uictlinput.h"
#include "vx/ui/uicontext.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uilanguage.h"
#include "vx/ui/uilinks.h"
#include "vx/ui/uiscreen.h"

namespace {

constexpr TextId TEXT_ENTRY = 68159, TEXT_ANY = 68155, TEXT_INSTANCE = 68157, TEXT_CHOOSE = 68165;
constexpr TextId TEXT_CONFIRM = 1144, TEXT_YES = 25, TEXT_NO = 26;
constexpr float    POPUP_EXTENT = 150;
constexpr uint32_t MAP_TYPE_SHARED_REGION = 19;  // a map the international region shares whole
constexpr uint32_t DIALOG_STYLE = 0x10;
constexpr uint32_t CONFIRM_STYLE = DLG_MSG_STYLE_ICON_QUESTION | DLG_MSG_STYLE_BTN_YES | DLG_MSG_STYLE_BTN_NO;
constexpr int32_t  TERRITORY_LAST = 6;
constexpr uint32_t LANGUAGE_LAST = 10;

// What the selector waits for; the list is enabled only while it waits for nothing.
enum : uint32_t { WAIT_COUNTS, WAIT_TRAVEL, WAIT_DIALOG, WAIT_CONFIRM, WAIT_TYPES };

// The order in which the other regions' districts are looked for.
constexpr int32_t s_territoryOrder[] = {0, 2, 1, 4, 3, 6, 5, UI_DISTRICT_INTERNATIONAL};

bool SharesRegion(int32_t territory, int32_t home) {
    return territory == UI_DISTRICT_INTERNATIONAL ? GmTerritorySameRegion(home, GM_TERRITORY_ANY_REGION0)
                                                  : GmTerritorySameRegion(territory, home);
}

// The district languages of a territory (the international one has one).
const unsigned* Languages(int32_t territory, unsigned* count) {
    *count = 0;
    // Out of range gives null with a count of 0, so a caller's loop over the languages runs no
    // times and never reads the pointer.
    if (territory != UI_DISTRICT_INTERNATIONAL && (territory < 0 || territory > TERRITORY_LAST))
        return nullptr;
    return GmDistrictLanguages(territory, count);
}

const wchar_t* EntryText(const UiDistrictEntry& e) {
    // Coded texts are nested: the inner one, an instance number or "any", becomes the second
    // parameter of TEXT_ENTRY, after the district's label. The closing 0 ends each parameter list.
    const wchar_t* which = e.kind == UI_DISTRICT_ENTRY_INSTANCE
                               ? TextEncodeParams(TEXT_INSTANCE, TEXT_PARAM_NUM1, (uint32_t)e.instance, 0)
                               : TextEncode(TEXT_ANY);
    return TextEncodeParams(TEXT_ENTRY, TEXT_PARAM_CODED1, UiCtlDistrictGetLabel(e.territory, e.language),
                            TEXT_PARAM_CODED1 + 1, which, 0);
}

// Tells whether a list entry stands for a wanted one. "Choose" matches by kind alone, since its
// territory and language are placeholders. A NONE entry matches nothing, not even another NONE,
// and Fill relies on this when there was no selection to remember.
bool Matches(const UiDistrictEntry& a, const UiDistrictEntry& b) {
    if (a.kind != b.kind)
        return false;
    switch (a.kind) {
    case UI_DISTRICT_ENTRY_CHOOSE: return true;
    case UI_DISTRICT_ENTRY_INSTANCE: return a.territory == b.territory && a.language == b.language && a.instance == b.instance;
    case UI_DISTRICT_ENTRY_NONE: return false;
    default: return a.territory == b.territory && a.language == b.language;
    }
}

UiDistrictEntry EntryOf(const UiDistrict& d) {
    return {d.instance > 0 ? UI_DISTRICT_ENTRY_INSTANCE : UI_DISTRICT_ENTRY_ANY, d.territory, d.language,
            d.instance > 0 ? d.instance : 0};
}

// Keeps two districts apart: the one given to Set and the one shown in the list. A choice changes
// the shown one at once, then is reported to the owner or, with the travel style, confirmed and
// broadcast; a refusal or the end of the travel wait shows the set one again. While a dialog,
// request or trip is pending the list is disabled, so a second choice cannot start.
class DistrictSelector : public UiDistrictWindow {
    // Assigned by Set alone; a choice in the list does not change it.
    UiDistrict m_set = UiDistrictNone();
    UiDistrict m_shown = UiDistrictNone();
    // One bit per WAIT_ value: waiting for counts is 1, for the confirm box 8.
    uint32_t   m_waits = 0;

    FrameId List() const { return FrameGetChild(frameId, UI_CTL_DISTRICT_CHILD_LIST); }
    bool    Travelling() const { return FrameTestStyles(frameId, UI_CTL_DISTRICT_STYLE_TRAVEL) != 0; }

    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        FrameSetMouseFlags(id, 0, ~0u);
        const FrameId list = FrameCreate(id, 0, UI_CTL_DISTRICT_CHILD_LIST, UiCtlDropListProc, 0, nullptr);
        if (list) {
            const float extent = POPUP_EXTENT;
            FrameSendMsg(list, CTL_DROPLIST_MSG_SET_MAX_HEIGHT, &extent, nullptr);
        }
        UpdateEnabled();
        UiMsgSubscribe<UI_MSG_PARTY_NOTICE>(id);
        UiMsgSubscribe<UI_MSG_PARTY_STATE_CHANGED>(id);
        UiMsgSubscribe<UI_MSG_DISTRICT_COUNTS_UPDATED>(id);
        UiMsgSubscribe<UI_MSG_TRAVEL_ABORTED>(id);
    }

    void OnEnable(uintptr_t) override { UpdateEnabled(); }

    void OnLayout(const FrameMsgLayout* l) override {
        const FrameId list = List();
        if (!l || !list)
            return;
        // The list keeps its measured height and sits at y = height - its own: in a frame 40 high,
        // a list of 24 goes at y 16.
        Vec2 size = FrameMeasure(list, {l->width, l->height});
        if (FrameTestStyles(frameId, UI_CTL_DISTRICT_STYLE_FULL_WIDTH))
            size.x = l->width;
        FrameSetRect(list, {0, l->height - size.y}, size);
        Answer(0);
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        const FrameId list = List();
        if (!measure || !measure->result || !list)
            return;
        *measure->result = FrameMeasure(list, {measure->width, measure->height});
        Answer(0);
    }

    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        switch (msgId) {
        case UI_MSG_DISTRICT_COUNTS_UPDATED:
            // An answer for another map or territory, or one not waited for, is ignored. The order
            // counts: ending the wait lets the list be enabled, Fill takes in the new counts, and
            // then it opens.
            if (const UiMsgDistrictCounts* c = UiMsgPayload<UI_MSG_DISTRICT_COUNTS_UPDATED>(msgId, payload))
                if (c->mission == m_set.mapId && c->territory == m_set.territory && Waiting(WAIT_COUNTS)) {
                    EndWait(WAIT_COUNTS);
                    Fill();
                    if (const FrameId list = List())
                        FrameSendMsg(list, CTL_DROPLIST_MSG_OPEN, nullptr, nullptr);
                }
            break;
        case UI_MSG_PARTY_STATE_CHANGED:
            // A non-zero flag leaves the travel wait running; zero, or a payload that yields no
            // flag, ends it.
            if (const UiMsgPartyFlag* f = UiMsgPayload<UI_MSG_PARTY_STATE_CHANGED>(msgId, payload))
                if (f->flag)
                    break;
            TravelEnded();
            break;
        case UI_MSG_PARTY_NOTICE:
        case UI_MSG_TRAVEL_ABORTED: TravelEnded(); break;
        }
        return 0;
    }

    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        switch (n->controlId) {
        case UI_CTL_DISTRICT_CHILD_LIST: ListNotified(n); break;
        case UI_CTL_DISTRICT_CHILD_DIALOG: DialogNotified(n); break;
        case UI_CTL_DISTRICT_CHILD_CONFIRM:
            if (n->notifyId == DLG_MSG_NOTIFY_BTN_YES) {
                // The confirm wait ends before TravelTo starts the travel wait. The trip goes to
                // m_shown because ListNotified showed the choice before asking.
                EndWait(WAIT_CONFIRM);
                TravelTo(m_shown);
            } else if (n->notifyId == DLG_MSG_NOTIFY_BTN_NO) {
                EndWait(WAIT_CONFIRM);
                Show(m_set);
            }
            break;
        }
    }

    // ---- waits ----

    bool Waiting(uint32_t type) const { return m_waits >> type & 1; }
    // Reasons may overlap, so each has its own bit and the list comes back only when the last one
    // is cleared.
    void Wait(uint32_t type) {
        ASSERT_TEXT(type < WAIT_TYPES, "waitType < WAIT_TYPES");
        m_waits |= 1u << type;
        UpdateEnabled();
    }
    void EndWait(uint32_t type) {
        m_waits &= ~(1u << type);
        UpdateEnabled();
    }
    void UpdateEnabled() {
        if (const FrameId list = List())
            FrameEnable(list, FrameIsEnabled(frameId) && !m_waits);
    }
    // The messages that lead here may arrive with no trip pending, and then the shown district
    // must stay as it is.
    void TravelEnded() {
        if (!Waiting(WAIT_TRAVEL))
            return;
        EndWait(WAIT_TRAVEL);
        Show(m_set);
    }

    // ---- the district ----

    void Set(UiDistrict d) override {
        // A number from the server beyond what a list entry holds means "any".
        if (d.instance > UI_DISTRICT_INSTANCE_MAX) {
            LogMsg(LOG_WARNING, "District selector: instance %d shown as any", d.instance);
            d.instance = 0;
        }
        // Compared after the clamp, so a repeated oversized number is seen as no change.
        if (UiDistrictEqual(d, m_set))
            return;
        m_set = d;
        const FrameId list = List();
        if (list)
            FrameSendMsg(list, CTL_DROPLIST_MSG_CLOSE, nullptr, nullptr);
        Fill();
        // While the list is disabled, m_shown may hold a choice awaiting an answer, which must not
        // be overwritten. The new m_set is shown later, when that wait ends in a refusal or in
        // TravelEnded.
        if (list && FrameIsEnabled(list))
            Show(m_set);
    }

    void Show(const UiDistrict& d) {
        if (UiDistrictEqual(d, m_shown))
            return;
        // Must precede Fill, which adds an entry for m_shown if the usual ones do not cover it;
        // otherwise Select could find nothing.
        m_shown = d;
        Fill();
        Select(EntryOf(d));
    }

    void Add(const UiDistrictEntry& e) {
        const FrameId list = List();
        if (ALWAYS_TEXT(list, "droplistFrameId"))
            CtlDropListAddItem(list, e.kind == UI_DISTRICT_ENTRY_CHOOSE ? TextEncode(TEXT_CHOOSE) : EntryText(e),
                               UiCtlDistrictEntryPack(e));
    }

    bool Select(const UiDistrictEntry& wanted) {
        const FrameId list = List();
        const uint32_t count = list ? CtlDropListGetCount(list) : 0;
        for (uint32_t i = 0; i < count; ++i)
            if (Matches(UiCtlDistrictEntryUnpack(CtlDropListGetItemData(list, i)), wanted)) {
                CtlDropListSetSelection(list, i);
                return true;
            }
        return false;
    }

    void Fill() {
        const FrameId list = List();
        if (!ALWAYS_TEXT(list, "droplistFrameId"))
            return;
        // Filled in before the clear, which discards the item data. Without a selection it stays
        // NONE and matches nothing below.
        UiDistrictEntry remembered = {UI_DISTRICT_ENTRY_NONE, 0, 0, 0};
        const int32_t selected = CtlDropListGetSelection(list);
        if (selected >= 0)
            remembered = UiCtlDistrictEntryUnpack(CtlDropListGetItemData(list, (uint32_t)selected));
        FrameSendMsg(list, CTL_DROPLIST_MSG_CLEAR, nullptr, nullptr);
        if (m_set.mapId >= UI_DISTRICT_NO_MAP)
            return;

        const int32_t t = m_set.territory, l = m_set.language;
        // For 3 known instances the entries begin any, 1, 2, 3. A set instance of 5 lies beyond
        // that count and is added after them, so the current district can be selected even when
        // the count does not reach it.
        Add({UI_DISTRICT_ENTRY_ANY, t, l, 0});
        const int32_t n = UiDistrictInstanceCount(m_set.mapId, t, l);
        for (int32_t i = 1; i <= n; ++i)
            Add({UI_DISTRICT_ENTRY_INSTANCE, t, l, i});
        if (m_set.instance > n)
            Add({UI_DISTRICT_ENTRY_INSTANCE, t, l, m_set.instance});
        // Skips a shown district that the entries above cover. With 3 instances, 5 set and 7
        // shown, 7 is added; if 5 is shown too, it is not added twice.
        if (m_shown.mapId < UI_DISTRICT_NO_MAP &&
            (m_shown.territory != t || m_shown.language != l || (m_shown.instance > n && m_shown.instance != m_set.instance)))
            Add(EntryOf(m_shown));

        const int32_t primary = UiLanguageGetPrimary(UI_LANGUAGE_TEXT);
        unsigned count;
        const unsigned* languages = Languages(t, &count);
        for (unsigned i = 0; i < count; ++i)
            if ((int32_t)languages[i] != l && (languages[i] == 0 || (int32_t)languages[i] == primary))
                Add({UI_DISTRICT_ENTRY_ANY, t, (int32_t)languages[i], 0});

        AddOtherRegions(primary);
        // The previous selection is kept if it survived the rebuild; otherwise the set district is
        // taken, whose entry is among those added above.
        if (!Select(remembered) && !Select(EntryOf(m_set)))
            ALWAYS_TEXT(false, "entryWasFound");
    }

    // The way between the international district and the player's region,
    // and "choose", when the player has anywhere else to go.
    void AddOtherRegions(int32_t primary) {
        const int32_t home = LinksGet<UiLinks>().gcGetHomeTerritory();
        const bool internationalHome = SharesRegion(UI_DISTRICT_INTERNATIONAL, home);
        const MissionClientData* data = ConstMissionGetClientData(m_set.mapId);
        // Where the whole region shares the map, a player whose home is in that region gets no
        // further entries.
        if (data && data->mapType == MAP_TYPE_SHARED_REGION && internationalHome)
            return;
        bool elsewhere = false;
        // Looks for one district in the player's region that differs from the set one in territory
        // or language, and stops at the first.
        for (int32_t territory : s_territoryOrder) {
            if (!SharesRegion(territory, home))
                continue;
            unsigned count;
            const unsigned* languages = Languages(territory, &count);
            for (unsigned i = 0; i < count && !elsewhere; ++i)
                elsewhere = territory != m_set.territory || (int32_t)languages[i] != m_set.language;
            if (elsewhere)
                break;
        }
        if (!elsewhere)
            return;
        if (m_set.territory == UI_DISTRICT_INTERNATIONAL) {
            // The last district visited outside, when it is still one of the player's.
            uint32_t language = PrefGetValue(PREF_VALUE_DISTRICT_LANGUAGE + 2);
            uint32_t territory = PrefGetValue(PREF_VALUE_DISTRICT_LANGUAGE + 3);
            // The stored values are checked in order: ranges first, so that the casts and calls
            // get values in bounds, then region and language. The language passes if
            // GmDistrictLanguageValid returns it unchanged. Any failure falls back to the home
            // territory, with a negative primary language taken as 0.
            if (territory > (uint32_t)TERRITORY_LAST || language > LANGUAGE_LAST ||
                !GmTerritorySameRegion((int)territory, home) || GmDistrictLanguageValid((int)territory, language) != language) {
                territory = (uint32_t)home;
                language = GmDistrictLanguageValid(home, primary < 0 ? 0u : (unsigned)primary);
            }
            Add({UI_DISTRICT_ENTRY_ANY, (int32_t)territory, (int32_t)language, 0});
        } else if (internationalHome) {
            Add({UI_DISTRICT_ENTRY_ANY, UI_DISTRICT_INTERNATIONAL,
                 (int32_t)GmDistrictLanguageValid(UI_DISTRICT_INTERNATIONAL, 0), 0});
        }
        Add({UI_DISTRICT_ENTRY_CHOOSE, UI_DISTRICT_NO_TERRITORY, UI_DISTRICT_NO_LANGUAGE, 0});
    }

    // ---- the player's choices ----

    void ListNotified(const FrameMsgNotify* n) {
        const FrameId list = List();
        if (!list)
            return;
        // The list is closed at once so that it does not stand open with old counts. If the query
        // returns 1 it is refilled and reopened here; otherwise that happens in OnUiMsg once the
        // counts arrive.
        if (n->notifyId == CTL_DROPLIST_NOTIFY_OPENED) {
            FrameSendMsg(list, CTL_DROPLIST_MSG_CLOSE, nullptr, nullptr);
            if (DistrictCountsQuery(m_set.mapId, m_set.territory) == 1) {
                Fill();
                FrameSendMsg(list, CTL_DROPLIST_MSG_OPEN, nullptr, nullptr);
            } else {
                // Waiting first: a request that cannot be sent is answered at once.
                Wait(WAIT_COUNTS);
                DistrictCountsRequest(m_set.mapId, m_set.territory);
            }
            return;
        }
        if (n->notifyId != CTL_DROPLIST_NOTIFY_SELECTED || (int32_t)n->notifyData < 0 ||
            n->notifyData >= CtlDropListGetCount(list))
            return;
        // Unpacked before Show, which rebuilds the list and so may change what the index refers
        // to.
        const UiDistrictEntry e = UiCtlDistrictEntryUnpack(CtlDropListGetItemData(list, (uint32_t)n->notifyData));
        UiDistrict chosen = {m_set.mapId, e.territory, e.language, 0};
        if (e.kind == UI_DISTRICT_ENTRY_CHOOSE)
            chosen = {m_set.mapId, m_set.territory, m_set.language, 0};
        else if (e.kind == UI_DISTRICT_ENTRY_INSTANCE)
            chosen.instance = e.instance;
        Show(chosen);
        if (e.kind == UI_DISTRICT_ENTRY_CHOOSE || e.kind == UI_DISTRICT_ENTRY_FURTHER)
            OpenDialog(chosen);
        else if (!Travelling())
            Report(chosen);
        else
            Confirm(chosen);
    }

    void DialogNotified(const FrameMsgNotify* n) {
        const UiDistrict* d = (const UiDistrict*)n->notifyData;
        switch (n->notifyId) {
        case UI_CTL_DISTRICT_DLG_NOTIFY_OK:
            // Ended before TravelTo, which sets a wait of its own, and also when no district came
            // with the notice.
            EndWait(WAIT_DIALOG);
            if (!d)
                return;
            if (Travelling())
                TravelTo(*d);
            else
                Report(*d);
            break;
        case UI_CTL_DISTRICT_DLG_NOTIFY_CANCEL:
            EndWait(WAIT_DIALOG);
            Show(m_set);
            break;
        // A change in the dialog is previewed in the list; m_set is untouched, so cancel can go
        // back to it.
        case UI_CTL_DISTRICT_DLG_NOTIFY_CHANGED:
            if (d)
                Show(*d);
            break;
        }
    }

    void OpenDialog(const UiDistrict& d) {
        if (!ALWAYS_TEXT(!FrameGetChild(frameId, UI_CTL_DISTRICT_CHILD_DIALOG),
                         "!FrameGetChild(m_frameId, CHILD_SELECTION_DIALOG)"))
            return;
        const uint32_t style = DIALOG_STYLE | (Travelling() ? UI_CTL_DISTRICT_STYLE_FULL_WIDTH : 0);
        const FrameId dialog =
            FrameCreate(frameId, style, UI_CTL_DISTRICT_CHILD_DIALOG, UiCtlDistrictDialogProc, 0, nullptr);
        // Without a dialog nothing would end the wait, so none is started.
        if (!dialog)
            return;
        FrameSendMsg(dialog, UI_CTL_DISTRICT_MSG_SET, &d, nullptr);
        Wait(WAIT_DIALOG);
    }

    // The owner gets the address of a local, good only until this returns; it must copy what it
    // keeps.
    void Report(const UiDistrict& d) {
        const UiDistrict adjusted = UiDistrictAdjusted(d);
        FrameNotify(frameId, UI_CTL_DISTRICT_NOTIFY_CHOSEN, (uintptr_t)&adjusted, 0);
    }

    void Confirm(const UiDistrict& d) {
        // The player's present place. Choosing it needs no trip, so neither box nor wait follows.
        const UiDistrict here = {MissionCliGetMapId(), LinksGet<UiLinks>().gcGetTerritory(),
                                 (int32_t)MissionCliGetDistrictLanguage(), MissionCliGetDistrictNumber()};
        if (UiDistrictEqual(d, here))
            return;
        if (FrameGetChild(frameId, UI_CTL_DISTRICT_CHILD_CONFIRM))
            return;
        const FrameId box = UiDlgMsgCreate(frameId, CONFIRM_STYLE, UI_CTL_DISTRICT_CHILD_CONFIRM);
        if (!box)
            return;
        FrameSendMsg(box, DLG_MSG_MSG_SET_TEXT, TextEncode(TEXT_CONFIRM), nullptr);
        FrameSendMsg(box, DLG_MSG_MSG_SET_BTN_YES, TextEncode(TEXT_YES), nullptr);
        FrameSendMsg(box, DLG_MSG_MSG_SET_BTN_NO, TextEncode(TEXT_NO), nullptr);
        // Disables the list until OnNotify gets yes or no, which keeps m_shown at the district
        // asked about.
        Wait(WAIT_CONFIRM);
    }

    // The wait lasts until a party notice, a party state message with a zero flag or an aborted
    // trip reaches OnUiMsg.
    void TravelTo(const UiDistrict& d) {
        UiMsgBroadcast<UI_MSG_TRAVEL_TO_DISTRICT>(UiDistrictAdjusted(d));
        Wait(WAIT_TRAVEL);
    }
};

}  // namespace

int32_t UiCtlDistrictProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<DistrictSelector>(hdr, payload, reply);
}
