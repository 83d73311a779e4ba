/*
 * Skins the engine's image-list control as a two-state bullet, and fades a panel with the mouse.
 * The bullet's two images live in one list shared by the bullets, made at class init and closed at
 * class end; each frame just sends itself the list and an index for the base to show. The panel
 * keeps one flag and starts a fade when it changes.
 */
#include "vx/ui/controls/uictlbullet.h"

#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlimg.h"
#include "engine/frame/frdraw.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"

namespace {

constexpr uint32_t BULLET_LIST_FLAGS = 18;
constexpr int32_t BULLET_ON = 0, BULLET_OFF = 1;
constexpr float BULLET_SIDE = 10;

HFrameImageList s_bulletImageList = nullptr;

class Bullet : public UiCtlBase {
public:
    static void OnClassInit() {
        if (ALWAYS_TEXT(!s_bulletImageList, "!s_bulletImageList"))
            s_bulletImageList = FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, UI_ART_TEX_OP, BULLET_LIST_FLAGS,
                                                            Coord2u{16, 16}, Coord2u{32, 16},
                                                            UiArtName(UI_BULLET_ART).c_str(), 2);
    }
    static void OnClassTerm() {
        if (s_bulletImageList)
            HandleClose(s_bulletImageList);
        s_bulletImageList = nullptr;
    }

    void OnCreate(const FrameMsgCreate*) override {
        // The base stands by now: give it the list, showing "on".
        BaseAnswer();
        const CtlImageListRecord record = {s_bulletImageList, BULLET_ON};
        if (FrameIsValid(frameId))
            FrameSendMsg(frameId, CTL_IMGLIST_MSG_ASSIGN, &record, nullptr);
    }
    void OnGetInsets(void* reply) override { AnswerInsets(reply, FrameInsets{0, 0, 2, 0}); }
    // Reports 10 x 10, smaller than the 16 x 16 images, whatever size was offered.
    void OnMeasure(const FrameMsgMeasure* m) override {
        if (m && m->result)
            *m->result = Vec2{BULLET_SIDE, BULLET_SIDE};
        Answer(0);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        if (msgId != UI_BULLET_MSG_SET_STATE)
            return 0;
        // The payload is a flag and is not dereferenced: null gives image 1, anything else image
        // 0.
        const uintptr_t index = payload ? BULLET_ON : BULLET_OFF;
        FrameSendMsg(frameId, CTL_IMGLIST_MSG_SET_INDEX, (const void*)index, nullptr);
        *answered = true;
        return 0;
    }
};

class HoverFade : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        // Starts dim to agree with m_lit being false.
        FrameSetOpacity(frameId, UI_HOVER_FADE_DIM);
        FrameMsgSubscribe(frameId, FRAME_MSG_HOVER_CHANGED);
    }
    void OnHoverChanged(const FrameId* ids) override {
        // A null list or a zero first id counts as outside, so a lit panel dims.
        const bool inside = ids && ids[0] && FrameIsAncestor(frameId, ids[0]);
        // Moving between two frames inside the panel changes nothing, so the fade is not
        // restarted.
        if (inside == m_lit)
            return;
        m_lit = inside;
        FrameFadeOpacity(frameId, inside ? UI_HOVER_FADE_DIM : 1.0f, inside ? 1.0f : UI_HOVER_FADE_DIM,
                         UI_HOVER_FADE_SECONDS, 0);
    }

private:
    bool m_lit = false;
};

}  // namespace

int32_t UiCtlBulletProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Bullet, CtlImageListProc>(hdr, payload, reply);
}

int32_t UiCtlHoverFadeProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<HoverFade>(hdr, payload, reply);
}
