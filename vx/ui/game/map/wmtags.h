// Location tags of the world map screen: a frame centred on a location's
// map point holding a stack of images (the location's kind, its completion,
// a pulsing mark while unfinished, the faction's tinted fill and the
// holding alliance's emblem) and, in the near view, the location's name.
// The images come from 58 image lists of the archive's art; which images a
// location shows is decided by the token rules below, apart from any frame
// so they can be checked on their own.
#pragma once

#include "engine/frame/frtree.h"
#include "base/rtl/array.h"

#include <stdint.h>

constexpr uint32_t WM_TAG_LISTS = 58;
constexpr uint32_t WM_TAG_LIST_FILL = 58;  // the faction fill's list: list 14 tinted

// Tag frame messages (tag and image stack alike).
constexpr uint32_t WM_TAG_MSG_GET_MISSION = FRAME_MSG_EX;      // reply: uint32_t*, WM_NO_MAP preset
constexpr uint32_t WM_TAG_MSG_SET_LOOK = FRAME_MSG_EX + 1;     // payload: 0 near, 1 far
// Notifications to the screen.
constexpr uint32_t WM_TAG_NOTIFY_CLICK = 6;
constexpr uint32_t WM_TAG_NOTIFY_DOUBLE_CLICK = 7;

enum WmTagTokenType : uint32_t {
    WM_TAG_TOKEN_FACTION_FILL = 0,
    WM_TAG_TOKEN_FACTION_EMBLEM = 1,
    WM_TAG_TOKEN_PLACEHOLDER = 2,
    WM_TAG_TOKEN_LIST_IMAGE = 3,
};

struct WmTagToken {
    uint32_t type;
    uint32_t list;
    uint32_t image;
    uint32_t pulse;  // 0 or 1
    bool operator==(const WmTagToken& o) const {
        return type == o.type && list == o.list && image == o.image && pulse == o.pulse;
    }
};

// What the rules read of a location.
struct WmTagState {
    uint32_t mission;
    uint32_t world;        // the record's world
    uint32_t displayType;
    bool     farLook;      // the far look
    bool     hover;
    bool     port;         // reached through the port list (flag bit 16)
    bool     redirect;     // stands for its linked map (flag bit 27)
    bool     missionMode;  // the party's mission mode
    bool     unfinished;
    uint32_t progress;     // of the party's mode: bit 1 completed, bit 0 bonus
    bool     faction;      // held by a faction (fill tokens)
    bool     typeTwoDone;  // display type 2: the location's bit of the mode's completion
};

// The tokens for a location, in stacking order.
void       WmTagTokens(const WmTagState& state, TArray<WmTagToken>* tokens);
// The state from the clients and the mission record.
WmTagState WmTagStateOf(uint32_t mission, bool farLook, bool hover);

// An image list's art: file, image size, images, anchor and insets
// (left, bottom, right, top).  Null past the lists.
struct WmTagList {
    uint32_t artFile;
    uint32_t artW, artH;
    uint32_t imageW, imageH;
    uint32_t images;
    int32_t  anchorX, anchorY;
    int32_t  insets[4];
};
const WmTagList* WmTagListGet(uint32_t list);

int32_t MapLocationTagProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t MapLocationImagesProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
