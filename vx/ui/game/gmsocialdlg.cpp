// The announcement and vote windows and the stylist's helpers.
#include "vx/ui/game/gmsocialdlg.h"

#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/pref/pref.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/controls/uictlinput.h"
#include "vx/ui/game/gmviewint.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uitip.h"
#include "vx/uimsg/uimsg.h"

#include <math.h>

#include <string>

namespace {

// ---- the announcement ----

class Announcement : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        const wchar_t* text = create ? (const wchar_t*)create->createParam : nullptr;
        if (!ALWAYS_TEXT(text, "msg.createParam"))
            return;
        // The record is a local whose address is passed on, so the view has to take what it needs
        // while FrameCreate runs.
        const CtlViewPageRecord page = {0, CtlTextMlProc, (uintptr_t)text};
        FrameCreate(frameId, GM_ANNOUNCEMENT_VIEW_STYLE, GM_ANNOUNCEMENT_CHILD_VIEW, UiCtlViewProc, (uintptr_t)&page,
                    nullptr);
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (const FrameId view = FrameGetChild(frameId, GM_ANNOUNCEMENT_CHILD_VIEW); view && layout)
            FrameSetRect(view, {0, 0}, {layout->width, layout->height});
    }
};

// ---- the vote ----

struct Reason {
    // The child code of this reason's check box, which is also its place from top to bottom in the
    // window.
    int32_t button;
    TextId  label, description;
};
// Indexed by reason. The button column must stay a permutation of 0 to GM_VOTE_REASONS - 1:
// OnCreate uses the result of GmVoteReasonOfButton as an index without testing for -1, and a
// repeated number would leave a reason with no button of its own.
constexpr Reason REASONS[GM_VOTE_REASONS] = {
    {3, 77608, 77609}, {1, 77610, 77611}, {0, 77613, 77614}, {5, 77615, 77616}, {2, 77617, 77618}, {4, 83740, 83741},
};
constexpr TextId   TEXT_HEADING = 77607, TEXT_SEND = 77606, TEXT_CANCEL = 24, TEXT_LEECH_TIP = 77612;
constexpr uint32_t REASON_STYLE = 0x40300, CANCEL_STYLE = 0x22300, SEND_STYLE = 0x20300;
constexpr uint32_t TEXT_STYLE = 0x300;
constexpr uint32_t BUTTON_CLASS_FLAGS = UI_BTN_CLASS_MIN_100;
constexpr uint32_t LEECH_TIP_STYLES = 0;
constexpr uint32_t LEECH_TIP_ANCHOR = 10, LEECH_TIP_ALIGN = 5;
constexpr uint32_t PLACE_PICTURE = 134;
constexpr float    PICTURE_SIDE = 64, MIN_WIDTH = 450, EXTRA_HEIGHT = 56, MIN_DESCRIPTION = 80;
constexpr uint32_t ART_TEX_OP = 7, ART_LIST_FLAGS = 18, ART_IMAGES = 3, ART_IMAGE = 1;
// Shared by all vote windows. OnClassInit makes it before any window's OnCreate hands it to a
// picture, and OnClassTerm closes it.
HFrameImageList    s_voteList = nullptr;

class Vote : public UiCtlBase {
public:
    static void OnClassInit() {
        // An existing list is kept instead of being overwritten, which would lose its handle.
        if (ALWAYS_TEXT(!s_voteList, "!s_imageList"))
            s_voteList = FrameImageListCreateFromArt(GR_FORMAT_ARGB4444, ART_TEX_OP, ART_LIST_FLAGS, Coord2u{64, 64},
                                                     Coord2u{256, 64}, UiArtName(GM_VOTE_ART).c_str(), ART_IMAGES);
    }
    static void OnClassTerm() {
        if (s_voteList)
            HandleClose(s_voteList);
        // OnClassInit insists on a null list, so without this reset a later class init would keep
        // the closed handle.
        s_voteList = nullptr;
    }
    void OnCreate(const FrameMsgCreate* create) override;
    void OnNotify(const FrameMsgNotify* notify) override;
    void OnLayout(const FrameMsgLayout* layout) override;
    void OnMeasure(const FrameMsgMeasure* measure) override;

private:
    FrameId Child(int32_t code) const { return FrameGetChild(frameId, code); }
    void    ShowReason();
    // Lays the children out top to bottom in width; the height used.
    float   Arrange(float width, bool place);

    // An own copy, because the name is needed again when Send is clicked, long after the create
    // message and its parameter are done with.
    std::wstring m_name;
};

