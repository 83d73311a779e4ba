// The strip of creation states along the bottom of the screen and the
// camera help of the name state.  The strip also tells the pre-game scene
// which camera the state wants: close up for the appearance, the whole
// figure for the body and the name, and once the player has seen the
// appearance the earlier states keep the figure framed rather than going
// back to the login orbit.
#include "vx/ui/game/charcreate/crpages.h"

#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlimg.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grtex.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/ui/char/uipregame.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/game/charcreate/crcontext.h"
#include "vx/ui/uiapi.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"
#include "vx/uimsg/uimsg.h"

namespace {

// Indexed by the state's own value, so the order must follow the state constants: the text for
// state 0 comes first. The ids themselves are not in sequence.
constexpr TextId   CR_STATE_LABELS[CR_STATES] = {348, 349, 351, 346, 347, 350};
constexpr uint32_t CR_STATE_BUTTON_STYLE = 0x100, CR_STATE_LABEL_STYLE = 0x20300;
constexpr int32_t  CR_STATE_STRIP_TEXT_STYLE = 8, CR_STATE_LABEL_TEXT_STYLE = 7;
constexpr uint32_t CR_STATE_ART_ICONS = 144533, CR_STATE_ART_CURRENT = 164424;
// Positions in the image list cut from the icon art in OnClassInit, where a 64 by 64 sheet in
// cells of 32 by 32 yields four images.
constexpr uint32_t CR_STATE_ICON_DONE = 1, CR_STATE_ICON_STATE = 2;
constexpr float    CR_STATE_ICON = 32, CR_STATE_CAP = 16, CR_STATE_BAR = 64;
constexpr uint32_t CR_STATE_CLICK_SOUND = 175328;
constexpr uint32_t CR_HELP_ART = 175120;
constexpr TextId   CR_HELP_TEXT = 438;
constexpr int32_t  CR_HELP_TEXT_STYLE = 16;
constexpr uint32_t CR_HELP_MATERIAL_FLAGS = 992, CR_HELP_STAGE_FLAGS = 402;

// Shared by all the state buttons. OnClassInit makes it and OnClassTerm closes it; OnPaint has to
// cope with null.
HFrameImageList s_stateImages;

// A state's button: an icon, or for the current state a bar with its name.
class CrStateButton : public UiCtlBase {
public:
    static void OnClassInit() {
        // The check keeps a list that is already there, so a repeated init does not drop an open
        // handle.
        if (!s_stateImages)
            s_stateImages = FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, UI_ART_TEX_OP, 0, Coord2u{32, 32},
                                                        Coord2u{64, 64}, UiArtName(CR_STATE_ART_ICONS).c_str(), 4);
    }
    static void OnClassTerm() {
        if (s_stateImages)
            HandleClose(s_stateImages);
        // Cleared so that OnPaint cannot draw from a closed list and a later OnClassInit builds a
        // new one.
        s_stateImages = nullptr;
    }
    void OnCreate(const FrameMsgCreate* create) override {
        const CrStateButtonParam* param = create ? (const CrStateButtonParam*)create->createParam : nullptr;
        // The state has to be checked before it indexes CR_STATE_LABELS below. When a check fails
        // the button is left without a label, and LabelSize then reports zero.
        if (!ALWAYS_TEXT(param, "createParam") || !ALWAYS_TEXT(param->state < CR_STATES, "createParam.state < CREATE_STATES") ||
            !ALWAYS_TEXT(param->layoutType < CR_STATE_LAYOUT_TYPES, "createParam.layoutType < LAYOUT_TYPES"))
            return;
        // The values are copied because the strip passes the address of a loop variable, which is
        // gone once creation is over.
        m_state = param->state;
        m_layoutType = param->layoutType;
        if (const FrameId label = FrameCreate(frameId, CR_STATE_LABEL_STYLE, CR_STATE_BUTTON_CHILD_LABEL, CtlTextProc,
                                              (uintptr_t)TextEncode(CR_STATE_LABELS[m_state]), L"Label")) {
            FrameSetTextStyle(label, CR_STATE_LABEL_TEXT_STYLE);
            // Hidden until CR_STATE_BUTTON_MSG_CURRENT says that this button's state is the
            // current one.
            FrameShow(label, 0);
        }
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        (void)reply;
        if (msgId != CR_STATE_BUTTON_MSG_CURRENT)
            return 0;
        *answered = true;
        // The state travels in the pointer value itself; payload is not an address here and must
        // not be dereferenced.
        m_current = (uint32_t)(uintptr_t)payload;
        if (const FrameId label = FrameGetChild(frameId, CR_STATE_BUTTON_CHILD_LABEL))
            FrameShow(label, m_current == m_state);
        // Becoming or ceasing to be current changes both the width and the picture, so the
        // measured size and the drawn content are both discarded.
        FrameInvalidateSize(frameId);
        FrameClearContent(frameId);
        return 1;
    }
    void OnPaint(const void* payload) override {
        const FramePaintParam* paint = (const FramePaintParam*)payload;
        if (!paint)
            return;
        const Vec2 size = {paint->width, paint->height};
        if (m_current == m_state) {
            // The bar belongs to the layer of bit 2 alone. Without this test it would be added
            // again for each other layer painted.
            if (!(paint->layerFlags & 2))
                return;
            // Caps of 16 units, the middle stretched under the name.
            const float width = LabelSize().x + CR_STATE_CAP;
            const float edges[4] = {0, CR_STATE_CAP, width - CR_STATE_CAP, width};
            // Fractions of a texture 64 wide: the left cap shows texels 1 to 32, the right cap 32
            // to 63. The middle begins and ends at 32, so a single column is stretched and the
            // name's length does not distort the art.
            const float us[4] = {0.015625f, 0.5f, 0.5f, 0.984375f};
            for (int part = 0; part < 3; ++part)
                if (edges[part + 1] > edges[part])
                    UiArtAddRegion(frameId, FrameRectF{edges[part], 0, edges[part + 1], size.y},
                                   CR_STATE_ART_CURRENT, Coord2u{64, 32}, Vec2{us[part] * 64, 0},
                                   Vec2{(us[part + 1] - us[part]) * 64, 32}, UI_ART_TEX_OP, 0, 1, nullptr);
            // The current state shows the bar instead of its icon, so the icon code below must not
            // run for it.
            return;
        }
        if (!s_stateImages)
            return;
        // Centres the icon: in a button 40 wide and 32 high it starts at x 4, y 0.
        const float      x = (size.x - CR_STATE_ICON) / 2, y = (size.y - CR_STATE_ICON) / 2;
        const FrameRectF icon = {x, y, x + CR_STATE_ICON, y + CR_STATE_ICON};
        if (paint->layerFlags & 1)
            FrameAddImage(frameId, icon, s_stateImages, CR_STATE_ICON_STATE, 0, nullptr);
        // Done means earlier in the order than the current state, whatever was chosen there: with
        // state 3 current, 0 to 2 are marked and 4 and 5 are not. The test against CR_STATES
        // matters before the first message, when m_current equals CR_STATES and all six would
        // otherwise look done.
        if ((paint->layerFlags & 2) && m_current < CR_STATES && m_state < m_current)
            FrameAddImage(frameId, icon, s_stateImages, CR_STATE_ICON_DONE, 1, nullptr);
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        // The name widens the button while it is current: a label 70 wide gives 102 by 32, any
        // other button stays 32 by 32. OnLayout centres the label, which leaves 16 units on either
        // side.
        if (measure && measure->result)
            *measure->result = Vec2{CR_STATE_ICON + (m_current == m_state ? LabelSize().x : 0), CR_STATE_ICON};
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        const FrameId label = FrameGetChild(frameId, CR_STATE_BUTTON_CHILD_LABEL);
        if (!layout || !label)
            return;
        const Vec2 size = LabelSize();
        FrameSetRect(label, Vec2{(layout->width - size.x) / 2, (layout->height - CR_STATE_ICON) / 2 + 9}, size);
    }
    // A press on the name counts as one on the button.
    void OnNotify(const FrameMsgNotify* n) override {
        // The label lies over the button and takes the mouse there. Its notification is passed on
        // with the data unchanged, so the strip receives it under the button's id and can read the
        // state from it.
        if (n && n->controlId == CR_STATE_BUTTON_CHILD_LABEL && n->notifyId == FRAME_NOTIFY_MOUSE)
            FrameNotify(frameId, FRAME_NOTIFY_MOUSE, n->notifyData, n->notifyParam);
    }

private:
    Vec2 LabelSize() const {
        const FrameId label = FrameGetChild(frameId, CR_STATE_BUTTON_CHILD_LABEL);
        return label ? FrameMeasureUnbounded(label) : Vec2{0, 0};
    }
    uint32_t m_state = 0, m_layoutType = 0;
    // CR_STATES stands for no state told yet; it matches no button, so they start as plain icons.
    uint32_t m_current = CR_STATES;
};

