// The observer's party view: a row of team buttons, one per party of the
// match, each in its party's colour (with the guild emblem where there is
// one), the roster of the party checked, and a button that asks for a
// further party window.
#include "vx/ui/game/party/ptwindows.h"

#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frdraw.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grtex.h"
#include "engine/gr/img/imgsample.h"
#include "engine/text/text.h"
#include "vx/const/programmer/constguild.h"
#include "vx/mission/msclicomp.h"
#include "vx/ui/controls/uictlinput.h"
#include "vx/ui/game/party/ptbuttonart.h"
#include "vx/ui/game/party/ptroster.h"
#include "vx/ui/game/party/ptutil.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uitip.h"

#include <math.h>

namespace {

// Lets an observer pick one party of the match and see its roster. The outer frame holds a switch,
// with one button per party plus a detach button, and below it a view with the chosen party's
// roster. A checked button makes the switch record the party and notify the outer frame, which
// replaces the view and tells its own parent. Setting the selection by message raises no
// notification from the switch, so the outer frame asks for the result itself. Button faces are
// built from the party's colour and emblem when the switch sends the party id to the button.
constexpr uint32_t SWITCH_STYLE = 0x300, VIEW_STYLE = 0x20300, ROSTER_STYLE = 0x300;
constexpr uint32_t TEAM_BUTTON_STYLE = 0x850000, DETACH_STYLE = 0x1000000;
constexpr uint32_t TIP_STYLES = 8 | 1;
constexpr float    VIEW_GAP = 8, TEAM_GAP = 1, DETACH_GAP = 8;
// NOTIFY_SHOWN carries the party and is raised by the switch and again by the outer view.
// NOTIFY_DETACH carries the party and the address of a rectangle. NOTIFY_CHANGED has no data.
constexpr uint32_t NOTIFY_SHOWN = 6, NOTIFY_DETACH = 7, NOTIFY_CHANGED = 8;
constexpr uint32_t MSG_VIEW_HEIGHT = 70;

constexpr uint32_t FACE_TEXTURE_FLAGS = 80, FACE_COLOR = 0xFFFF0000, NO_COLOR_ID = 7;
// Added to the brightness of the party's colour record. A record brightness of 0.1 gives -0.2 for
// the ground and 0.7 for the emblem, which keeps the emblem apart from a ground of the same
// colour.
constexpr float    FACE_COLOR_SHIFT = -0.3f, FACE_EMBLEM_SHIFT = 0.6f;
constexpr uint32_t FACE_TEX_OP = UI_ART_TEX_OP;

// ---- the team button ----

constexpr PtButtonArt OBSERVE_ART = {PT_OBSERVE_ART, {128, 64}, 6};
constexpr float       OBSERVE_SIDE = 32, INSET = 2;
constexpr uint32_t    IMAGE_FRAME = 0, IMAGE_CHECKED = 1, IMAGE_PUSHED = 2, IMAGE_HOVER = 3, IMAGE_DETACH = 4,
                   IMAGE_DETACH_PUSHED = 5;
constexpr unsigned    HIGHLIGHT_LAYER = 8;

// Draws both the party buttons and the detach button; IsDetach tells them apart. It runs on top of
// CtlBtnProc, from which it reads the checked and pushed states.
class ObserveButton : public UiCtlBase {
public:
    // The art is shared by the buttons through s_art, made once for the class and released with
    // it. Painting tests the lists before use.
    static void OnClassInit() { s_art.Create(OBSERVE_ART, {32, 32}); }
    static void OnClassTerm() { s_art.Release(); }

    // Closes the face material this button owns.
    void OnDestroy() override { SetFace(nullptr); }

    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        if (msgId != PT_OBSERVE_BUTTON_MSG_FACE)
            return 0;
        *answered = true;
        // The payload is the party id itself, cast to a pointer, and must not be dereferenced.
        BuildFace((uint32_t)(uintptr_t)payload);
        return 0;
    }

