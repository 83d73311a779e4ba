// The damage monitor and its entries.
#include "vx/ui/game/hud/gmdmgmonitor.h"

#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/agentview/avapi.h"
#include "vx/agentview/avchar.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/const/const.h"
#include "vx/const/constskill.h"
#include "vx/mission/mscli.h"
#include "vx/ui/game/controls/gmctlskimage.h"
#include "vx/ui/game/gmeffectfloater.h"
#include "vx/ui/game/gmtipskill.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uiicon.h"
#include "vx/ui/game/hud/gmhelpguide.h"
#include "vx/ui/uimsg.h"

#include <math.h>

#include <vector>

namespace {

constexpr TextId   TEXT_HITS = 55319;
constexpr uint32_t TEXT_COLOR = 0xFFF0F0F0;
constexpr int32_t  TEXT_FRAME_STYLE = 7;
constexpr uint32_t TEXT_FORMAT = 16;
constexpr uint32_t STYLE_NAME = 0x100, STYLE_COUNT = 0x8101, STYLE_ICON = 0x100;
constexpr uint32_t HEALTH_DEAD = 0x10;
constexpr float    ICON_SIDE = 32, COUNT_WIDTH = 25, NAME_MIN_WIDTH = 100;
// An entry counts as gone a little before it is fully transparent, so freeing it does not depend
// on the fade reaching exactly 0.
constexpr float    FADE_SECONDS = 0.25f, FREE_BELOW = 0.05f;
constexpr float    RIGHT_SIDE = 0.75f;  // entries past this share of the screen lay out mirrored

// Whether the frame's right edge lies in the right quarter of the screen.
bool OnTheRight(FrameId frameId, float width) {
    // Maps the frame's top right corner to the screen before comparing. On a screen 1600 wide the
    // limit is 1200: an edge at 1300 mirrors the entry, one at exactly 1200 does not.
    const Vec2 right = FrameMapPoint(frameId, Vec2{width, 0}, 0);
    return right.x > RIGHT_SIDE * FrameGetScreenSize().x;
}

// Returns 0 when the frame cannot be made. Entry ignores the result and looks its texts up by
// child code at each use, so a missing text is skipped.
FrameId CreateText(FrameId entry, int32_t code, uint32_t style) {
    const FrameId text = FrameCreate(entry, style, code, CtlTextProc, 0, nullptr);
    if (!text)
        return 0;
    FrameSetTextStyle(text, TEXT_FRAME_STYLE);
    // The colour is passed by address, the format on the next line as a number inside the pointer
    // argument; the two forms must not be swapped.
    FrameSendMsg(text, CTL_TEXT_MSG_SET_COLOR, &TEXT_COLOR, nullptr);
    FrameSendMsg(text, CTL_TEXT_MSG_SET_FORMAT, (const void*)(uintptr_t)TEXT_FORMAT, nullptr);
    FrameSetMouseFlags(text, 0, ~0u);
    return text;
}

// One row of the monitor: icon, name and hit counter for one skill. Monitor drives it by messages
// and reads its hit and age back. A skill of 0 in m_hit marks the row as free, and the row sets
// that itself once it has faded out.
class Entry : public UiCtlBase {
public:
    // The order matters: Reset and Set look the two texts up as children, and Set may build an
    // icon from the image list, so all of these must exist before them.
    void OnCreate(const FrameMsgCreate* create) override {
        FrameSetMouseFlags(frameId, 0, ~0u);
        m_icons = UiIconCreateImageList(10, 0);
        if (m_icons)
            m_iconIndex = FrameImageListAllocIndex(m_icons);
        CreateText(frameId, GM_DMG_ENTRY_CHILD_COUNT, STYLE_COUNT);
        CreateText(frameId, GM_DMG_ENTRY_CHILD_NAME, STYLE_NAME);
        Reset();
        if (const GmDmgHit* hit = create ? (const GmDmgHit*)create->createParam : nullptr)
            Set(*hit);
        FrameMsgSubscribe(frameId, FRAME_MSG_PRE_RENDER);
    }
    void OnDestroy() override {
        FrameMsgUnsubscribe(frameId, FRAME_MSG_PRE_RENDER);
        if (m_icons)
            HandleClose(m_icons);
        m_icons = nullptr;
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        switch (msgId) {
        case GM_DMG_ENTRY_MSG_RESET: Reset(); break;
        case GM_DMG_ENTRY_MSG_GET_AGE:
            if (reply)
                *(float*)reply = m_age;
            break;
        case GM_DMG_ENTRY_MSG_GET_HIT:
            if (reply)
                *(GmDmgHit*)reply = m_hit;
            break;
        // Raises the counter alone; the new sum of points arrives through GM_DMG_ENTRY_MSG_SET,
        // which Monitor sends just before.
        case GM_DMG_ENTRY_MSG_ADD_HIT:
            ++m_hits;
            ShowCount();
            break;
        case GM_DMG_ENTRY_MSG_SET:
            if (ALWAYS_TEXT(payload, "data"))
                Set(*(const GmDmgHit*)payload);
            break;
        // An unknown message returns here, before it can be marked as answered.
        default: return 0;
        }
        *answered = true;
        return 0;
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (!measure || !measure->result)
            return;
        *measure->result = Vec2{-1, GmDmgMonitorEntryHeight(FrameGetLineHeight(frameId))};
        Answer(0);
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (!layout)
            return;
        const float w = layout->width, h = layout->height, line = FrameGetLineHeight(frameId);
        const bool  right = OnTheRight(frameId, w);
        // The horizontal offset changes sign with the side, so near the right edge the tip is
        // shifted left, away from the edge.
        FrameSetTipPlacement(frameId, right ? 12 : 10, right ? 12 : 10, Vec2{right ? -32.0f : 32.0f, 0});
        // From the outer side inwards: the icon, the counter, then the name
        // in what is left.
        float inner = line / 2 + ICON_SIDE;
        if (const FrameId icon = FrameGetChild(frameId, GM_DMG_ENTRY_CHILD_ICON)) {
            const float x = right ? w - ICON_SIDE : line / 2;
            FrameSetRect(icon, Vec2{x, (h - ICON_SIDE) / 2}, Vec2{ICON_SIDE, ICON_SIDE});
        }
        inner += line / 2;
        if (const FrameId count = FrameGetChild(frameId, GM_DMG_ENTRY_CHILD_COUNT)) {
            const float x = right ? w - inner - COUNT_WIDTH : inner;
            const float th = FrameMeasureUnbounded(count).y;
            FrameSetRect(count, Vec2{x, (h - th) / 2}, Vec2{COUNT_WIDTH, th});
        }
        inner += COUNT_WIDTH + line;
        if (const FrameId name = FrameGetChild(frameId, GM_DMG_ENTRY_CHILD_NAME)) {
            const float width = w - inner - (right ? line / 2 : 0);
            // A name with less than 100 left is hidden rather than squeezed. With a line height of
            // 20, an unmirrored row needs a width of at least 197 to show it.
            FrameShow(name, width >= NAME_MIN_WIDTH);
            const float th = FrameMeasureUnbounded(name).y;
            if (width >= NAME_MIN_WIDTH)
                FrameSetRect(name, Vec2{right ? line / 2 : inner, (h - th) / 2}, Vec2{width, th});
        }
    }
    // Ages the row, then starts its fade and at last frees it. Each early return puts off the
    // steps after it, not the ageing, so a row held back past its time starts to fade on the first
    // frame that lets it through.
    void OnPreRender(const void* payload) override {
        const float dt = payload ? *(const float*)payload : 0;
        // A free row neither ages nor fades; it waits for the next Set.
        if (!m_hit.skill)
            return;
        // A NaN must not get into the age: it would fail the hold test below and fade the row at
        // once, and Monitor's search for the oldest row would pass it over.
        if (isfinite(dt) && dt > 0)
            m_age += dt;
        if (!MissionCliIsObserver()) {
            // A fallen player's list stays until the character rises.
            IAgentView::CharStatInfo health = {};
            AvCharGetHealth(CharCliAgentGetControlled(), &health);
            if (health.status & HEALTH_DEAD)
                return;
        }
        // While the mouse rests on the icon the row is kept, so its skill tip can be read.
        const FrameId icon = FrameGetChild(frameId, GM_DMG_ENTRY_CHILD_ICON);
        if (icon && FrameGetUnderMouse() == icon)
            return;
        if (m_age <= GM_DMG_ENTRY_HOLD_SECONDS)
            return;
        // The fade is started once. Without the flag each frame would start it again from full
        // opacity and the row would not disappear.
        if (!m_fading) {
            m_fading = true;
            FrameFadeOpacity(frameId, 1, 0, FADE_SECONDS, 0);
        }
        // Gives the row back to Monitor, which takes a skill of 0 as free. It also makes the next
        // Set see a different skill and build a new icon.
        if (FrameGetOpacity(frameId) < FREE_BELOW)
            m_hit.skill = 0;
    }

private:
    // Returns to a single hit with the counter hidden. The old hit and age stay until Set replaces
    // them, so a reused row needs both messages.
    void Reset() {
        m_hits = 1;
        if (const FrameId count = FrameGetChild(frameId, GM_DMG_ENTRY_CHILD_COUNT))
            FrameShow(count, 0);
    }
    void ShowCount() {
        const FrameId count = FrameGetChild(frameId, GM_DMG_ENTRY_CHILD_COUNT);
        if (!count)
            return;
        FrameSendMsg(count, CTL_TEXT_MSG_SET_CODED_TEXT, TextEncodeParams(TEXT_HITS, TEXT_PARAM_NUM1, m_hits, 0),
                     nullptr);
        FrameShow(count, 1);
    }
    // Shows a hit and starts its time anew, both for a new skill and for a repeated one.
    void Set(const GmDmgHit& hit) {
        // A fade of zero length that ends at 1 brings back a row that had already begun to fade.
        FrameFadeOpacity(frameId, 1, 1, 0, FRAME_FADE_FROM_SOURCE);
        m_fading = false;
        m_age = 0;
        // Must be compared before m_hit is overwritten on the next line. Bounce in turn reads the
        // new m_hit, so it has to come after.
        const bool sameSkill = hit.skill == m_hit.skill;
        m_hit = hit;
        const SkillData* row = ConstSkillGet(hit.skill < CONST_SKILLS ? hit.skill : CONST_SKILLS);
        if (const FrameId name = FrameGetChild(frameId, GM_DMG_ENTRY_CHILD_NAME))
            FrameSendMsg(name, CTL_TEXT_MSG_SET_CODED_TEXT, TextEncode(row->nameText), nullptr);
        // A repeated skill keeps its icon, so that animation is not played again. A row left
        // without an icon by an earlier failure gets another try here.
        if (!sameSkill || !FrameGetChild(frameId, GM_DMG_ENTRY_CHILD_ICON))
            Bounce();
        // Writes the number without showing the counter; ShowCount does that from the second hit
        // on.
        if (const FrameId count = FrameGetChild(frameId, GM_DMG_ENTRY_CHILD_COUNT))
            FrameSendMsg(count, CTL_TEXT_MSG_SET_CODED_TEXT, TextEncodeParams(TEXT_HITS, TEXT_PARAM_NUM1, m_hits, 0),
                         nullptr);
    }
    // A new floater of the skill's icon, carrying the skill's tip.
    void Bounce() {
        // The old icon goes first because the new one takes the same child code.
        if (const FrameId old = FrameGetChild(frameId, GM_DMG_ENTRY_CHILD_ICON))
            FrameDestroy(old);
        if (!m_icons)
            return;
        UiIconSetSkill(m_icons, m_iconIndex, m_hit.skill, 0);
        Vec2        texDims = {0, 0}, texPos = {0, 0};
        HGrMaterial material = FrameImageListGetImage(m_icons, m_iconIndex, &texDims, &texPos);
        static const float WHOLE[4] = {0, 0, 1, 1};
        HGrModel           model = SkillImageBuildQuadModel(WHOLE, material, texPos, texDims);
        // The material handle is given up as soon as the model is built, and also when building
        // failed. The model's handle is likewise closed after FrameCreate, before the icon is
        // tested, so neither leaks on a failure.
        if (material)
            HandleClose(material);
        if (!model)
            return;
        const GmFloaterDamageKeys& keys = GmFloaterDamageIconKeys();
        GmEffectFloaterCreate create = {model, {0, 0, 1, 1}, {1, 1}, keys.opacity, 1, keys.pivot, 10, keys.scale, 3};
        const FrameId icon =
            FrameCreate(frameId, STYLE_ICON, GM_DMG_ENTRY_CHILD_ICON, GmEffectFloaterProc, (uintptr_t)&create, nullptr);
        HandleClose(model);
        if (!icon)
            return;
        GmTipSkillSet(icon, 0, TipSkillMsgCreate{m_hit.skill, 0, TipSkillMsgCreate::POWER_NONE, 0, 0});
        const bool right = OnTheRight(frameId, FrameGetLayoutSize().x);
        FrameSetTipPlacement(icon, right ? 10 : 12, right ? 12 : 10, Vec2{0, 0});
        // The icon gets the hover flag that the row and its texts lack; OnPreRender relies on
        // finding it under the mouse.
        FrameSetMouseFlags(icon, FRAME_MOUSE_HOVER, 0);
        // The new icon has no place yet: OnLayout sets its rectangle, so a new layout is asked
        // for.
        FrameInvalidateLayout(frameId);
    }
    Vec2 FrameGetLayoutSize() {
        Vec2     pos, size, parent;
        uint32_t anchors;
        FrameGetLayoutInfo(frameId, &pos, &size, &parent, &anchors);
        return size;
    }