// The context owns the current state and the strip keeps no copy. A click writes to the context,
// and Update reads the state back and hands it to the buttons and the scene; messages about
// changes made elsewhere end in the same Update.
class CrStateStrip : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        m_context = create ? (CrContext*)create->createParam : nullptr;
        for (uint32_t index = 0; index < CR_STATES; ++index) {
            // The index is at once the child id and the state, which is what lets OnNotify use
            // controlId as a state.
            const CrStateButtonParam param = {index, index, 0};
            if (const FrameId b = FrameCreate(frameId, CR_STATE_BUTTON_STYLE, (int32_t)index, CrStateButtonProc,
                                              (uintptr_t)&param, nullptr))
                FrameSetTextStyle(b, CR_STATE_STRIP_TEXT_STYLE);
        }
        if (!FrameIsValid(frameId))
            return;
        // The buttons know no state until they are told, so the first one is sent here rather than
        // waiting for a change message.
        Update();
        UiMsgSubscribe<UI_MSG_CR_STATE_CHANGED>(frameId);
        UiMsgSubscribe<UI_MSG_CR_PROFESSION_CHANGED>(frameId);
        FrameMsgSubscribe(frameId, FRAME_MSG_PRE_RENDER);
        FrameSetDepthLayer(frameId, 1);
        CrLetMouseThrough(frameId);
    }
    // Pairs with the pre-render subscription made in OnCreate.
    void OnDestroy() override { FrameMsgUnsubscribe(frameId, FRAME_MSG_PRE_RENDER); }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        (void)payload, (void)reply, (void)answered;
        if (msgId == UI_MSG_CR_STATE_CHANGED || msgId == UI_MSG_CR_PROFESSION_CHANGED)
            Update();
        return 0;
    }
    void OnPaint(const void* payload) override {
        const FramePaintParam* paint = (const FramePaintParam*)payload;
        if (paint && (paint->layerFlags & 1))
            UiArtAdd(frameId, FrameRectF{0, 0, paint->width, CR_STATE_BAR}, UI_ART_PAGE_BANNER, Coord2u{256, 64},
                     UI_ART_TEX_OP, 0, 0, nullptr);
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (!layout)
            return;
        // Two passes, because the starting x depends on the total width. With five icons of 32 and
        // a current button of 102 the total is 262, so in a strip 1000 wide the row starts at 369.
        // A missing button takes no room.
        Vec2  sizes[CR_STATES] = {};
        float total = 0;
        for (uint32_t i = 0; i < CR_STATES; ++i)
            if (const FrameId b = FrameGetChild(frameId, (int32_t)i)) {
                sizes[i] = FrameMeasureUnbounded(b);
                total += sizes[i].x;
            }
        float x = (layout->width - total) / 2;
        for (uint32_t i = 0; i < CR_STATES; ++i)
            if (const FrameId b = FrameGetChild(frameId, (int32_t)i)) {
                FrameSetRect(b, Vec2{x, 0}, sizes[i]);
                x += sizes[i].x;
            }
    }
    // A press of the first button on any state goes there, forwards or back.
    void OnNotify(const FrameMsgNotify* n) override {
        // The range check protects the cast below, since controlId is handed to the context as a
        // state.
        if (!n || n->notifyId != FRAME_NOTIFY_MOUSE || n->controlId < 0 || n->controlId >= (int32_t)CR_STATES ||
            !m_context)
            return;
        const FrameMsgMouse* mouse = (const FrameMsgMouse*)n->notifyData;
        if (!mouse || mouse->button != 0)
            return;
        CrContextSetState(m_context, (uint32_t)n->controlId);
        // Update asks the context again instead of trusting the clicked id, so the strip shows the
        // state the context really holds.
        Update();
        wchar_t sound[3];
        FileIdToPath(CR_STATE_CLICK_SOUND, sound);
        UiPlaySound(sound, 0);
    }