    void OnPaint(const void* payload) override {
        const FramePaintParam* p = (const FramePaintParam*)payload;
        if (!p)
            return;
        const FrameId id = frameId;
        const bool    checked = CtlBtnIsChecked(id) != 0, pushed = CtlBtnIsPushed(id) != 0;
        const bool    over = FrameIsMouseOver(id) != 0, detach = IsDetach();
        FrameRectF    outer = p->frame, inner = p->client;
        // The shift moves the face and the frame image together, so they stay aligned.
        if (checked) {
            outer = Shifted(outer);
            inner = Shifted(inner);
        }
        // Each bit of layerFlags stands for one layer to be drawn in this call: bit 0 for the
        // face, bit 1 for the frame image, bit 8 for the highlight. The detach button has its
        // whole image in layer 0.
        if (p->layerFlags & 1u) {
            if (detach) {
                if (s_art.buttons)
                    FrameAddImage(id, outer, s_art.buttons, pushed ? IMAGE_DETACH_PUSHED : IMAGE_DETACH, 0, nullptr);
            } else if (m_face) {
                FrameAddTexture(id, inner, m_face, {1, 1}, {0, 0}, 0, nullptr);
            }
        }
        if ((p->layerFlags & 2u) && !detach && s_art.buttons) {
            // Checked outranks the other states, and pushed outranks hover. Buttons that click on
            // press never show the pushed image here.
            uint32_t image = IMAGE_FRAME;
            if (checked)
                image = IMAGE_CHECKED;
            else if (Styles() & CTL_BTN_STYLE_CLICK_ON_PRESS)
                image = over ? IMAGE_HOVER : IMAGE_FRAME;
            else
                image = pushed ? IMAGE_PUSHED : over ? IMAGE_HOVER : IMAGE_FRAME;
            FrameAddImage(id, outer, s_art.buttons, image, 1, nullptr);
        }
        if ((p->layerFlags & (1u << HIGHLIGHT_LAYER)) && over && s_art.highlight)
            FrameAddImage(id, outer, s_art.highlight, 0, HIGHLIGHT_LAYER, nullptr);
        Answer(0);
    }

    void OnGetInsets(void* reply) override {
        if (IsDetach())
            return;
        // While down, the second inset goes from 2 to 3 and the fourth from 2 to 1. Their sum
        // stays 4, so the content moves by one without changing size.
        const bool down = CtlBtnIsPushed(frameId) || CtlBtnIsChecked(frameId);
        AnswerInsets(reply, FrameInsets{INSET, down ? INSET + 1 : INSET, INSET, down ? INSET - 1 : INSET});
    }

    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (measure && measure->result)
            *measure->result = {OBSERVE_SIDE, OBSERVE_SIDE};
        Answer(0);
    }

private:
    bool IsDetach() const { return FrameGetChildCode(frameId) == PT_SWITCH_CHILD_DETACH; }

    // A checked button looks pressed: down and right by one.
    static FrameRectF Shifted(FrameRectF r) { return {r.x0 + 1, r.y0 - 1, r.x1 + 1, r.y1 - 1}; }

    // Takes over the handle passed in and closes the one held before. Null just lets go of the
    // current face.
    void SetFace(HGrMaterial face) {
        if (m_face)
            HandleClose(m_face);
        m_face = face;
    }

    // The party's colour, with its guild's emblem over it where the
    // emblem is one of the table's.
    void BuildFace(uint32_t party) {
        // Party 0 and a party without a colour both fall back to the record NO_COLOR_ID.
        uint32_t color = party ? MissionCliPartyGetColor(party) : 0;
        if (!color)
            color = NO_COLOR_ID;
        const ItemColorShift shift = ConstColorGetRecord(color);
        HGrTexture           textures[2] = {GrBuildColorTextureEx(FACE_COLOR, FACE_TEXTURE_FLAGS), nullptr};
        const uint32_t*      tabard = party ? MissionCliPartyGetTabard(party) : nullptr;
        // The index is compared with the table's size before the lookup, so an emblem number out
        // of range gives file 0 and a plain face.
        const uint32_t       emblem = tabard ? tabard[0] : GUILD_EMBLEMS;
        const uint32_t       file = emblem < ConstGuildGetEmblemCount() ? ConstGuildGetEmblemFile(emblem) : 0;
        if (file)
            if ((textures[1] = GrTextureCreateFromFile(UiArtName(file).c_str(), FACE_TEXTURE_FLAGS))) {
                // Taking level 0 off twice drops the two largest mip levels: an image 128 pixels
                // wide is left with 32, the size of the button.
                GrTextureRemoveLevel(textures[1], 0);
                GrTextureRemoveLevel(textures[1], 0);
                GrTextureUnpack(textures[1], IMG_UNPACK_UPPER);
                GrTextureAdjust(textures[1], shift.brightness + FACE_EMBLEM_SHIFT, shift.contrast, shift.hue,
                                shift.saturation, shift.lightness);
            }
        // Stays null if the colour texture could not be made, and the button then paints no face.
        // A missing emblem only means one layer instead of two.
        HGrMaterial face = nullptr;
        if (textures[0]) {
            GrTextureAdjust(textures[0], shift.brightness + FACE_COLOR_SHIFT, shift.contrast, shift.hue,
                            shift.saturation, shift.lightness);
            const uint32_t layers = textures[1] ? 2 : 1;
            const uint32_t ops[2] = {FACE_TEX_OP, FACE_TEX_OP}, flags[2] = {0, 0};
            face = GrMaterialCreate(layers, textures, ops, flags, nullptr, nullptr, UI_ART_MATERIAL_FLAGS, 0);
        }
        // The local texture handles are closed on every path, also when no material was made. The
        // material is the one handle kept.
        for (HGrTexture t : textures)
            if (t)
                HandleClose(t);
        SetFace(face);
        // Done after the new face is in place, so content drawn with the old one does not linger.
        FrameClearContent(frameId);
    }

    static PtButtonArt::Lists s_art;
    // Owned by this button and changed only through SetFace; null until a face has been built.
    HGrMaterial               m_face = nullptr;
};
PtButtonArt::Lists ObserveButton::s_art;

