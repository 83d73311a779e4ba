// The score summary across the top of the game view: the two teams' texts
// side by side in their team colours, or one centred white text when the
// match names no colours.  A side whose text changes flashes at its end of
// the line.
#include "vx/ui/game/score/score.h"

#include "base/rtl/err.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "vx/const/programmer/constguild.h"
#include "vx/ui/game/compass/compass.h"
#include "vx/ui/uictlbase.h"

#include <math.h>

#include <string>

namespace scoresummary {

constexpr uint32_t LEFT_STYLE = 0xA2300, RIGHT_STYLE = 0xA8300, CENTRE_STYLE = 0xA4300;
constexpr uint32_t EFFECT_STYLE = 0x20;
constexpr int32_t  TEAM_TEXT_STYLE = 10, CENTRE_TEXT_STYLE = 8;
constexpr uint32_t TEXT_FORMAT = 8;
constexpr uint32_t WHITE = 0xFFFFFFFF;

// Null and empty text both become the empty string here, so Changed can test a stored text without
// a null check.
std::wstring Copy(const wchar_t* text) { return text ? std::wstring(text) : std::wstring(); }

// Which of the two forms is showing is not stored anywhere: it follows from which child frames
// exist, looked up by code each time. The members hold just the previous texts, kept for
// comparison with the next record.
class Summary : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        FrameSetMouseFlags(frameId, 0, ~0u);
        const UiMsgScoreSummary* record = create ? (const UiMsgScoreSummary*)create->createParam : nullptr;
        // Without a record the control stays without children and with empty stored texts. A later
        // SCORE_SUMMARY_MSG_SET can still fill it, and does so without a flash.
        if (!ALWAYS_TEXT(record, "create.data"))
            return;
        Fill(*record);
        Keep(*record);
    }
    void OnLayout(const FrameMsgLayout* l) override;
    void OnMeasure(const FrameMsgMeasure* m) override;
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        if (msgId != SCORE_SUMMARY_MSG_SET)
            return 0;
        *answered = true;
        // The message is marked answered before this check, so a null record still counts as
        // handled but returns 0 instead of 1.
        const UiMsgScoreSummary* record = (const UiMsgScoreSummary*)payload;
        if (!ALWAYS_TEXT(record, "msg"))
            return 0;
        // The order matters: Fill first, so the side frames exist when Highlight looks them up,
        // and Keep last, because Changed needs the previous texts.
        Fill(*record);
        if (FrameIsValid(frameId) && (record->a || record->b)) {
            if (Changed(record->text1, m_left))
                Highlight(0);
            if (Changed(record->text2, m_right))
                Highlight(1);
        }
        Keep(*record);
        return 1;
    }

