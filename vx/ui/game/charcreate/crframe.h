// Character creation: the Game frame's child 3 while a new character is
// made.  Six states (campaign, profession, sex, appearance, body, name)
// with their pages, Back, Next, Cancel and Create; the creation context
// keeps the choices and the preview on the game server.  Create sends the
// name and appearance (message 137); once the server accepts, the new
// character is played through the login server and the Game frame hears it
// (notification 8, a UiGameCharacter).  Cancel notifies 7; a creation that
// ends otherwise notifies 6.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

// Create parameter: const UiGameCreateParam* (uigame.h); its first word
// non-zero makes a player-versus-player character.
int32_t CrFrameProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

enum : int32_t {
    CR_CHILD_APPEARANCE = 0,
    CR_CHILD_BODY_SCALE = 1,
    CR_CHILD_CAMERA_HELP = 2,
    CR_CHILD_CHAPTER = 3,
    CR_CHILD_DOLL = 4,
    CR_CHILD_ITEM_COLOR = 5,
    CR_CHILD_NAME = 6,
    CR_CHILD_PROFESSION = 7,
    CR_CHILD_SEX = 8,
    CR_CHILD_STATE = 9,
    CR_CHILD_CANCEL = 10,
    CR_CHILD_CREATE = 11,
    CR_CHILD_NEXT = 12,
    CR_CHILD_PREV = 13,
    CR_CHILD_TITLE = 14,
    CR_CHILDREN = 15,
    CR_CHILD_WAIT = 16,
    CR_CHILD_NAME_ERROR = 17,
    CR_CHILD_ERROR = 18,
};
constexpr uint32_t CR_NOTIFY_ENDED = 6, CR_NOTIFY_CANCEL = 7, CR_NOTIFY_CREATED = 8;
// A page's choice (data: the campaign, profession or sex) and the name
// page's answer to message 70 (payload: wchar_t[20]).
constexpr uint32_t CR_PAGE_NOTIFY_CHOSEN = 6;
constexpr uint32_t CR_NAME_MSG_GET = 70;

// The play-style page, the pre-game scene's child 2 before the creation
// frame exists: cards for role-playing (0) and player-versus-player (1)
// under a title, with Back and Next.  It notifies the scene 7 {the card}
// when Next is pressed or a card double-clicked, 6 when the player goes back.
int32_t CrPlayStyleProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
enum : int32_t {
    CR_PLAY_STYLE_CHILD_TITLE = 1,
    CR_PLAY_STYLE_CHILD_CARDS = 2,
    CR_PLAY_STYLE_CHILD_BACK = 3,
    CR_PLAY_STYLE_CHILD_NEXT = 4,
};
constexpr uint32_t CR_PLAY_STYLE_NOTIFY_BACK = 6, CR_PLAY_STYLE_NOTIFY_CHOSEN = 7;

// The campaign, profession and sex pages (create parameter: the context):
// a card select as child 0; a card picked sets the choice, a double click
// also notifies CR_PAGE_NOTIFY_CHOSEN.  The campaign page starts on the
// third campaign; the profession page shows the offered professions (eight
// places for the first campaign, ten for the others) over the chosen one's
// name and description; the sex page shows both figures live when the
// device has render targets, else their pictures.
int32_t CrChapterPageProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t CrProfessionPageProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
enum : int32_t {
    CR_PROFESSION_CHILD_DESCRIPTION = 1,
    CR_PROFESSION_CHILD_NAME = 2,
};
int32_t CrSexPageProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
struct CrSexPageStats {
    bool     previews;      // drawn into render targets
    uint32_t targetBuilds;  // the targets made (again after a device reset)
    uint32_t refreshes;     // the figures given their looks
    uint32_t rendered;      // figures drawn
};
bool CrSexPageGetStats(FrameId frameId, CrSexPageStats* stats);