// ---- the switch ----

class Switch : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId    id = frameId;
        TArray<uint32_t> tokens;
        MissionCliTeamGetTokens(&tokens);
        uint32_t first = 0;
        for (unsigned i = 0; i < tokens.Count(); ++i) {
            const uint32_t party = MissionCliTeamGetPartyId(tokens[i], 0);
            // Several teams may belong to one party, and the lookup by code keeps that to one
            // button. Codes are the party id plus one: party 7 has code 8, and OnNotify gets 7
            // back from it.
            if (!ALWAYS_TEXT(party, "partyId") || FrameGetChild(id, (int32_t)party + 1))
                continue;
            const FrameId button =
                FrameCreate(id, TEAM_BUTTON_STYLE, (int32_t)party + 1, PtObserveButtonProc, 0, nullptr);
            if (!button)
                continue;
            FrameSendMsg(button, PT_OBSERVE_BUTTON_MSG_FACE, (const void*)(uintptr_t)party, nullptr);
            if (const wchar_t* name = PtUtilGetPartyName(party))
                UiTipSetText(button, TIP_STYLES, name);
            // The first party that really got a button, so the initial selection has something to
            // check.
            if (!first)
                first = party;
        }
        // Sends no notification, so the parent has to ask with PT_SWITCH_MSG_SELECTED once the
        // switch exists.
        if (first)
            Select(first);
        if (const FrameId detach = FrameCreate(id, DETACH_STYLE, PT_SWITCH_CHILD_DETACH, PtObserveButtonProc, 0, nullptr))
            UiTipSetText(detach, TIP_STYLES, TextEncode(PT_TEXT_DETACH));
    }

    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        switch (msgId) {
        case PT_SWITCH_MSG_SELECTED:
            // Answers 0 while no party is selected.
            if (ALWAYS_TEXT(reply, "partyId"))
                *(uint32_t*)reply = m_selected;
            break;
        case PT_SWITCH_MSG_SELECT:
            if (payload)
                Select(((const uint32_t*)payload)[4]);
            break;
        default: return 0;
        }
        *answered = true;
        return 0;
    }

    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        const FrameId id = frameId;
        if (n->controlId == PT_SWITCH_CHILD_DETACH) {
            if (n->notifyId != CTL_BTN_NOTIFY_CLICKED)
                return;
            // The button's position is mapped to root coordinates so that a receiver elsewhere in
            // the frame tree can use it. The rectangle is a local, valid only while the
            // notification runs.
            Vec2 pos = {0, 0}, size = {0, 0};
            FrameGetLayoutInfo(n->frameId, &pos, &size, nullptr, nullptr);
            const Vec2       root = FrameMapPoint(id, pos, 0);
            const FrameRectF rect = {root.x, root.y, root.x + size.x, root.y + size.y};
            FrameNotify(id, NOTIFY_DETACH, m_selected, (uintptr_t)&rect);
            return;
        }
        if (n->notifyId == CTL_BTN_NOTIFY_CHECKED && n->controlId > 0) {
            const uint32_t party = (uint32_t)n->controlId - 1;
            // Unchecks the previous button before the parent hears of the change, so a query made
            // from its handler already sees the new party.
            Select(party);
            FrameNotify(id, NOTIFY_SHOWN, party, 0);
        }
    }

    void OnLayout(const FrameMsgLayout* l) override {
        if (l)
            Arrange(l->width, l->height, true);
        Answer(0);
    }
    void OnMeasure(const FrameMsgMeasure* m) override {
        if (m && m->result)
            *m->result = Arrange(m->width, 0, false);
        Answer(0);
    }

