// What the capture and tome dialogs share: a skill list whose entries carry
// a flag for skills already learned, and two buttons along the bottom.
#pragma once

#include "vx/ui/game/controls/gmctlsklistgroup.h"

#include "engine/frame/frtree.h"

#include <stdint.h>

// The list's selection, or zeros when nothing is selected or the selected
// entry carries `learnedFlag` (a skill the character already has).
GmCtlSkillListEntry GmSkillDlgChoice(FrameId list, uint32_t learnedFlag);
// The two buttons at the bottom corners, `buttonWidth` wide each, in client
// coordinates that run up from the bottom edge; the row's height.
float GmSkillDlgPlaceButtons(FrameId left, FrameId right, float width, float buttonWidth);
