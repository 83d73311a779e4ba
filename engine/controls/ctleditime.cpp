// The edit box's input method: sessions, composition, its windows and the caps-lock warning.
#include "engine/controls/ctleditint.h"

#include "engine/controls/ctlimewnd.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frdraw.h"

#include "base/rtl/str.h"

namespace CtlEditImpl {

// ---- input method ------------------------------------------------------------------------------

void CEditBox::ImeOn() {
    // A repeat call during a session starts nothing new; it only hands the OS layer the current
    // text and caret again.
    if (!imeActive) {
        imeActive = true;
        Os()->imeCommand(1, 0, 0);
        Os()->setImeStatus(imeLanguage, 5);
    }
    Os()->imeSetText(text.Ptr(), text.Count());
    Os()->imeSetSelection(cursor, cursor, selection);
}

void CEditBox::EndImeSession(bool notify) {
    if (!imeActive)
        return;
    // The flags and runs go before Normalize, so the text is refitted as plain typed text with no
    // composition left on it.
    if (composing || runs.Count()) {
        composing = false;
        runs.Clear();
        Os()->imeCommand(5, 0, 0);
        // A composition may run past the maximum by its selection; what stays
        // of it must fit as typed text does.
        Normalize(true, false);
    }
    if (FrameId cand = FrameGetChild(frame, CTL_EDIT_CHILD_CANDIDATES)) {
        FrameDestroy(cand);
        Os()->imeCommand(2, 0, 0);
    }
    if (FrameId reading = FrameGetChild(frame, CTL_EDIT_CHILD_READING))
        FrameDestroy(reading);
    imeActive = false;
    Os()->imeCommand(0, 0, 0);
    imeOpen = false;
    Os()->setImeStatus(imeLanguage, 0);
    Repaint();
    // Comes last because a listener may destroy the box; no member is touched after it.
    if (notify)
        Notify(CTL_EDIT_NOTIFY_CHANGED);
}

void CEditBox::Composition(const FrameMsgImeComposition* msg) {
    if (readOnly || !imeOpen || !imeActive || !msg)
        return;
    // The text: at most the units the payload holds, up to a first 0.
    const wchar_t* units = (const wchar_t*)msg->text;
    // The cap and the stop at a 0 both bound the scan; null text leaves n at 0, and the box is
    // emptied.
    uint32_t n = 0;
    const uint32_t limit = units ? std::min(msg->textLength, 0xFFFFu) : 0;
    while (n < limit && units[n])
        ++n;
    // The payload carries the whole text, not a piece to splice in, so the old runs no longer
    // match and are rebuilt below.
    ReplaceAll(units, n);
    cursor = msg->words[COMP_CURSOR];
    selection = msg->words[COMP_SELECTION];
    composing = msg->words[COMP_COMPOSING] != 0;
    targetSwapped = msg->words[COMP_SWAPPED] != 0;
    runs.Clear();
    if (msg->runs) {
        const uint8_t* p = (const uint8_t*)msg->runs;
        for (uint32_t i = 0; i < msg->runCount && i < 0x10000; ++i) {
            Run r;
            // Each record is copied out at the payload's own stride, so Run needs neither its
            // alignment nor its size to match.
            MemCopy(&r, p + (size_t)i * FRAME_IME_RUN_BYTES, sizeof(r));
            // Empty runs and unknown attributes are dropped here; DrawRuns still checks r.max,
            // since the text can be shorter by the time it paints.
            if (r.attribute <= MAX_ATTRIBUTE && r.min < r.max)
                runs.Add(r);
        }
    }
    rememberGoal = true;
    ClampIndices();
    Normalize(true, false);
    Repaint();
    Notify(CTL_EDIT_NOTIFY_CHANGED);
}

void CEditBox::PlaceImeWindows() {
    float x = imeCaretX;
    for (int32_t code : {CTL_EDIT_CHILD_READING, CTL_EDIT_CHILD_CANDIDATES}) {
        const FrameId child = FrameGetChild(frame, code);
        if (!child)
            continue;
        const Vec2 size = FrameMeasureUnbounded(child);
        // The windows stand side by side from the caret, pushed left to stay inside the box. In a
        // box 300 wide with the caret at 100, a reading window 80 wide sits at 100 and candidates
        // 100 wide at 180.
        const float left = std::max(0.0f, std::min(x, clientW - size.x));
        FrameSetRect(child, Vec2{left, imeCaretY - size.y}, size);
        x += size.x;
    }
    if (!Focused() || !ImeStyle())
        return;
    const Vec2 top = FrameMapPoint(frame, Vec2{imeCaretX, imeCaretY}, 0);
    const Vec2 bottom = FrameMapPoint(frame, Vec2{imeCaretX, imeCaretY - LineHeight()}, 0);
    const float px = FrameGetPixelSize();
    const float screenH = FrameGetScreenSize().y;
    // Frame coordinates grow upward and the OS layer's pixel rows downward, hence screenH - y.
    // With a screen height of 600, a pixel size of 0.5 and top.y at 200, the row is 800.
    Os()->imeSetCompositionRect((int)(top.x / px), (int)((screenH - top.y) / px), (int)(bottom.x / px),
                                (int)((screenH - bottom.y) / px + 0.5f));
}

void CEditBox::UpdateCapsWarning(bool on) {
    if (!Password())
        return;
    FrameId warning = FrameGetChild(frame, CTL_EDIT_CHILD_CAPS_WARNING);
    if (!on) {
        FadeCapsWarning();
        return;
    }
    if (!warning) {
        // The reply is preset to nothing, so when no handler fills in createParam there is no
        // warning.
        CtlEditWarning reply = {0, nullptr};
        // Kept in a local because the query's handler may destroy the box, and its members with
        // it.
        const FrameId f = frame;
        FrameSendMsg(f, CTL_EDIT_MSG_WARNING_QUERY, nullptr, &reply);
        if (!FrameIsValid(f) || !reply.createParam)
            return;
        warning = FrameCreate(f, 0x120, CTL_EDIT_CHILD_CAPS_WARNING, CtlTextProc, reply.createParam, nullptr);
        if (!warning)
            return;
        if (reply.classProc)
            FrameAddClass(warning, reply.classProc, 0);
        FrameSetOpacity(warning, 0);
        FrameInvalidateLayout(f);
    }
    FrameFadeOpacity(warning, 0, 1, 0.15f, 0);
    warningShown = true;
}

void CEditBox::FadeCapsWarning() {
    const FrameId warning = FrameGetChild(frame, CTL_EDIT_CHILD_CAPS_WARNING);
    // warningShown keeps a warning already fading out from being faded a second time.
    if (!warning || !warningShown)
        return;
    warningShown = false;
    FrameFadeOpacity(warning, 1, 0, 0.15f, FRAME_FADE_DESTROY);
}

void CEditBox::PlaceCapsWarning() {
    const FrameId warning = FrameGetChild(frame, CTL_EDIT_CHILD_CAPS_WARNING);
    if (!warning)
        return;
    const Vec2 size = FrameMeasure(warning, Vec2{200, 0});
    // Outside the box, to the lower left: a warning of 120 by 40 goes to (-136, -40), its right
    // edge 16 left of the box and its top level with the box's bottom.
    FrameSetRect(warning, Vec2{0 - size.x - 16, 0 - size.y}, size);
}

}  // namespace CtlEditImpl