private:
    // Makes the buttons act as a radio group: the old one is unchecked and put back to depth layer
    // 0, the new one checked and raised to layer 1. Zero and the party already selected are
    // ignored.
    void Select(uint32_t party) {
        if (!party || party == m_selected)
            return;
        const FrameId id = frameId;
        if (const FrameId old = m_selected ? FrameGetChild(id, (int32_t)m_selected + 1) : 0) {
            FrameSendMsg(old, CTL_BTN_MSG_SET_CHECKED, (const void*)(uintptr_t)0, nullptr);
            FrameSetDepthLayer(old, 0);
        }
        if (const FrameId now = FrameGetChild(id, (int32_t)party + 1)) {
            FrameSendMsg(now, CTL_BTN_MSG_SET_CHECKED, (const void*)(uintptr_t)1, nullptr);
            FrameSetDepthLayer(now, 1);
        }
        m_selected = party;
    }

    // Serves both measuring and layout, so the two agree on where the row wraps. Children are
    // touched only if place is set; the size is returned either way.
    Vec2 Arrange(float width, float height, bool place) {
        TArray<FrameId> teams;
        FrameId         detach = 0;
        for (FrameId c = FrameGetRelation(frameId, FRAME_RELATION_CHILD_FIRST, 0); c;
             c = FrameGetRelation(frameId, FRAME_RELATION_CHILD_NEXT, c)) {
            if (FrameGetChildCode(c) == PT_SWITCH_CHILD_DETACH)
                detach = c;
            else
                teams.Add(c);
        }
        TArray<PtSwitchPlace> places;
        // One more than the teams, because the last place belongs to the detach button. It is
        // reckoned in even if that button is missing.
        places.SetCount(teams.Count() + 1);
        float w = 0, h = 0;
        PtObserveSwitchPlace(teams.Count(), width, places.Ptr(), &w, &h);
        if (place) {
            const auto put = [&](FrameId f, const PtSwitchPlace& p) {
                // Rows are counted from the top while y runs upwards. With a button of 32 and a
                // row step of 34, a height of 66 puts row 0 at y 34 and row 1 at y 0.
                FrameSetRect(f, {p.x, height - PT_SWITCH_BUTTON - p.row * PT_SWITCH_ROW},
                             {PT_SWITCH_BUTTON, PT_SWITCH_BUTTON});
            };
            for (unsigned i = 0; i < teams.Count(); ++i)
                put(teams[i], places[i]);
            if (detach)
                put(detach, places[teams.Count()]);
        }
        return {w, h};
    }

    // Id of the party whose button is checked, or 0 for none.
    uint32_t m_selected = 0;
};

// ---- the view ----

class Observe : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        FrameCreate(frameId, SWITCH_STYLE, PT_OBSERVE_CHILD_SWITCH, PtObserveSwitchProc, 0, nullptr);
        // The switch chose its first party while it was being created, so that choice is fetched
        // here.
        ShowSelected();
    }

    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        const FrameId id = frameId;
        switch (msgId) {
        case MSG_VIEW_HEIGHT:
            if (reply) {
                // Measured with no width or height given and cut to a whole number; 0 when there
                // is no view.
                const FrameId view = FrameGetChild(id, PT_OBSERVE_CHILD_VIEW);
                *(uint32_t*)reply = view ? (uint32_t)FrameMeasure(view, {0, 0}).y : 0;
            }
            break;
        case PT_SWITCH_MSG_SELECT:
            if (const FrameId sw = FrameGetChild(id, PT_OBSERVE_CHILD_SWITCH)) {
                // The payload goes through unread. The switch may ignore the party in it, so the
                // view is then built from what the switch reports as selected.
                FrameSendMsg(sw, PT_SWITCH_MSG_SELECT, payload, nullptr);
                ShowSelected();
            }
            break;
        default: return 0;
        }
        *answered = true;
        return 0;
    }

    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        const FrameId id = frameId;
        if (n->controlId == PT_OBSERVE_CHILD_SWITCH) {
            // A click on a party button ends up here and replaces the roster. A detach request is
            // passed on with its party and rectangle untouched.
            if (n->notifyId == NOTIFY_SHOWN)
                ShowParty((uint32_t)n->notifyData);
            else if (n->notifyId == NOTIFY_DETACH)
                FrameNotify(id, NOTIFY_DETACH, n->notifyData, n->notifyParam);
        } else if (n->controlId == PT_OBSERVE_CHILD_VIEW && n->notifyId == CTL_VIEW_NOTIFY_PAGE_CHANGED) {
            const FrameId view = FrameGetChild(id, PT_OBSERVE_CHILD_VIEW);
            // Stays 0 without a page. Taking the roster's flag clears it, so the parent is told
            // once of each change.
            uint32_t      changed = 0;
            if (const FrameId page = view ? CtlViewGetPage(view) : 0)
                FrameSendMsg(page, ROSTER_MSG_TAKE_CHANGED, nullptr, &changed);
            if (changed)
                FrameNotify(id, NOTIFY_CHANGED, 0, 0);
        }
    }

    void OnLayout(const FrameMsgLayout* l) override {
        if (l)
            Arrange(l->width, l->height, true);
        Answer(0);
    }
    void OnMeasure(const FrameMsgMeasure* m) override {
        if (m && m->result)
            *m->result = {m->width, Arrange(m->width, 0, false)};
        Answer(0);
    }

