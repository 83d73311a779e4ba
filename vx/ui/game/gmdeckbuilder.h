// The deck builder (floating dialog DeckBuilder): the skill bar and
// attributes of the controlled character or one of its heroes, fitted in
// outposts.  The roster chooses the agent; the profession list sets its
// secondary profession; the attributes pane spends its points; skills are
// dragged from the list of what the agent may use onto its bar, and a bar
// skill dropped on the dialog comes off the bar.  The dialog announces its
// agent (UI_MSG_DECK_BUILDER_AGENT, 0 when it closes) so the deck-builder
// buttons of the bars darken while it is open.  The create parameter may
// name the agent (a UiMsgAgent).
#pragma once

#include "engine/agent/agent.h"
#include "engine/frame/frtree.h"

#include <stdint.h>

#include <vector>

enum : int32_t {
    GM_DECK_CHILD_ATTRIBUTES = 0,
    GM_DECK_CHILD_PROFESSIONS = 1,
    GM_DECK_CHILD_SEPARATOR = 2,
    GM_DECK_CHILD_PROFESSION_LABEL = 3,
    GM_DECK_CHILD_ROSTER = 4,
    GM_DECK_CHILD_SKILLS = 5,
    GM_DECK_CHILD_STORAGE = 6,
};

// The attributes pane's children.
enum : int32_t {
    GM_DECK_ATTRIB_CHILD_LIST = 0,
    GM_DECK_ATTRIB_CHILD_HEADER = 1,
};

// The skills pane's children.
enum : int32_t {
    GM_DECK_SKILLS_CHILD_TOGGLE = 0,
    GM_DECK_SKILLS_CHILD_VIEW = 1,  // its page: the bar descriptions
    GM_DECK_SKILLS_CHILD_BAR = 2,
    GM_DECK_SKILLS_CHILD_LIST = 3,
    GM_DECK_SKILLS_CHILD_EMPTY = 4,  // while the list is empty
    GM_DECK_SKILLS_CHILD_MAP = 5,    // outside outposts
};

// Preference flags: the attribute list shown, the skill list's view (1)
// rather than the bar descriptions (0).
constexpr unsigned GM_DECK_PREF_ATTRIBUTES_OPEN = 11;
constexpr unsigned GM_DECK_PREF_SKILL_LIST = 12;

// Message to the panes and the description list: the agent (value).
constexpr uint32_t GM_DECK_MSG_SET_AGENT = 70;

// The sealed deck the skills pane deals from: a seed (0: none), the
// deck's size, the skill list menu's five options and the all-professions
// flag.
struct GmDeckSealed {
    uint32_t seed;
    uint32_t size;
    uint32_t options[5];
    uint32_t allProfessions;
};

// What the skills pane lists for an agent, in order, one entry per copy:
// on chapter-5 maps the agent's bar; for the controlled character the
// sealed deck's skills it may use or its learned skills; for a hero the
// account's unlocked skills of its professions.  In replacement mode (map
// flag 0x40000 or map type 4) a skill with a replacement is listed as it.
// Any other agent lists nothing (logged).
void GmDeckBuilderListSkills(AgentId agent, const GmDeckSealed& sealed, std::vector<uint32_t>* skills);

// The professions the profession list offers, as entry data in order (the
// current secondary always; for a hero every profession but its primary,
// else those of the agent's profession bits).
void GmDeckBuilderListProfessions(AgentId agent, std::vector<uint32_t>* professions);

int32_t GmDeckBuilderProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