private:
    // Both the old and the new text must be non-empty, so a first text or a removed one does not
    // flash: "3" to "4" is a change, "" to "3" and "3" to null are not.
    static bool Changed(const wchar_t* text, const std::wstring& shown) {
        return text && *text && !shown.empty() && shown != text;
    }
    // Takes owned copies, because the comparison happens at the next message, when this record's
    // pointers can no longer be relied on.
    void Keep(const UiMsgScoreSummary& r) {
        m_left = Copy(r.text1);
        m_right = Copy(r.text2);
    }
    // Reuses the child with this code if there is one and creates it otherwise. The format is set
    // once at creation, the text style on each call; the result is 0 when creation fails.
    FrameId Text(int32_t code, uint32_t style, int32_t textStyle) {
        FrameId text = FrameGetChild(frameId, code);
        if (!text && (text = FrameCreate(frameId, style, code, CtlTextProc, 0, nullptr)))
            CtlTextSetFormat(text, TEXT_FORMAT);
        if (text)
            FrameSetTextStyle(text, textStyle);
        return text;
    }
    void Side(int32_t code, uint32_t style, const wchar_t* text, uint32_t colorId) {
        const FrameId child = Text(code, style, TEAM_TEXT_STYLE);
        if (!child)
            return;
        // An absent text empties the side: the last one would be stale.
        CtlTextSetCodedText(child, text ? text : L"");
        // Id 0 leaves the child's colour as it is. That happens when just one team names a colour,
        // since Fill picks the two-sided form if either id is set.
        if (colorId)
            CtlTextSetColor(child, ConstColorGetArgb2(colorId));
    }
    // Destroys the children of the form not wanted before building the other, so the two never
    // show together. Heights and OnLayout rely on this and simply handle whichever children they
    // find.
    void Fill(const UiMsgScoreSummary& r) {
        if (r.a || r.b) {
            if (const FrameId centre = FrameGetChild(frameId, SCORE_SUMMARY_CHILD_CENTRE))
                FrameDestroy(centre);
            Side(SCORE_SUMMARY_CHILD_LEFT, LEFT_STYLE, r.text1, r.a);
            Side(SCORE_SUMMARY_CHILD_RIGHT, RIGHT_STYLE, r.text2, r.b);
        } else {
            for (int32_t code : {SCORE_SUMMARY_CHILD_LEFT, SCORE_SUMMARY_CHILD_RIGHT})
                if (const FrameId side = FrameGetChild(frameId, code))
                    FrameDestroy(side);
            // The centred form shows text1 alone; text2 is stored by Keep but not displayed.
            if (const FrameId centre = Text(SCORE_SUMMARY_CHILD_CENTRE, CENTRE_STYLE, CENTRE_TEXT_STYLE)) {
                CtlTextSetCodedText(centre, r.text1 ? r.text1 : L"");
                CtlTextSetColor(centre, WHITE);
            }
        }
        // New children need placing, and a new text can change the height that OnMeasure reports,
        // so both are invalidated.
        FrameInvalidateLayout(frameId);
        FrameInvalidateSize(frameId);
    }
    // The flash over the end of a side's text, sized by its line.
    void Highlight(int32_t side) {
        const FrameId text = FrameGetChild(frameId, side ? SCORE_SUMMARY_CHILD_RIGHT : SCORE_SUMMARY_CHILD_LEFT);
        if (!text)
            return;
        Vec2 pos = {0, 0}, size = {0, 0};
        FrameGetLayoutInfo(text, &pos, &size, nullptr, nullptr);
        const int32_t code = side ? SCORE_SUMMARY_CHILD_RIGHT_EFFECT : SCORE_SUMMARY_CHILD_LEFT_EFFECT;
        // A flash still running is removed first, which frees its child code and lets the new one
        // start afresh.
        if (const FrameId old = FrameGetChild(frameId, code))
            FrameDestroy(old);
        const float extent = 2 * fmaxf(size.y, SCORE_SUMMARY_EFFECT_MIN);
        const FrameId effect = FrameCreate(frameId, EFFECT_STYLE, code, CompassQuestEffectProc, (uintptr_t)&extent, nullptr);
        if (!effect)
            return;
        const float x = side ? pos.x + size.x - SCORE_SUMMARY_EFFECT_INSET : pos.x + SCORE_SUMMARY_EFFECT_INSET;
        FrameSetRect(effect, {x, pos.y + size.y / 2}, {1, 1});
    }
    // The heights of the centred text and of the taller side.
    void Heights(Vec2 available, float* centre, float* sides) const {
        *centre = *sides = 0;
        // An absent child leaves its height at 0, so the form not showing adds nothing to the sum
        // in OnMeasure or to the offset in OnLayout.
        if (const FrameId c = FrameGetChild(frameId, SCORE_SUMMARY_CHILD_CENTRE))
            *centre = FrameMeasure(c, available).y;
        for (int32_t code : {SCORE_SUMMARY_CHILD_LEFT, SCORE_SUMMARY_CHILD_RIGHT})
            if (const FrameId s = FrameGetChild(frameId, code))
                *sides = fmaxf(*sides, FrameMeasure(s, available).y);
    }

    // The texts last received, in either form: the centred text lands in m_left too.
    std::wstring m_left, m_right;
};

void Summary::OnLayout(const FrameMsgLayout* l) {
    if (!l)
        return;
    const float w = l->width;
    float centre = 0, sides = 0;
    Heights({w, l->height}, &centre, &sides);
    if (const FrameId c = FrameGetChild(frameId, SCORE_SUMMARY_CHILD_CENTRE))
        FrameSetRect(c, {0, 0}, {w, centre});
    // With the sides showing, centre is 0 and they start at y 0: a width of 800 gives each 400.
    // Effects are not placed here and keep the position Highlight gave them.
    if (const FrameId left = FrameGetChild(frameId, SCORE_SUMMARY_CHILD_LEFT))
        FrameSetRect(left, {0, centre}, {w / 2, sides});
    if (const FrameId right = FrameGetChild(frameId, SCORE_SUMMARY_CHILD_RIGHT))
        FrameSetRect(right, {w / 2, centre}, {w / 2, sides});
}

void Summary::OnMeasure(const FrameMsgMeasure* m) {
    if (!m || !m->result)
        return;
    float centre = 0, sides = 0;
    Heights({m->width, m->height}, &centre, &sides);
    *m->result = {m->width, centre + sides};
    Answer(0);
}

}  // namespace scoresummary

int32_t ScoreSummaryProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<scoresummary::Summary>(hdr, payload, reply);
}