private:
    void Update() {
        if (!m_context || !FrameIsValid(frameId))
            return;
        const uint32_t state = CrContextGetState(m_context);
        if (state < CR_STATES)
            for (uint32_t i = 0; i < CR_STATES; ++i)
                if (const FrameId b = FrameGetChild(frameId, (int32_t)i))
                    FrameSendMsg(b, CR_STATE_BUTTON_MSG_CURRENT, (const void*)(uintptr_t)state, nullptr);
        // The current button is wider than the others, so a change of state moves the whole row.
        FrameInvalidateLayout(frameId);
        // Any of these three states sets the flag, not just the appearance, and nothing clears it
        // while the strip lives. Going back to an earlier state then picks the select camera
        // instead of the login one.
        if (state == CR_STATE_APPEARANCE || state == CR_STATE_BODY || state == CR_STATE_NAME)
            m_visited = true;
        if (state >= CR_STATES)
            return;
        const uint32_t mode = CrStateCameraMode(state, m_visited);
        // The mode is passed by address, unlike the state sent to the buttons, and points at a
        // local, so the scene has to read it during the call.
        if (const FrameId scene = CrContextGetSceneFrame(m_context))
            FrameSendMsg(scene, UI_PREGAME_MSG_SET_CAMERA_MODE, &mode, nullptr);
    }

    CrContext* m_context = nullptr;
    bool       m_visited = false;
};