void Vote::OnCreate(const FrameMsgCreate* create) {
    const UiMsgVote* param = create ? (const UiMsgVote*)create->createParam : nullptr;
    if (!ALWAYS_TEXT(param, "msg.createParam"))
        return;
    m_name = param->name ? param->name : L"";
    const FrameId id = frameId;
    if (const FrameId picture = FrameCreate(id, 0, GM_VOTE_CHILD_PICTURE, CtlImageListProc, 0, nullptr)) {
        CtlImageListSet(picture, s_voteList, ART_IMAGE);
        FrameSetMouseFlags(picture, 0, ~0u);
    }
    FrameCreate(id, TEXT_STYLE, GM_VOTE_CHILD_HEADING, CtlTextMlProc,
                (uintptr_t)TextEncodeParams(TEXT_HEADING, TEXT_PARAM_STR1, m_name.c_str(), 0), nullptr);
    // The child code is the button number itself. OnNotify, Arrange and OnMeasure rely on this
    // when they treat codes below GM_VOTE_REASONS as reason buttons.
    for (int32_t button = 0; button < (int32_t)GM_VOTE_REASONS; ++button) {
        const uint32_t reason = (uint32_t)GmVoteReasonOfButton(button);
        if (const FrameId b = FrameCreate(id, REASON_STYLE, button, UiCtlCheckBoxProc, 0, nullptr))
            CtlBtnSetCodedText(b, TextEncode(REASONS[reason].label));
    }
    // Starts with the empty text; ShowReason fills in the description at the end of OnCreate.
    FrameCreate(id, TEXT_STYLE, GM_VOTE_CHILD_DESCRIPTION, CtlTextMlProc, (uintptr_t)TextEncode(1), nullptr);
    const struct {
        int32_t  code;
        uint32_t style;
        TextId   text;
    } buttons[] = {{GM_VOTE_CHILD_CANCEL, CANCEL_STYLE, TEXT_CANCEL}, {GM_VOTE_CHILD_SEND, SEND_STYLE, TEXT_SEND}};
    for (const auto& button : buttons)
        if (const FrameId b = FrameCreate(id, button.style, button.code, UiCtlBtnProc, 0, nullptr)) {
            FrameSetClassFlags(b, UiCtlBtnProc, BUTTON_CLASS_FLAGS, 0);
            CtlBtnSetCodedText(b, TextEncode(button.text));
        }
    // A value of 0 in the message means the leech reason is not offered: its button stays visible
    // but disabled, with a tip.
    if (!param->value)
        if (const FrameId leech = Child(REASONS[GM_VOTE_REASON_LEECH].button)) {
            FrameEnable(leech, 0);
            UiTipSetText(leech, LEECH_TIP_STYLES, TextEncode(TEXT_LEECH_TIP));
            FrameSetTipPlacement(leech, LEECH_TIP_ANCHOR, LEECH_TIP_ALIGN, {0, 0});
        }
    // Must come last, since it looks up the buttons by child code and reads whether the chosen one
    // is enabled.
    ShowReason();
}

// The stored reason, or the fallback for one past the table or not
// offered; the fallback is stored too, so that what is sent is what shows.
void Vote::ShowReason() {
    // The preference is the only place the choice is kept; the window has no copy, so each refresh
    // starts from here.
    uint32_t reason = PrefGetValue(PREF_VALUE_VOTE);
    // The range check comes before reason is used as an index into REASONS.
    if (reason >= GM_VOTE_REASONS) {
        LogMsg(LOG_WARNING, "Vote: stored reason %u read as %u", reason, GM_VOTE_REASON_FALLBACK);
        reason = GM_VOTE_REASON_FALLBACK;
        PrefSetValue(PREF_VALUE_VOTE, reason);
    }
    // Catches a choice stored earlier, when the leech reason was offered, that this window has
    // disabled. OnCreate disables no other reason button, hence the check on the reason.
    const FrameId button = Child(REASONS[reason].button);
    if (button && !FrameIsEnabled(button)) {
        ALWAYS_TEXT(reason == GM_VOTE_REASON_LEECH, "reason == CHAR_VOTE_LEECH");
        reason = GM_VOTE_REASON_FALLBACK;
        PrefSetValue(PREF_VALUE_VOTE, reason);
    }
    // Setting every box, not just the clicked one, makes the check boxes act as one exclusive
    // group. Clicking the box already chosen leaves it checked.
    for (uint32_t r = 0; r < GM_VOTE_REASONS; ++r)
        if (const FrameId b = Child(REASONS[r].button))
            CtlBtnSetChecked(b, r == reason);
    if (const FrameId description = Child(GM_VOTE_CHILD_DESCRIPTION))
        CtlTextMlSetCodedText(description, TextEncode(REASONS[reason].description));
}

