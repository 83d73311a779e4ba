// The loading screen: the full-screen frame that covers the game while the
// client travels to a map.  It shows the destination's art (or a frozen
// picture of the world being left), its name, the download tracker's
// progress with sizes and rates, the game server's address once known and
// a header band; message LD_FRAME_MSG_DONE fades it out, after which the
// fade destroys it.  The Game frame creates it as its child 0.
#pragma once

#include "engine/frame/frtree.h"
#include "engine/gr/img/imgfmt.h"

#include <stdint.h>

// The creation parameter, valid during the creation.
struct LdFrameCreateParam {
    uint32_t mapId;         // the destination
    uint32_t useScene;      // non-zero: the world being left as the background
    uint32_t hideEstimate;  // handed to the download tracker
};

// The world is ready: fade out over LD_FRAME_FADE_SECONDS, then go.
constexpr uint32_t LD_FRAME_MSG_DONE = 70;
constexpr float    LD_FRAME_FADE_SECONDS = 1.5f;

// Child codes.
enum : int32_t {
    LD_FRAME_CHILD_BAND       = 0,  // the bottom band
    LD_FRAME_CHILD_SERVER     = 1,  // the game server's address ("ServerIp")
    LD_FRAME_CHILD_PROGRESS   = 2,
    LD_FRAME_CHILD_MISSION    = 3,  // the destination's name ("Mission")
    LD_FRAME_CHILD_STATUS     = 4,
    LD_FRAME_CHILD_COUNT      = 5,  // files remaining
    LD_FRAME_CHILD_BACKGROUND = 6,
    LD_FRAME_CHILD_HEADER     = 8,
};

// The frame rate the device keeps while a loading screen shows.
constexpr uint32_t LD_FRAME_RATE = 60;
// The map that never gets a picture of the world, and the device capability
// a picture of the back buffer needs.
constexpr uint32_t LD_FRAME_NO_SCENE_MAP = 855;
constexpr uint32_t LD_FRAME_CAP_READ_BACK = 0x80000;
constexpr uint32_t LD_FRAME_SCENE_MAX_DIM = 1024;

int32_t LdFrameProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
FrameId LdFrameCreate(FrameId parent, int32_t childCode, const LdFrameCreateParam* param);

// The archive file of a destination's loading art.
uint32_t LdFrameArtFile(uint32_t artNumber);
// The texture of a picture of the back buffer: each side rounded up to a
// power of two, at most LD_FRAME_SCENE_MAX_DIM.
Coord2u LdFrameSceneDims(Coord2u backBuffer);