    HFrameImageList m_icons = nullptr;
    uint32_t        m_iconIndex = 0;
    // Seconds since the last Set, not since the row was created.
    float           m_age = 0;
    uint32_t        m_hits = 1;
    GmDmgHit        m_hit = {0, 0};
    bool            m_fading = false;
};

// Turns damage messages into rows, one for each skill at a time. It keeps no copy of the hits:
// each new one is matched by asking the rows what they hold.
class Monitor : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        FrameSetMouseFlags(frameId, 0, ~0u);
        if (const FrameId list = FrameCreate(frameId, 0, GM_DMG_MONITOR_CHILD_LIST, CtlFrameListProc, 0, nullptr))
            FrameSetMouseFlags(list, 0, ~0u);
        UiMsgSubscribe<UI_MSG_AGENT_DAMAGE_TAKEN>(frameId);
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        const UiMsgDamageTaken* damage = UiMsgPayload<UI_MSG_AGENT_DAMAGE_TAKEN>(msgId, payload);
        // A hit without a skill is dropped, as a stored skill of 0 would look like a free row.
        if (!damage || !damage->skill)
            return 0;
        // The skill that hurt is one the help guide lists.
        if (damage->skill < CONST_SKILLS && HelpGuideContextIsOpen())
            HelpGuideFindSkill(damage->skill);
        AddDamage(*damage);
        return 0;
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (!layout || layout->width <= 0 || layout->height <= 0)
            return;
        // Kept for AddDamage, which tests new rows against this height. Until the first usable
        // layout it is 0, so no row can be added.
        m_width = layout->width;
        m_height = layout->height;
        const FrameId list = List();
        if (!list)
            return;
        FrameSetRect(list, Vec2{0, 0}, Vec2{m_width, m_height});
        // With a height of 200 and a line height of 20 a row takes 42, so 4 fit. Of six rows the
        // loop removes the sixth and then the fifth, from the end of the list.
        const unsigned fit = (unsigned)floorf(m_height / EntryHeight());
        std::vector<int32_t> codes = Codes();
        for (size_t n = codes.size(); n > fit; --n)
            CtlFrameListRemoveItem(list, codes[n - 1]);
    }