void Vote::OnNotify(const FrameMsgNotify* notify) {
    if (!notify || notify->notifyId != CTL_BTN_NOTIFY_CLICKED)
        return;
    const int32_t code = notify->controlId;
    if (code >= 0 && code < (int32_t)GM_VOTE_REASONS) {
        // Stored first, because ShowReason takes the reason from the preference and not from an
        // argument.
        PrefSetValue(PREF_VALUE_VOTE, (uint32_t)GmVoteReasonOfButton(code));
        ShowReason();
    } else if (code == GM_VOTE_CHILD_CANCEL) {
        FrameDestroy(frameId);
    } else if (code == GM_VOTE_CHILD_SEND) {
        // Read again at the moment of sending. A value past the table is not sent, though the
        // window still closes.
        const uint32_t reason = PrefGetValue(PREF_VALUE_VOTE);
        if (reason < GM_VOTE_REASONS)
            LinksGet<GmViewLinks>().charVoteSend(m_name.c_str(), reason);
        // Destroying the frame comes after the send because m_name belongs to this window.
        FrameDestroy(frameId);
    }
}

// OnMeasure calls this with place false and OnLayout with place true. Sharing one walk keeps the
// reported height in step with the real positions, so any new child or gap belongs here and not in
// either caller.
float Vote::Arrange(float width, bool place) {
    const float line = FrameGetStyleLineHeight(0), half = line / 2;
    float       y = 0;
    // Puts a child at the current y and moves y down by its height, even when only measuring. A
    // negative height means measure the child at its width, and a negative w means the full width.
    // A missing child takes no space.
    auto        put = [&](FrameId child, float height, float x = 0, float w = -1) {
        if (!child)
            return;
        const float cw = w < 0 ? width : w;
        const float h = height >= 0 ? height : FrameMeasure(child, {cw, 0}).y;
        if (place)
            FrameSetRect(child, {x, y}, {cw, h});
        y += h;
    };
    if (const FrameId picture = Child(GM_VOTE_CHILD_PICTURE)) {
        if (place)
            FrameSetRect(picture, {0, 0}, {PICTURE_SIDE, PICTURE_SIDE});
        // The picture is placed without put because it keeps a fixed square size. With a line
        // height of 16 the heading then starts at 64 + 16 = 80.
        y += PICTURE_SIDE;
    }
    y += line;
    put(Child(GM_VOTE_CHILD_HEADING), -1);
    y += half;
    for (int32_t button = 0; button < (int32_t)GM_VOTE_REASONS; ++button) {
        // Together with the half line added after the heading, the first button stands a full line
        // below it and the others half a line apart.
        y += half;
        put(Child(button), -1);
    }
    y += half;
    const FrameId description = Child(GM_VOTE_CHILD_DESCRIPTION);
    if (description) {
        // A floor on the height, so that switching between short descriptions does not move the
        // buttons below.
        const float h = fmaxf(FrameMeasure(description, {width, 0}).y, MIN_DESCRIPTION);
        put(description, h);
    }
    y += half;
    const FrameId cancel = Child(GM_VOTE_CHILD_CANCEL), send = Child(GM_VOTE_CHILD_SEND);
    // Both sizes are needed even when not placing, as the taller button sets the height of the
    // last row.
    const Vec2    cs = cancel ? FrameMeasureUnbounded(cancel) : Vec2{0, 0};
    const Vec2    ss = send ? FrameMeasureUnbounded(send) : Vec2{0, 0};
    if (place) {
        // The buttons are laid from the right edge. At width 450, a line of 16 and two buttons 100
        // wide, Cancel starts at 350 and Send at 450 - 100 - 8 - 100 = 242.
        if (cancel)
            FrameSetRect(cancel, {width - cs.x, y}, cs);
        if (send)
            FrameSetRect(send, {width - cs.x - half - ss.x, y}, ss);
    }
    return y + fmaxf(cs.y, ss.y);
}

void Vote::OnLayout(const FrameMsgLayout* layout) {
    if (layout)
        Arrange(layout->width, true);
    Answer(0);
}

void Vote::OnMeasure(const FrameMsgMeasure* measure) {
    if (!measure || !measure->result)
        return;
    const float line = FrameGetStyleLineHeight(0);
    // The width has to be final before Arrange runs, because the height of wrapped text depends on
    // it. It is at least MIN_WIDTH, or the widest reason button plus two line heights.
    float       width = MIN_WIDTH;
    for (int32_t button = 0; button < (int32_t)GM_VOTE_REASONS; ++button)
        if (const FrameId b = Child(button))
            width = fmaxf(width, FrameMeasureUnbounded(b).x + 2 * line);
    *measure->result = {width, Arrange(width, false) + EXTRA_HEIGHT + line};
    Answer(0);
}

// ---- the stylist's correction ----

