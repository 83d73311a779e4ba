// NPC dialogue: the floating dialog "NPCInteract" (row 25 of the game
// view's floating dialogs).  A character or gadget speaks as coded markup
// text; the answers the server offers arrive afterwards as
// UI_MSG_NPC_DIALOG_BUTTON and become icon buttons (links inside the text
// become buttons too).  One page sends at most one answer: 57 for a
// character, 81 for a gadget, and only once the send really left.
//
// A web answer (icon kind 28) opens its page first and sends its id when
// that very page was opened (UI_MSG_URL_OPENED with the address it asked
// for); another page's opening sends nothing, and a page the player
// declined forgets the answer so it can be chosen again.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

// Create parameter (required): const UiMsgNpcDialogText* {kind: 0 a gadget,
// 1 a character; the speaker; the coded text, not empty}.
constexpr uint32_t NPC_DIALOG_KIND_GADGET = 0, NPC_DIALOG_KIND_CHARACTER = 1;

// The dialog's children: the speaker's name, the plain button, the view.
enum : int32_t {
    NPC_DIALOG_CHILD_NAME = 0,
    NPC_DIALOG_CHILD_PLAIN_BUTTON = 1,
    NPC_DIALOG_CHILD_VIEW = 2,
};
// The page's children: the text, the server's answer buttons, the link buttons.
enum : int32_t {
    NPC_PAGE_CHILD_TEXT = 0,
    NPC_PAGE_CHILD_ANSWER = 1,
    NPC_PAGE_CHILD_LINK = 2,
};
// The answer button's children.
enum : int32_t {
    NPC_ANSWER_CHILD_LABEL = 0,
    NPC_ANSWER_CHILD_PICTURE = 1,
    NPC_ANSWER_CHILD_SKILL = 2,
};

// The page's control message: send this answer id (payload: the id).
constexpr uint32_t NPC_PAGE_MSG_SEND = 70;
// Notifications: page to dialog 6 close, 7 {const UiMsgNpcDialogButton*}
// make the plain button; answer button to page 6 {its record} clicked.
constexpr uint32_t NPC_NOTIFY_CLOSE = 6, NPC_NOTIFY_PLAIN_BUTTON = 7, NPC_NOTIFY_CLICKED = 6;

// Answer ids and icon kinds with a meaning of their own.
constexpr uint32_t NPC_ANSWER_CLOSE = 128;
constexpr uint32_t NPC_ICON_PLAIN = 12, NPC_ICON_SKILL = 27, NPC_ICON_WEB = 28;
// Link ids inside the text and their icon kinds.
constexpr uint32_t NPC_LINK_ICON_127 = 26, NPC_LINK_ICON_128 = 15, NPC_LINK_ICON_130 = 21, NPC_LINK_ICON_OTHER = 11;
uint32_t NpcDialogLinkIcon(uint32_t linkId);

// The two icon sheets: 26 images of 32 x 32 (256 x 128) and 22 of 16 x 16
// (128 x 64).  An icon kind's picture: 1 large, 2 small, 0 none (skill
// pictures and unknown kinds), with its image.
constexpr uint32_t NPC_ICON_ART_LARGE = 402310, NPC_ICON_ART_SMALL = 402311;
constexpr uint32_t NPC_ICON_LARGE_IMAGES = 26, NPC_ICON_SMALL_IMAGES = 22;
struct NpcIconImage {
    uint32_t list;  // 0 none, 1 large, 2 small
    uint32_t image;
};
NpcIconImage NpcDialogIconImage(uint32_t iconKind);

int32_t NPCInteractFrameProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t NPCDialoguePageProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
// Create parameter: const UiMsgNpcDialogButton* (copied).
int32_t NPCAnswerButtonProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
