// The compass's drawing layer: the command-flag icons on the dial, pings
// (a short pulse at a point or on an agent) and the strokes the player and
// party members draw, shown as fading ribbons.  It is also where the flags
// are sent to the game server.  The window (CompassProc) creates it on its
// first paint with the dial rectangle (compassdial.h), its frame and the
// 8-image flag icon list, and feeds it mouse input, UI messages and frames.
#pragma once

#include "vx/ui/game/compass/compassdial.h"

#include "base/rtl/math.h"
#include "engine/agent/agent.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frtree.h"
#include "engine/gr/grmodel.h"
#include "engine/map/map.h"
#include "vx/uimsg/uimsg.h"

#include <stdint.h>

constexpr unsigned COMPASS_PINGS = 8;
constexpr float    COMPASS_PING_SECONDS = 3;
constexpr float    COMPASS_STROKE_SECONDS = 5;
constexpr uint32_t COMPASS_STROKE_SAMPLE_MS = 25;
constexpr uint32_t COMPASS_SEND_MS = 250;
constexpr float    COMPASS_MAP_UNITS = 96;  // world units per stroke or ping unit
// Every stroke's knots together: one ribbon geoset stays within 16-bit
// indices (8 vertices a knot), the oldest knots dropped beyond it.
constexpr unsigned COMPASS_RIBBON_KNOTS = 8191;
constexpr uint32_t COMPASS_PING_RED = 0xFFFF0000;
constexpr uint32_t COMPASS_ART_RIBBON = 50465;
constexpr uint32_t COMPASS_ART_PING_EDGE = 50468;
constexpr uint32_t COMPASS_ART_PING_RIPPLE = 49225;
constexpr uint32_t COMPASS_SOUND_PING = 63533;
constexpr uint32_t COMPASS_SOUND_FLAG = 50466;
constexpr uint32_t COMPASS_STROKE_ROUTE = 0xFFFFFFFF;  // the route's player and stroke id

struct CompassCanvas;
struct CharHeroActive;

CompassCanvas* CompassCanvasCreate(FrameId frameId, const FrameRectF& dial, HFrameImageList flagImages);
void           CompassCanvasDestroy(CompassCanvas* canvas);
void           CompassCanvasSetDialRect(CompassCanvas* canvas, const FrameRectF& dial);
// The ribbon on layer 4, pings and flag icons on layer 8.
void           CompassCanvasAddModels(CompassCanvas* canvas);
// Every frame: pings and flag icons placed, queued stroke points sent every
// 250 ms (at most 16 knots a message), strokes aged and the ribbon rebuilt.
void           CompassCanvasUpdate(CompassCanvas* canvas, Vec2 centre, Vec2 rotation);
bool           CompassCanvasHitTest(const CompassCanvas* canvas, Vec2 point);

// The player's strokes, in frame points: a press on the dial begins one
// (only while nothing is queued), moves extend it, the release ends it; a
// press and release without moving is a ping.
void CompassCanvasStrokeBegin(CompassCanvas* canvas, Vec2 point);
void CompassCanvasStrokeExtend(CompassCanvas* canvas, Vec2 point);
void CompassCanvasStrokeEnd(CompassCanvas* canvas, Vec2 point);

// A ping at map units (x 96 world units), or following an agent; a ninth
// beside eight live ones is ignored.
void CompassCanvasPingPoint(CompassCanvas* canvas, int32_t mapX, int32_t mapY, uint32_t colour);
void CompassCanvasPingAgent(CompassCanvas* canvas, AgentId agent);
// Another player's knots (map units); a single knot for a stroke not yet
// seen is a ping.  At most 16 are taken.
void CompassCanvasStrokeAdd(CompassCanvas* canvas, uint32_t player, uint32_t strokeId, unsigned count,
                            const UiMsgCompassKnot* knots);
// The route (world points) replaces any earlier one.
void CompassCanvasShowRoute(CompassCanvas* canvas, unsigned count, const Vec2* points);

// Flag icons follow the server's flag messages: hero agent (0: the party
// flag) and its position, infinite when cleared.  A hero that is not one of
// the player's is ignored.
void CompassCanvasSetFlag(CompassCanvas* canvas, AgentId hero, const MapPoint& position, bool onMarker);
// Sends clearing positions for flag n, or every placed flag for COMPASS_FLAG_NONE.
void CompassCanvasClearFlags(CompassCanvas* canvas, uint32_t flag);
// Sends the armed flag at the world point under a dial point (when on the
// dial), under a screen point (-1..1, the ray's ground point) or at a world point.
void CompassCanvasPlaceAtDial(CompassCanvas* canvas, Vec2 point);
void CompassCanvasPlaceAtScreen(CompassCanvas* canvas, Vec2 screen);
void CompassCanvasPlaceAtWorld(CompassCanvas* canvas, Vec2 world);
// Sends flag n at a position: the party flag, or hero n's.
void CompassFlagSend(uint32_t flag, const MapPoint& position);
// The player's n-th hero (1-based) in hero-table order, null when there is
// none (flag 0 is the party's); its agent, 0 when there is none.
const CharHeroActive* CompassFlagGetHero(uint32_t flag);
AgentId               CompassFlagGetHeroAgent(uint32_t flag);

// A quad (default {-0.5 .. 0.5}, sort group 6) of a material over a texture
// rectangle; null without the material, which stays the caller's.  Placing
// puts it at a frame point, turned by angle (radians) and scaled.
HGrModel CompassQuadModel(HGrMaterial material, const FrameRectF& uv,
                          const FrameRectF& quad = FrameRectF{-0.5f, -0.5f, 0.5f, 0.5f});
void     CompassPlaceModel(HGrModel model, Vec2 at, float angle, float scale);

// What the canvas holds, for its tests.
struct CompassCanvasInfo {
    unsigned pings;
    unsigned strokes;       // records, the route included
    unsigned queued;        // own stroke points waiting to be sent
    unsigned vertices;      // of the ribbon
    unsigned indices;
    unsigned flagIcons;     // bit n: flag n shows
    uint32_t strokeId;      // of the stroke being drawn
};
CompassCanvasInfo CompassCanvasInspect(const CompassCanvas* canvas);
// Ping i's world point, age and colour; the points of a stroke (world).
bool CompassCanvasGetPing(const CompassCanvas* canvas, unsigned index, Vec2* world, float* age, uint32_t* colour);
unsigned CompassCanvasGetStroke(const CompassCanvas* canvas, uint32_t player, uint32_t strokeId, Vec2* points,
                                unsigned capacity);
// Flag n's icon place in frame points (false when not shown).
bool CompassCanvasGetFlagPoint(const CompassCanvas* canvas, uint32_t flag, Vec2* point);