struct Correction {
    // The first three fields must all match the decoded appearance; to then replaces the style
    // alone.
    uint32_t profession, sex, from, to;
};
// No to value is a from value for the same profession and sex, so fixing an appearance twice gives
// the same result as once. Keep this true when adding rows.
constexpr Correction CORRECTIONS[] = {
    {4, 0, 19, 15}, {3, 0, 0, 3},  {3, 0, 4, 3},   {3, 0, 5, 3},  {3, 0, 6, 3}, {3, 0, 7, 3},  {3, 0, 8, 3},
    {3, 0, 17, 3},  {3, 0, 18, 3}, {3, 0, 19, 3},  {3, 1, 4, 3},  {1, 0, 0, 3}, {1, 0, 1, 3},  {1, 0, 21, 3},
    {1, 1, 20, 10}, {2, 0, 17, 4}, {2, 0, 20, 4},  {2, 1, 22, 2}, {10, 0, 1, 0}, {10, 1, 6, 3}, {8, 0, 2, 3},
    {9, 0, 3, 2},
};
// Slot numbers for CharCliAppearanceDecode and CharCliAppearanceEncode, which read and build the
// packed appearance word.
constexpr unsigned SLOT_STYLE = 2, SLOT_PROFESSION = 3, SLOT_SEX = 6;

}  // namespace

// Searches the button column: button 0 gives reason 2 and button 5 gives reason 3. A number no row
// has gives -1, so callers must pass a valid button or test the result.
int32_t GmVoteReasonOfButton(uint32_t button) {
    // The table is its own inverse: reason r sits on button REASONS[r].button,
    // and button b shows the reason whose button is b.
    for (uint32_t r = 0; r < GM_VOTE_REASONS; ++r)
        if ((uint32_t)REASONS[r].button == button)
            return (int32_t)r;
    return -1;
}

int32_t AnnouncementFrameProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Announcement, CtlDefDlgProc>(hdr, payload, reply);
}

int32_t GmVoteProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Vote>(hdr, payload, reply);
}

void GmStylistFixAppearance(uint32_t* appearance) {
    if (!ALWAYS_TEXT(appearance, "appearance"))
        return;
    // All fields are decoded from this one copy, and the caller's word is written only when a row
    // matches; otherwise it stays as it was.
    const uint32_t word = *appearance;
    const uint32_t sex = CharCliAppearanceDecode(SLOT_SEX, word);
    const uint32_t profession = CharCliAppearanceDecode(SLOT_PROFESSION, word);
    const uint32_t style = CharCliAppearanceDecode(SLOT_STYLE, word);
    for (const Correction& c : CORRECTIONS)
        if (c.profession == profession && c.sex == sex && c.from == style) {
            // Encoding all ones in the style slot serves as the mask of its bits. Without clearing
            // them first the old style would mix with the new one: 21 | 3 is 23, not 3.
            const uint32_t cleared = word & ~CharCliAppearanceEncode(SLOT_STYLE, ~0u);
            *appearance = cleared | CharCliAppearanceEncode(SLOT_STYLE, c.to);
            return;
        }
}

// Advances the tween by one step, sends the resulting value to the frame and returns true once the
// end is reached. Progress lives in the caller's tween, so the same object must be passed at each
// step.
bool GmStylistTweenStep(FrameId frameId, GmStylistTween* tween, float seconds) {
    if (!ALWAYS_TEXT(tween, "tween"))
        return true;
    bool finished = false;
    // Written as a negation so that NaN is caught along with zero and negative durations. These
    // jump straight to the end value and never reach the division below.
    if (!(tween->duration > 0) || !isfinite(tween->duration)) {
        finished = true;
    } else {
        // A negative, NaN or infinite step adds nothing; the current value is sent again and the
        // tween goes on.
        if (seconds > 0 && isfinite(seconds))
            tween->elapsed += seconds;
        // The negated comparison also ends the tween when elapsed is NaN, which would otherwise
        // never reach the duration.
        if (!(tween->elapsed < tween->duration)) {
            tween->elapsed = tween->duration;
            finished = true;
        }
    }
    // The last step sends end itself, free of rounding error. Before that, start 10, end 20 and
    // 0.5 of 2 seconds give 12.5.
    const float value =
        finished ? tween->end : tween->start + (tween->end - tween->start) * tween->elapsed / tween->duration;
    FrameSendMsg(frameId, GM_STYLIST_MSG_VALUE, &value, nullptr);
    // Validity is tested after the message because its handler may have destroyed the frame. Each
    // unfinished step sets the timer for the next one, and the finishing step removes it.
    if (!finished && FrameIsValid(frameId))
        FrameSetTimer(frameId, GM_STYLIST_TWEEN_TIMER, GM_STYLIST_TWEEN_STEP);
    else if (FrameIsValid(frameId))
        FrameKillTimer(frameId, GM_STYLIST_TWEEN_TIMER);
    return finished;
}
