// The district selection dialog: region, language and instance lists, OK and
// Cancel, reporting every change to the selector that opened it.
#include "vx/ui/controls/uictldistrict.h"
#include "vx/ui/controls/uictldistrictint.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldroplist.h"
#include "engine/text/text.h"
#include "net/gamelib/gamelib.h"
#include "vx/lang/lang.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/controls/uictldlg.h"
#include "vx/ui/controls/uictlinput.h"
#include "vx/ui/uicontext.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uilinks.h"

#include <algorithm>
#include <vector>

namespace {

// Lets the player pick a district through three lists that depend on each other: the region
// decides which languages are offered, and both decide the instances. The lists themselves hold
// the choice, and Selection rebuilds a district from them whenever one is needed, so they have to
// be filled in the order region, language, instance. Opening the instance list may first need the
// populations from the server; until they arrive a waiting flag disables the lists, and the answer
// refills and reopens the instance list. Complete selections go to the parent as they change and
// again on OK.
constexpr TextId   TEXT_OK = 35, TEXT_TRAVEL = 687, TEXT_CANCEL = 24, TEXT_ANY = 68155, TEXT_INSTANCE = 68157;
constexpr TextId   TEXT_INTERNATIONAL_LANGUAGE = 3;
constexpr uint32_t CLASS_FLAGS = 0x20;
constexpr float    POPUP_EXTENT = 150;
// Has to match the last territory row of the data tables. A territory of 7 would give region 6,
// one past the end of the array FillRegions marks.
constexpr int32_t  TERRITORY_LAST = 6;
// The order in which the regions appear in the list; a region left out here would never be
// offered, even when marked.
constexpr uint32_t s_regionOrder[] = {0, 4, 3, 1, 2, UI_DISTRICT_REGION_INTERNATIONAL};
// The index in this array is also the index into m_widths, and OnLayout places the lists in this
// order from the right edge. The region list must stay last, because it takes the width the others
// leave.
constexpr int32_t  s_lists[] = {UI_CTL_DISTRICT_DLG_CHILD_INSTANCES, UI_CTL_DISTRICT_DLG_CHILD_LANGUAGES,
                                UI_CTL_DISTRICT_DLG_CHILD_REGIONS};

// The selected entry's data of a list, or `none`.
int32_t Selected(FrameId list, int32_t none) {
    const int32_t index = list ? CtlDropListGetSelection(list) : -1;
    return index < 0 ? none : (int32_t)CtlDropListGetItemData(list, (uint32_t)index);
}

// Returns false and leaves the selection alone when no entry has this data or the list does not
// exist, so callers can try a fallback next.
bool SelectData(FrameId list, int32_t data) {
    const uint32_t count = list ? CtlDropListGetCount(list) : 0;
    for (uint32_t i = 0; i < count; ++i)
        if ((int32_t)CtlDropListGetItemData(list, i) == data) {
            CtlDropListSetSelection(list, i);
            return true;
        }
    return false;
}

class DistrictDialog : public UiDistrictWindow {
public:
    static void OnQueryBase(const FrameMsgQueryBase* q) { *q->baseFlags |= CLASS_FLAGS; }

private:
    float    m_widths[3] = {};  // instance, language, region lists: the widest so far
    // Set replaces this; until then it is the none map, which keeps Complete false, so neither a
    // change nor OK is reported.
    uint32_t m_mission = UI_DISTRICT_NO_MAP;
    // True from the request in InstancesOpened until OnUiMsg sees the matching answer.
    // UpdateEnabled reads it, so each change of it is followed by a call there.
    bool     m_waitingForDistrictCountUpdate = false;