private:
    void ShowSelected() {
        uint32_t      party = 0;
        const FrameId sw = FrameGetChild(frameId, PT_OBSERVE_CHILD_SWITCH);
        // The variable keeps its 0 if the switch has nothing selected.
        if (sw)
            FrameSendMsg(sw, PT_SWITCH_MSG_SELECTED, nullptr, &party);
        // A match may report no team at all: nothing to show yet.
        if (party)
            ShowParty(party);
    }

    void ShowParty(uint32_t party) {
        const FrameId id = frameId;
        if (!ALWAYS_TEXT(party, "partyId"))
            return;
        // The old view must go first, since the new one uses the same child code. The roster is
        // built anew even for the party already shown.
        if (const FrameId old = FrameGetChild(id, PT_OBSERVE_CHILD_VIEW))
            FrameDestroy(old);
        const CtlViewPageRecord page = {ROSTER_STYLE, PtRosterProc, party};
        FrameCreate(id, VIEW_STYLE, PT_OBSERVE_CHILD_VIEW, UiCtlViewProc, (uintptr_t)&page, nullptr);
        // Creating the view may have led to this frame's destruction, so it is checked before the
        // notification is sent.
        if (FrameIsValid(id))
            FrameNotify(id, NOTIFY_SHOWN, party, 0);
    }

    // When measuring, returns the height needed; when placing, the height given. The switch keeps
    // its measured height at the top and the view gets the rest: of 300 with a switch of 32, the
    // switch sits at 268 and the view is 260 high.
    float Arrange(float width, float height, bool place) {
        const FrameId sw = FrameGetChild(frameId, PT_OBSERVE_CHILD_SWITCH);
        const FrameId view = FrameGetChild(frameId, PT_OBSERVE_CHILD_VIEW);
        const float   sh = sw ? FrameMeasure(sw, {width, 0}).y : 0;
        if (!place)
            return sh + VIEW_GAP + (view ? FrameMeasure(view, {width, 0}).y : 0);
        if (sw)
            FrameSetRect(sw, {0, height - sh}, {width, sh});
        if (view)
            FrameSetRect(view, {0, 0}, {width, fmaxf(height - sh - VIEW_GAP, 0)});
        return height;
    }
};

}  // namespace

// Works out places from left to right with wrapping, for the teams and then the detach button. The
// array needs teams + 1 entries; any of the three outputs may be null. With buttons of 32 and a
// width of 100, three teams stand at 0, 33 and 66, and the detach button, due at 106, starts row 1
// at 0.
void PtObserveSwitchPlace(unsigned teams, float width, PtSwitchPlace* places, float* measuredWidth,
                          float* measuredHeight) {
    float x = 0, row = 0, widest = 0;
    for (unsigned i = 0; i <= teams; ++i) {
        // The first button always goes to x 0 in row 0, even if the width is too small for it.
        if (i > 0) {
            const float next = x + PT_SWITCH_BUTTON + (i < teams ? TEAM_GAP : DETACH_GAP);
            // Tests whether the whole button would still fit. The gap counts only within a row;
            // after a wrap x restarts at 0.
            if (next > width - PT_SWITCH_BUTTON) {
                x = 0;
                row += 1;
            } else {
                x = next;
            }
        }
        if (places)
            places[i] = {x, row};
        // Taken over all rows, as the last row may be shorter than an earlier one.
        widest = fmaxf(widest, x + PT_SWITCH_BUTTON);
    }
    if (measuredWidth)
        *measuredWidth = widest;
    // row is the index of the last row, so a single row is just one button high.
    if (measuredHeight)
        *measuredHeight = PT_SWITCH_BUTTON + row * PT_SWITCH_ROW;
}

int32_t PtObserveProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Observe>(hdr, payload, reply);
}
int32_t PtObserveSwitchProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Switch>(hdr, payload, reply);
}
int32_t PtObserveButtonProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    // CtlBtnProc is named as the base, so the frame stays a button to the CtlBtn calls used on it.
    return UiCtlInstanceProc<ObserveButton, CtlBtnProc>(hdr, payload, reply);
}
