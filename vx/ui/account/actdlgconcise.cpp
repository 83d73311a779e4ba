// The concise-skill-text offer, shown once after a login by the Game frame.
#include "vx/ui/account/actfrlogin.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "base/rtl/str.h"
#include "vx/const/constskill.h"
#include "vx/pref/pref.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/controls/uictldlg.h"
#include "vx/ui/game/gmskdesc.h"
#include "vx/ui/uictlbase.h"

#include <math.h>

namespace {

// Offers a choice between concise and full skill descriptions by showing one sample skill in both
// forms, each with its own button. Creation builds the two samples from the same skill data, and a
// click stores the preference, clears the offer flag, tells the parent and destroys the dialog.
// Layout and measuring both depend on the child codes, with the buttons as 0 and 1 and the texts
// as 2 to 4, and on the same total of gaps.
constexpr uint32_t STYLE_BUTTON = 0x20300;
constexpr uint32_t STYLE_MARKUP = 0x300;
constexpr float    MIN_WIDTH    = 400;
constexpr uint32_t SAMPLE_SKILL = 345;
constexpr uint32_t SAMPLE_TOP_RANK = 12;
constexpr TextId   TEXT_UNKNOWN = 3;

// Concise or full skill descriptions, asked once after a login.
class ConciseOffer : public UiCtlBase {
public:
    static void OnQueryBase(const FrameMsgQueryBase* q) { *q->style |= 0x30; }
    void OnCreate(const FrameMsgCreate* create) override {
        (void)create;
        const FrameId id = frameId;
        // The order matches the child codes: the first text goes to the concise button, the second
        // to the full one.
        const TextId  buttons[] = {81865, 81866};
        for (int32_t i = 0; i < 2; ++i)
            if (const FrameId b = FrameCreate(id, STYLE_BUTTON, ACT_CONCISE_CHILD_CONCISE + i, UiCtlBtnProc, 0, nullptr))
                CtlBtnSetCodedText(b, TextEncode(buttons[i]));
        FrameCreate(id, STYLE_MARKUP, 2, CtlTextMlProc, (uintptr_t)TextEncode(81867), nullptr);
        // Both samples show the same skill, its name and its description in
        // the concise (3) and the full (4) form.
        const SkillData* sample = ConstSkillGet(SAMPLE_SKILL);
        TArray<wchar_t>  name, description, text;
        // The name is encoded once and used in both samples; a skill that is not found shows the
        // unknown text instead.
        TextEncodeToBuffer(&name, sample ? sample->nameText : TEXT_UNKNOWN);
        for (int32_t i = 0; i < 2; ++i) {
            const wchar_t* built = GmSkillBuildDescription(SAMPLE_SKILL, 0, SAMPLE_TOP_RANK, i == 0);
            // The length includes the terminator, since the copy is passed on as a plain pointer
            // below.
            description.Assign(built, StrLen(built) + 1);
            TextEncodeParamsToBuffer(&text, (TextId)(81868 + i), TEXT_PARAM_CODED1, name.Ptr(), TEXT_PARAM_CODED1 + 1,
                                     description.Ptr(), 0);
            FrameCreate(id, STYLE_MARKUP, 3 + i, CtlTextMlProc, (uintptr_t)text.Ptr(), nullptr);
        }
        // The dialog class is added after the children, and only if the frame survived creating
        // them.
        if (FrameIsValid(id))
            FrameAddClass(id, UiCtlDlgProc, 0);
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n || n->notifyId != CTL_BTN_NOTIFY_CLICKED ||
            (n->controlId != ACT_CONCISE_CHILD_CONCISE && n->controlId != ACT_CONCISE_CHILD_FULL))
            return;
        const bool concise = n->controlId == ACT_CONCISE_CHILD_CONCISE;
        PrefSetFlag(PREF_FLAG_SKILL_TEXT_CONCISE, concise ? 1 : 0);
        // Cleared for either answer, so both buttons settle the offer.
        PrefSetFlag(PREF_FLAG_SKILL_TEXT_OFFER, 0);
        // The parent may destroy this dialog during the notification, and the object with it. The
        // id is therefore kept in a local, and the frame is destroyed here only if it still exists
        // and is not already going.
        const FrameId id = frameId;
        FrameNotify(id, concise ? 6 : 7, 0, 0);
        if (FrameIsValid(id) && !FrameIsDestroying(id))
            FrameDestroy(id);
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (!layout)
            return;
        const float   L = FrameGetLineHeight(frameId);
        // From top to bottom: introduction, full sample, its button, concise sample, its button.
        // Each gap belongs to the child at the same index and follows it.
        const int32_t order[] = {2, 4, ACT_CONCISE_CHILD_FULL, 3, ACT_CONCISE_CHILD_CONCISE};
        const float   gaps[] = {2 * L, L, 2 * L, L, 0};
        float         top = layout->height;
        for (unsigned i = 0; i < 5; ++i) {
            const FrameId child = FrameGetChild(frameId, order[i]);
            const Vec2    size = FrameMeasure(child, Vec2{layout->width, 0});
            // Relies on the button codes being 0 and 1. Buttons keep their measured width and are
            // centred; texts take the full width.
            const bool    button = order[i] < 2;
            top -= size.y;
            FrameSetRect(child, Vec2{button ? (layout->width - size.x) / 2 : 0, top},
                         Vec2{button ? size.x : layout->width, size.y});
            top -= gaps[i];
        }
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (!measure || !measure->result)
            return;
        Answer(1);
        // At least 400, or more if a button is wider; the texts are then measured at the resulting
        // width and do not widen the dialog.
        float width = MIN_WIDTH;
        for (int32_t code = 0; code < 2; ++code)
            width = fmaxf(width, FrameMeasure(FrameGetChild(frameId, code), Vec2{measure->width, 0}).x);
        // Equals the sum of the gaps in OnLayout, 2 + 1 + 2 + 1 + 0 lines. At a line height of 20
        // that is 120, and changing a gap there means changing this factor.
        float height = 6 * FrameGetLineHeight(frameId);
        for (int32_t code = 0; code < 5; ++code)
            height += FrameMeasure(FrameGetChild(frameId, code), Vec2{width, 0}).y;
        *measure->result = Vec2{width, height};
    }
};

}  // namespace

int32_t ActDlgConciseProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<ConciseOffer>(hdr, payload, reply);
}