    FrameId Child(int32_t code) const { return FrameGetChild(frameId, code); }

    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        const FrameId ok = FrameCreate(id, 0, UI_CTL_DISTRICT_DLG_CHILD_OK, UiCtlBtnProc, 0, nullptr);
        const FrameId cancel = FrameCreate(id, 0, UI_CTL_DISTRICT_DLG_CHILD_CANCEL, UiCtlBtnProc, 0, nullptr);
        if (ok)
            CtlBtnSetCodedText(ok, TextEncode(FrameTestStyles(id, UI_CTL_DISTRICT_STYLE_FULL_WIDTH) ? TEXT_TRAVEL : TEXT_OK));
        if (cancel)
            CtlBtnSetCodedText(cancel, TextEncode(TEXT_CANCEL));
        // The lists start empty; Set fills them once the district is known.
        for (int32_t code : s_lists)
            FrameCreate(id, 0, code, UiCtlDropListProc, 0, nullptr);
        if (const FrameId instances = Child(UI_CTL_DISTRICT_DLG_CHILD_INSTANCES)) {
            const float extent = POPUP_EXTENT;
            FrameSendMsg(instances, CTL_DROPLIST_MSG_SET_MAX_HEIGHT, &extent, nullptr);
        }
        UiMsgSubscribe<UI_MSG_DISTRICT_COUNTS_UPDATED>(id);
    }

    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        const UiMsgDistrictCounts* c = UiMsgPayload<UI_MSG_DISTRICT_COUNTS_UPDATED>(msgId, payload);
        // Answers for another mission, or ones this dialog is not waiting for, are ignored. The
        // territory is compared below, after the selection has been read from the lists.
        if (!c || !m_waitingForDistrictCountUpdate || c->mission != m_mission)
            return 0;
        const UiDistrict s = Selection();
        if (!ALWAYS_TEXT(s.territory != UI_DISTRICT_NO_TERRITORY, "TERRITORIES != selectedTerritory") ||
            c->territory != s.territory)
            return 0;
        // The flag has to be cleared before UpdateEnabled, which would otherwise keep the lists
        // disabled. The instance list is refilled before it opens, so the player sees the new
        // count.
        m_waitingForDistrictCountUpdate = false;
        UpdateEnabled();
        FillInstances(0);
        if (const FrameId instances = Child(UI_CTL_DISTRICT_DLG_CHILD_INSTANCES))
            FrameSendMsg(instances, CTL_DROPLIST_MSG_OPEN, nullptr, nullptr);
        return 0;
    }

    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        switch (n->controlId) {
        case UI_CTL_DISTRICT_DLG_CHILD_OK:
            if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
                Close(UI_CTL_DISTRICT_DLG_NOTIFY_OK);
            break;
        case UI_CTL_DISTRICT_DLG_CHILD_CANCEL:
            if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
                Close(UI_CTL_DISTRICT_DLG_NOTIFY_CANCEL);
            break;
        case UI_CTL_DISTRICT_DLG_CHILD_INSTANCES:
            if (n->notifyId == CTL_DROPLIST_NOTIFY_SELECTED)
                Changed();
            else if (n->notifyId == CTL_DROPLIST_NOTIFY_OPENED)
                InstancesOpened(n->frameId);
            break;
        case UI_CTL_DISTRICT_DLG_CHILD_LANGUAGES:
            if (n->notifyId == CTL_DROPLIST_NOTIFY_SELECTED) {
                // The instance count belongs to one language, so the old entries no longer apply;
                // the list goes back to "any".
                FillInstances(0);
                Changed();
            }
            break;
        case UI_CTL_DISTRICT_DLG_CHILD_REGIONS:
            if (n->notifyId == CTL_DROPLIST_NOTIFY_SELECTED) {
                // The order matters: FillInstances reads the selected language, which
                // FillLanguages has just replaced, and Changed comes last so that it reports the
                // three new selections together.
                FillLanguages();
                FillInstances(0);
                ShowLanguages();
                Changed();
            }
            break;
        }
    }

    // ---- the selection ----

    UiDistrict Selection() const {
        // A list without a selection yields its none value, so the result can be partly filled and
        // callers check it. Region 3, shown language 6 and instance 2 give territory 3 and
        // instance 2.
        const uint32_t region = (uint32_t)Selected(Child(UI_CTL_DISTRICT_DLG_CHILD_REGIONS), UI_DISTRICT_REGIONS);
        const int32_t shown = Selected(Child(UI_CTL_DISTRICT_DLG_CHILD_LANGUAGES), UI_DISTRICT_NO_LANGUAGE);
        UiDistrict d = {m_mission, UI_DISTRICT_NO_TERRITORY, UI_DISTRICT_NO_LANGUAGE,
                        Selected(Child(UI_CTL_DISTRICT_DLG_CHILD_INSTANCES), UI_DISTRICT_NO_INSTANCE)};
        // Without a selected region the value is 6, and the territory stays none.
        if (region < UI_DISTRICT_REGIONS)
            d.territory = UiDistrictRegionTerritory(region, shown);
        // The shown language is checked against the territory, so the territory has to be settled
        // first. If either is missing, the language stays none.
        if (d.territory != UI_DISTRICT_NO_TERRITORY && shown != UI_DISTRICT_NO_LANGUAGE)
            d.language = (int32_t)GmDistrictLanguageValid(d.territory, (unsigned)shown);
        return d;
    }

    // Every field set, or nothing is reported: a list may lack its selection
    // (emptied while the populations were refused), which OK then refuses.
    static bool Complete(const UiDistrict& d) {
        // Instance 0, "any", counts as a choice; only -1 means the list had no selection.
        return d.mapId != UI_DISTRICT_NO_MAP && d.territory != UI_DISTRICT_NO_TERRITORY &&
               d.language != UI_DISTRICT_NO_LANGUAGE && d.instance != UI_DISTRICT_NO_INSTANCE;
    }

    void Changed() {
        const UiDistrict d = Selection();
        // The district is a local, so the parent has to copy what it wants to keep before the
        // notification returns.
        if (Complete(d))
            FrameNotify(frameId, UI_CTL_DISTRICT_DLG_NOTIFY_CHANGED, (uintptr_t)&d, 0);
    }

    // OK reports a complete selection only; either way the dialog goes.
    void Close(uint32_t code) {
        // The parent may destroy the dialog while handling the notification, so the code after it
        // uses only this local id and no members.
        const FrameId id = frameId;
        const UiDistrict d = Selection();
        // This returns before anything is sent or destroyed, so the dialog stays open and the
        // player can complete the selection. Cancel needs no selection and carries no district.
        if (code == UI_CTL_DISTRICT_DLG_NOTIFY_OK && !Complete(d)) {
            LogMsg(LOG_NOTE, "District dialog: OK without a complete selection refused");
            return;
        }
        FrameNotify(id, code, code == UI_CTL_DISTRICT_DLG_NOTIFY_OK ? (uintptr_t)&d : 0, 0);
        if (FrameIsValid(id) && !FrameIsDestroying(id))
            FrameDestroy(id);
    }

    void Set(UiDistrict d) override {
        // The mission comes first because FillInstances looks up counts with it. Then each list is
        // filled and selected before the next, which depends on it: territory 3 selects region 3,
        // then shown language 6, then the instance.
        m_mission = d.mapId;
        FillRegions();
        if (!SelectData(Child(UI_CTL_DISTRICT_DLG_CHILD_REGIONS), (int32_t)UiDistrictTerritoryRegion(d.territory)))
            ALWAYS_TEXT(false, "entryWasFound");
        FillLanguages();
        // The table gives the international district no shown language, so the one FillLanguages
        // has just selected is kept; looking up the none value would fail.
        const int32_t shown = d.territory == UI_DISTRICT_INTERNATIONAL
                                  ? Selected(Child(UI_CTL_DISTRICT_DLG_CHILD_LANGUAGES), UI_DISTRICT_NO_LANGUAGE)
                                  : UiDistrictShownLanguage(d.territory, d.language);
        if (!SelectData(Child(UI_CTL_DISTRICT_DLG_CHILD_LANGUAGES), shown))
            ALWAYS_TEXT(false, "entryWasFound");
        // A negative instance, such as the none value, becomes "any".
        FillInstances(d.instance < 0 ? 0 : d.instance);
        ShowLanguages();
    }

    // ---- the lists ----

    void UpdateEnabled() {
        // A list with fewer than two entries offers no choice and is disabled. While waiting all
        // three are, whatever they hold.
        for (int32_t code : s_lists)
            if (const FrameId list = Child(code))
                FrameEnable(list, !m_waitingForDistrictCountUpdate && CtlDropListGetCount(list) >= 2);
    }

    void FillRegions() {
        const FrameId list = Child(UI_CTL_DISTRICT_DLG_CHILD_REGIONS);
        if (!list)
            return;
        // Read before the clear below, which empties the list, so that the player's region can be
        // selected again if it is still offered.
        const int32_t previous = Selected(list, UI_DISTRICT_REGIONS);
        const int32_t home = LinksGet<UiLinks>().gcGetHomeTerritory();
        bool marked[UI_DISTRICT_REGIONS] = {};
        // Several territories can mark the same region, which still gives one entry: territories
        // 1, 3 and 4 all mark region 3.
        for (int32_t t = TERRITORY_LAST; t >= 0; --t)
            if (GmTerritorySameRegion(t, home))
                marked[UiDistrictTerritoryRegion(t)] = true;
        // Territories 0 to 6 never map to the international region, so the loop cannot mark it and
        // it is decided separately.
        marked[UI_DISTRICT_REGION_INTERNATIONAL] = GmTerritorySameRegion(home, GM_TERRITORY_ANY_REGION0);
        FrameSendMsg(list, CTL_DROPLIST_MSG_CLEAR, nullptr, nullptr);
        for (uint32_t region : s_regionOrder)
            if (marked[region])
                CtlDropListAddItem(list, TextEncode(UiDistrictRegionText(region)), region);
        // If the earlier region is gone, or there was none, the region of the player's current
        // territory is tried.
        if (!SelectData(list, previous))
            SelectData(list, (int32_t)UiDistrictTerritoryRegion(LinksGet<UiLinks>().gcGetTerritory()));
        UpdateEnabled();
    }

    void FillLanguages() {
        const FrameId list = Child(UI_CTL_DISTRICT_DLG_CHILD_LANGUAGES);
        const uint32_t region = (uint32_t)Selected(Child(UI_CTL_DISTRICT_DLG_CHILD_REGIONS), UI_DISTRICT_REGIONS);
        if (!list || !ALWAYS_TEXT(region < UI_DISTRICT_REGIONS, "DISTRICT_REGIONS != selectedRegion"))
            return;
        const int32_t previous = Selected(list, UI_DISTRICT_NO_LANGUAGE);
        FrameSendMsg(list, CTL_DROPLIST_MSG_CLEAR, nullptr, nullptr);
        // The international region gets one entry with a fixed text instead of a language name.
        // Its data is a real language, so Selection can still complete the district although
        // ShowLanguages hides the list. The count is checked before the first element is read.
        if (region == UI_DISTRICT_REGION_INTERNATIONAL) {
            unsigned count;
            const unsigned* languages = GmDistrictLanguages(UI_DISTRICT_INTERNATIONAL, &count);
            if (ALWAYS_TEXT(count, "outpostLanguageCount"))
                CtlDropListAddItem(list, TextEncode(TEXT_INTERNATIONAL_LANGUAGE), languages[0]);
        } else {
            const int32_t home = LinksGet<UiLinks>().gcGetHomeTerritory();
            std::vector<int32_t> shown;
            for (int32_t t = 0; t <= TERRITORY_LAST; ++t) {
                if (UiDistrictTerritoryRegion(t) != region || !GmTerritorySameRegion(t, home))
                    continue;
                unsigned count;
                const unsigned* languages = GmDistrictLanguages(t, &count);
                for (unsigned i = 0; i < count; ++i)
                    shown.push_back(UiDistrictShownLanguage(t, (int32_t)languages[i]));
            }
            // Languages of one territory can share a shown language, and std::unique drops only
            // neighbouring duplicates, so the sort must come first: 8, 1, 6, 1 becomes 1, 6, 8. It
            // also fixes the order of the entries.
            std::sort(shown.begin(), shown.end());
            shown.erase(std::unique(shown.begin(), shown.end()), shown.end());
            for (int32_t language : shown)
                CtlDropListAddItem(list, TextEncode(LangGetName((TextLanguage)language)), (uint32_t)language);
        }
        // The player's language survives a change of region if the new one offers it; otherwise
        // the first entry is taken, unless the list is empty.
        if (!SelectData(list, previous) && CtlDropListGetCount(list))
            CtlDropListSetSelection(list, 0);
        UpdateEnabled();
    }

    void FillInstances(int32_t wanted) {
        const FrameId list = Child(UI_CTL_DISTRICT_DLG_CHILD_INSTANCES);
        // Needs a selected region and language. If either is missing, the function returns before
        // the clear and the old entries remain.
        const UiDistrict s = Selection();
        if (!list || !ALWAYS_TEXT(s.territory != UI_DISTRICT_NO_TERRITORY, "TERRITORIES != selectedTerritory") ||
            !ALWAYS_TEXT(s.language != UI_DISTRICT_NO_LANGUAGE, "LANGUAGES != selectedDistrictLanguage"))
            return;
        // An instance over the cap, which may come from the district passed to Set, falls back to
        // "any" instead of becoming an entry.
        if (wanted > UI_DISTRICT_INSTANCE_MAX)
            wanted = 0;
        FrameSendMsg(list, CTL_DROPLIST_MSG_CLEAR, nullptr, nullptr);
        CtlDropListAddItem(list, TextEncode(TEXT_ANY), 0);
        const int32_t n = UiDistrictInstanceCount(m_mission, s.territory, s.language);
        for (int32_t i = 1; i <= n; ++i)
            CtlDropListAddItem(list, TextEncodeParams(TEXT_INSTANCE, TEXT_PARAM_NUM1, (uint32_t)i, 0), (uint32_t)i);
        // The wanted instance may lie beyond the known count, which is 1 while there is no answer.
        // With a count of 3 and 7 wanted, the list holds "any", 1, 2, 3 and 7, with 7 selected.
        if (wanted > n)
            CtlDropListAddItem(list, TextEncodeParams(TEXT_INSTANCE, TEXT_PARAM_NUM1, (uint32_t)wanted, 0),
                               (uint32_t)wanted);
        if (!SelectData(list, wanted))
            SelectData(list, 0);
        UpdateEnabled();
    }

    void ShowLanguages() {
        const FrameId list = Child(UI_CTL_DISTRICT_DLG_CHILD_LANGUAGES);
        const bool show = Selected(Child(UI_CTL_DISTRICT_DLG_CHILD_REGIONS), UI_DISTRICT_REGIONS) !=
                          (int32_t)UI_DISTRICT_REGION_INTERNATIONAL;
        // Nothing is done when the visibility is already right, which avoids a needless layout.
        // When it does change, a new layout is needed because the region list gives up or takes
        // over the space.
        if (!list || (FrameIsShown(list) != 0) == show)
            return;
        FrameShow(list, show);
        FrameInvalidateLayout(frameId);
    }

    void InstancesOpened(FrameId list) {
        if (!ALWAYS_TEXT(!m_waitingForDistrictCountUpdate, "!m_waitingForDistrictCountUpdate"))
            return;
        const UiDistrict s = Selection();
        // The list is closed while its entries may be out of date. It reopens below if the answer
        // is already there, or from OnUiMsg when it arrives.
        FrameSendMsg(list, CTL_DROPLIST_MSG_CLOSE, nullptr, nullptr);
        const uint32_t known = DistrictCountsQuery(m_mission, s.territory);
        // An unexpected value above 2 is treated like a known answer, so the dialog does not start
        // waiting on it.
        if (known == 1 || !ALWAYS_TEXT(known <= 2, "a population answer of 0, 1 or 2")) {
            FillInstances(0);
            FrameSendMsg(list, CTL_DROPLIST_MSG_OPEN, nullptr, nullptr);
            return;
        }
        // Waiting first: a request that cannot be sent is answered at once.
        m_waitingForDistrictCountUpdate = true;
        // Disabling the lists keeps the player from changing the territory that OnUiMsg compares
        // the answer with.
        UpdateEnabled();
        DistrictCountsRequest(m_mission, s.territory);
    }

    // ---- layout: buttons at the bottom right, the lists along the top ----

    Vec2 ListSize(unsigned i, Vec2 available) {
        const FrameId list = Child(s_lists[i]);
        // Index 1 is the language list; hidden, it takes no room, but its remembered width stays
        // for when it is shown again.
        if (!list || (i == 1 && !FrameIsShown(list)))
            return {0, 0};
        const Vec2 size = FrameMeasure(list, available);
        // A width only grows, so the columns do not shrink when a list is refilled with shorter
        // texts.
        m_widths[i] = std::max(m_widths[i], size.x);
        return {m_widths[i], size.y};
    }
    Vec2 ButtonSize(int32_t code, Vec2 available) {
        const FrameId button = Child(code);
        return button ? FrameMeasure(button, available) : Vec2{0, 0};
    }

    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (!measure || !measure->result)
            return;
        const Vec2 available = {measure->width, measure->height};
        const Vec2 ok = ButtonSize(UI_CTL_DISTRICT_DLG_CHILD_OK, available);
        const Vec2 cancel = ButtonSize(UI_CTL_DISTRICT_DLG_CHILD_CANCEL, available);
        // The lists stand side by side above the buttons: lists of 40, 90 and 120 over buttons of
        // 80 and 70 need a width of 250, and heights of 24 and 30 add up to 54.
        float lists = 0, listHeight = 0;
        for (unsigned i = 0; i < 3; ++i) {
            const Vec2 size = ListSize(i, available);
            lists += size.x;
            listHeight = std::max(listHeight, size.y);
        }
        *measure->result = {std::max(ok.x + cancel.x, lists), listHeight + std::max(ok.y, cancel.y)};
        Answer(0);
    }

    void OnLayout(const FrameMsgLayout* l) override {
        if (!l)
            return;
        const Vec2 available = {l->width, l->height};
        const Vec2 ok = ButtonSize(UI_CTL_DISTRICT_DLG_CHILD_OK, available);
        const Vec2 cancel = ButtonSize(UI_CTL_DISTRICT_DLG_CHILD_CANCEL, available);
        if (const FrameId button = Child(UI_CTL_DISTRICT_DLG_CHILD_CANCEL))
            FrameSetRect(button, {l->width - cancel.x, 0}, cancel);
        if (const FrameId button = Child(UI_CTL_DISTRICT_DLG_CHILD_OK))
            FrameSetRect(button, {l->width - cancel.x - ok.x, 0}, ok);
        // Works leftwards from the right edge. With a width of 300, instances of 40 and languages
        // of 90, the lists start at 260 and 170, and the regions get the remaining 170; with the
        // languages hidden, they get 260.
        float right = l->width;
        for (unsigned i = 0; i < 3; ++i) {
            const FrameId list = Child(s_lists[i]);
            Vec2 size = ListSize(i, available);
            if (!list || !FrameIsShown(list))
                continue;
            if (s_lists[i] == UI_CTL_DISTRICT_DLG_CHILD_REGIONS)
                size.x = std::max(right, 0.0f);  // the region list takes the rest
            right -= size.x;
            // Vertical positions count up from the bottom, where the buttons sit at 0, so this
            // puts the list against the top edge. The clamp keeps a list from starting left of the
            // frame when it is too narrow.
            FrameSetRect(list, {std::max(right, 0.0f), l->height - size.y}, size);
        }
        Answer(0);
    }
};

}  // namespace

int32_t UiCtlDistrictDialogProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<DistrictDialog, UiCtlDlgProc>(hdr, payload, reply);
}