private:
    FrameId List() { return FrameGetChild(frameId, GM_DMG_MONITOR_CHILD_LIST); }
    float   EntryHeight() { return GmDmgMonitorEntryHeight(FrameGetLineHeight(frameId)); }
    // The items' codes in list order.
    std::vector<int32_t> Codes() {
        std::vector<int32_t> codes;
        const FrameId list = List();
        int32_t       code = 0;
        if (!list)
            return codes;
        for (FrameId item = CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_RELATION_FIRST, 0, &code); item;
             item = CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_RELATION_NEXT, code, &code))
            codes.push_back(code);
        return codes;
    }
    FrameId Item(int32_t code) { return CtlFrameListGetItemFrameId(List(), code); }
    // Looks for a row in this order: one with the same skill, a free one, a newly added one, and
    // last the oldest. The whole list has to be searched for the skill before a free row is taken,
    // or one skill could fill two rows.
    void AddDamage(const UiMsgDamageTaken& damage) {
        const FrameId list = List();
        if (!list)
            return;
        GmDmgHit hit = {damage.pointsLost, damage.skill};
        FrameId  free = 0, oldest = 0;
        // Starts below 0 so that a row of age 0 can still be the oldest.
        float    oldestAge = -1;
        const std::vector<int32_t> codes = Codes();
        for (int32_t code : codes) {
            const FrameId item = Item(code);
            GmDmgHit      held = {0, 0};
            FrameSendMsg(item, GM_DMG_ENTRY_MSG_GET_HIT, nullptr, &held);
            if (held.skill == hit.skill) {
                // SET replaces the stored hit, so the sum is made here first. ADD_HIT follows and
                // rewrites the counter with the raised number.
                const GmDmgHit sum = {held.amount + hit.amount, hit.skill};
                FrameSendMsg(item, GM_DMG_ENTRY_MSG_SET, &sum, nullptr);
                FrameSendMsg(item, GM_DMG_ENTRY_MSG_ADD_HIT, nullptr, nullptr);
                return;
            }
            if (!held.skill && !free)
                free = item;
            float age = 0;
            FrameSendMsg(item, GM_DMG_ENTRY_MSG_GET_AGE, nullptr, &age);
            if (age > oldestAge) {
                oldestAge = age;
                oldest = item;
            }
        }
        // With a height of 200 and rows of 42, a fourth row fits (168) but a fifth does not (210),
        // the same limit that OnLayout applies.
        if (!free && (float)(codes.size() + 1) * EntryHeight() <= m_height) {
            // The new row reads the hit in its OnCreate through this pointer. The code counter
            // just goes up, so a code is not given out again after its row was removed.
            CtlFrameListAddItem(list, 0, m_nextCode++, GmDmgMonitorEntryProc, (uintptr_t)&hit);
            return;
        }
        const FrameId reuse = free ? free : oldest;
        // Nothing fits (no layout yet, or a window lower than one entry).
        if (!reuse) {
            LogMsg(LOG_NOTE, "Damage monitor: no room for a hit of skill %u; dropped", hit.skill);
            return;
        }
        // RESET must come before SET, which writes the counter's text from the hit count;
        // otherwise the former skill's count would carry over.
        FrameSendMsg(reuse, GM_DMG_ENTRY_MSG_RESET, nullptr, nullptr);
        FrameSendMsg(reuse, GM_DMG_ENTRY_MSG_SET, &hit, nullptr);
    }

    float   m_width = 0, m_height = 0;
    int32_t m_nextCode = 0;
};

}  // namespace

// Room for the 32 high icon and half a line: a line height of 20 gives 42.
float GmDmgMonitorEntryHeight(float lineHeight) { return lineHeight * 0.5f + 32.0f; }

int32_t GmDmgMonitorProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Monitor>(hdr, payload, reply);
}
int32_t GmDmgMonitorEntryProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Entry>(hdr, payload, reply);
}
