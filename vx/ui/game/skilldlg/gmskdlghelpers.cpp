// The skill dialogs' shared pieces.
#include "vx/ui/game/skilldlg/gmskdlgint.h"

#include "engine/frame/frplace.h"
#include "vx/ui/game/controls/gmctlsklist.h"

#include <math.h>

// Reads the still learnable skill out of a dialog's list and lays out the two buttons below it,
// both at the taller one's height.
GmCtlSkillListEntry GmSkillDlgChoice(FrameId list, uint32_t learnedFlag) {
    GmCtlSkillListEntry selection = {};
    if (list)
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_GET_SELECTION, nullptr, &selection);
    // Any bit shared with the mask counts as learned, and the result is then zeroed just like no
    // selection, so callers need to test only the skill.
    return selection.skill && !(selection.flags & learnedFlag) ? selection : GmCtlSkillListEntry{};
}

float GmSkillDlgPlaceButtons(FrameId left, FrameId right, float width, float buttonWidth) {
    float height = 0;
    for (const FrameId b : {left, right})
        if (b)
            height = fmaxf(height, FrameMeasureUnbounded(b).y);
    if (left)
        FrameSetRect(left, {0, 0}, {buttonWidth, height});
    if (right)
        FrameSetRect(right, {width - buttonWidth, 0}, {buttonWidth, height});
    return height;
}