// Text and a picture of the camera's controls on the dialog skin.
class CrCameraHelp : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        (void)create;
        if (const FrameId text =
                FrameCreate(frameId, 0x100, 0, CtlTextProc, (uintptr_t)TextEncode(CR_HELP_TEXT), L"TxtHelp"))
            FrameSetTextStyle(text, CR_HELP_TEXT_STYLE);
        // Stays null when the texture cannot be loaded; the image child is still created, with no
        // material.
        HGrMaterial material = nullptr;
        if (HGrTexture texture = GrTextureCreateFromFile(UiArtName(CR_HELP_ART).c_str(), 0)) {
            const uint32_t op = UI_ART_TEX_OP, stage = CR_HELP_STAGE_FLAGS;
            material = GrMaterialCreate(1, &texture, &op, &stage, nullptr, nullptr, CR_HELP_MATERIAL_FLAGS,
                                        GR_SORT_DEFAULT);
            HandleClose(texture);
        }
        const CtlImgTexture record = {material, Vec2{1, 1}, Vec2{0, 0}, Vec2{64, 128}};
        FrameCreate(frameId, 0, 1, CtlImgProc, (uintptr_t)&record, L"ImgHelp");
        // The handles opened here are closed here: the texture once the material is built, the
        // material once the image child exists. Closing either sooner would hand a dead handle to
        // the next call.
        if (material)
            HandleClose(material);
        if (!FrameIsValid(frameId))
            return;
        FrameAddClass(frameId, UiBoxFrameClass, 0);
        FrameApplyForm(frameId, L"CharCreate-CameraHelp");
    }
};

}  // namespace

uint32_t CrStateCameraMode(uint32_t state, bool visited) {
    switch (state) {
    case CR_STATE_APPEARANCE: return UI_PREGAME_CAMERA_CLOSE_UP;
    case CR_STATE_BODY: return UI_PREGAME_CAMERA_CREATION;
    case CR_STATE_NAME: return UI_PREGAME_CAMERA_SELECT;
    // Covers the states before the appearance, where the answer depends on how far the player has
    // been. An out-of-range state would land here too, but Update returns before asking.
    default: return visited ? UI_PREGAME_CAMERA_SELECT : UI_PREGAME_CAMERA_LOGIN;
    }
}

// The control classes are local to this file, so this procedure and the two below are how other
// code creates them, by passing one to FrameCreate.
int32_t CrStateButtonProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<CrStateButton>(hdr, payload, reply);
}

int32_t CrStateStripProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<CrStateStrip>(hdr, payload, reply);
}

int32_t CrCameraHelpProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<CrCameraHelp>(hdr, payload, reply);
}
