// The game's progress bars: skins on the engine's progress control
// (CtlProgressProc keeps the values, runs them and writes the automatic
// text; these procedures decide the look).  Create a bar with one of the
// procedures below and drive its values with the CtlProgress* calls.
//
// - Action bar: timed actions and loading; four textured skins that
//   cross-fade, the value's text on the bar, a border and two flashes.
// - Stat bar: a character's statistics; ten skins, team colours for the
//   team-health skin, a ghost value behind the current one, rate arrows
//   beside the text, two border sizes and a status icon.
// - Tinted bar: fill and border in colours the caller sets, fading over
//   half a second, with a marker over the fill and rate arrows.
// - Pulse bar: a thin flat bar that flashes towards white when it pulses
//   and settles back on a critically damped spring.
//
// Values: a maximum of 0 draws an empty bar; a current value past the
// maximum draws a full one.  Layers: 4 the fill, 5 the fading or ghost bar,
// 6 to 9 text, border and overlays (the pulse bar: 0 and 1).
#pragma once

#include "engine/controls/ctlprogress.h"
#include "engine/frame/frdraw.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodelops.h"

#include <stdint.h>

int32_t UiCtlProgressActionProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t UiCtlProgressStatProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t UiCtlProgressTintProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t UiCtlProgressPulseProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
// The tinted bar as the mission progress display names it.  ("The UI
// progress bar" of the windows' texts is the pulse bar for the effect
// displays and the stat bar for the experience and faction bars: each
// caller names the class it means.)
constexpr FrameProc UiCtlProgressFrameProc = UiCtlProgressTintProc;

// ---- Action bar ---------------------------------------------------------------

constexpr uint32_t UI_CTL_PROGRESS_ACTION_SKINS = 4;  // skins 0 to 3; 4: the plain bar
constexpr uint32_t UI_CTL_PROGRESS_ACTION_MSG_FLASH = 80;      // no payload: the flash of kind 0
constexpr uint32_t UI_CTL_PROGRESS_ACTION_MSG_FLASH_ALT = 81;  // no payload: the flash of kind 1
constexpr uint32_t UI_CTL_PROGRESS_ACTION_MSG_SKIN = 82;       // payload: the skin, 0 to 4

// ---- Stat bar -----------------------------------------------------------------

constexpr uint32_t UI_CTL_PROGRESS_STAT_SKINS = 9;  // skins 0 to 8; 9: none (the plain bar)
constexpr uint32_t UI_CTL_PROGRESS_STAT_COLORS = 8; // team colours 0 to 7; 8: none
constexpr uint32_t UI_CTL_PROGRESS_STAT_STYLE_OVERFLOW = 0x8000;  // the text may run past the bar
constexpr uint32_t UI_CTL_PROGRESS_STAT_STYLE_LARGE_BORDER = 0x10000;
constexpr uint32_t UI_CTL_PROGRESS_STAT_STYLE_DIMMED = 0x20000;   // every model at alpha 60, no fades
constexpr uint32_t UI_CTL_PROGRESS_STAT_MSG_STATUS = 80;     // payload: on/off, status flag bit 0
constexpr uint32_t UI_CTL_PROGRESS_STAT_MSG_GHOST = 81;      // payload: the ghost value
constexpr uint32_t UI_CTL_PROGRESS_STAT_MSG_ARROWS = 82;     // payload: int32_t rate arrows
constexpr uint32_t UI_CTL_PROGRESS_STAT_MSG_STATUS_ALT = 83; // payload: on/off, status flag bit 1
constexpr uint32_t UI_CTL_PROGRESS_STAT_MSG_SKIN = 84;       // payload: the skin, 0 to 9
constexpr uint32_t UI_CTL_PROGRESS_STAT_MSG_COLOR = 85;      // payload: the team colour, 0 to 8
// The stat bar's fill sources: 0 to 9 by skin (7 draws the ghost value),
// 10 + colour the team-health skin in a team colour, 18 the plain bar.
constexpr uint32_t UI_CTL_PROGRESS_STAT_FILL_SOURCES = 18;
constexpr uint32_t UI_CTL_PROGRESS_STAT_FILL_GHOST = 7;
constexpr uint32_t UI_CTL_PROGRESS_STAT_FILL_TEAM_FIRST = 10;
// The fill source of a skin and team colour (either may be its "none").
uint32_t UiCtlProgressStatFillSource(uint32_t skin, uint32_t teamColorId);

// ---- Tinted bar ---------------------------------------------------------------

constexpr uint32_t UI_CTL_PROGRESS_TINT_MSG_BORDER_COLOR = 80;  // payload: const uint32_t* ARGB
constexpr uint32_t UI_CTL_PROGRESS_TINT_MSG_FILL_COLOR = 81;    // payload: const uint32_t* ARGB
constexpr uint32_t UI_CTL_PROGRESS_TINT_MSG_ARROWS = 82;        // payload: int32_t rate arrows

// ---- Pulse bar ----------------------------------------------------------------

constexpr uint32_t UI_CTL_PROGRESS_PULSE_MSG_PULSE = 80;  // no payload: the value went up
constexpr uint32_t UI_CTL_PROGRESS_PULSE_MSG_COLOR = 81;  // payload: the ARGB fill colour
constexpr float    UI_CTL_PROGRESS_PULSE_PERIOD = 0.5f;   // the spring's time constant
// One step of the pulse's spring from (value, velocity) towards target.
void UiCtlProgressPulseStep(float* value, float* velocity, float target, float period, float dt);
// The foreground colour of a pulse value (0 to 1) at an opacity.
uint32_t UiCtlProgressPulseColor(uint32_t color, float value, float opacity);

// ---- What the bars share ------------------------------------------------------

// Animations step by at most this much, however long a frame took.
constexpr float UI_CTL_PROGRESS_MAX_STEP = 0.1f;

// One bar image: the material and the image's texture rectangle in it, its
// size in pixels, the column where the filled look ends (cA) and the one
// where the empty look begins (cB, may lie left of cA).
struct UiCtlProgressFillSource {
    HGrMaterial material;
    float       u0, v0, u1, v1;
    uint32_t    width, height;
    uint32_t    fillEnd;
    uint32_t    emptyStart;
};

// current / maximum in 0..1: 0 for a maximum of 0, 1 past the maximum.
float UiCtlProgressFillFraction(uint32_t current, uint32_t maximum);

// One quad of a textured bar: x0..x1 over the bar's height, u0..u1 of the
// image (v0 at the top, v1 at the bottom).
struct UiCtlProgressQuad {
    float x0, x1;
    float u0, u1;
};
// The quads of a textured bar from left to right: the stretched filled
// column (only when the image starts right of the bar's left edge), the
// image, the stretched empty column (only when it ends left of the right
// edge).  0 for an empty or non-finite rectangle or an image of width 0.
uint32_t UiCtlProgressFillQuads(const FrameRectF& rect, const UiCtlProgressFillSource& source, uint32_t current,
                                uint32_t maximum, UiCtlProgressQuad out[3]);
// The model of those quads in the source's material (sort group 6, identity
// transform); null when there are none.  The caller closes it.
HGrModel UiCtlProgressBuildFillModel(const FrameRectF& rect, const UiCtlProgressFillSource& source, uint32_t current,
                                     uint32_t maximum);
// The bar without art: the filled part magenta, the rest dark purple.
constexpr uint32_t UI_CTL_PROGRESS_PLAIN_FILL = 0xFFFF00FF;
constexpr uint32_t UI_CTL_PROGRESS_PLAIN_EMPTY = 0xFF800080;
HGrModel UiCtlProgressBuildPlainModel(const FrameRectF& rect, uint32_t current, uint32_t maximum);
// A bar's fill kept across paints: a value change rewrites the kept model's
// vertices instead of building a new one (a party's bars change every
// frame).  material: the source's it was built in (null for the plain bar),
// not a reference.
struct UiCtlProgressKeptFill {
    HGrModel    model = nullptr;
    HGrMaterial material = nullptr;
    uint32_t    vertexCount = 0;
};
// The fill model of the source (null: the plain bar), as the builders above
// make it: the kept one moved when it has the same source and number of
// quads, else a new one kept in its place.  The reference is the kept
// fill's (the caller does not close it); null when the bar draws nothing.
HGrModel UiCtlProgressKeepFillModel(UiCtlProgressKeptFill* kept, const FrameRectF& rect,
                                    const UiCtlProgressFillSource* source, uint32_t current, uint32_t maximum);
void UiCtlProgressKeptFillClose(UiCtlProgressKeptFill* kept);

// The fade weight with `left` seconds of `duration` to go: 0 as a fade
// starts, 1 as it ends (and whenever the duration is 0 or less).
float UiCtlProgressSmoothStep(float left, float duration);
// The colour of a half-second fade from `from` to `to` with `left` seconds
// to go, channel by channel.
constexpr float UI_CTL_PROGRESS_COLOR_FADE = 0.5f;
uint32_t UiCtlProgressBlendColor(float left, uint32_t from, uint32_t to);

// Rate arrows: |arrows| arrows of the given height beside the centre of
// the rectangle, pointing right when arrows > 0 and left when < 0, clear of
// a centred text of textWidth; only those that fit in the rectangle.  The
// rectangles, up to `capacity`, outward from the centre; their count.
uint32_t UiCtlProgressRateArrowRects(const FrameRectF& bounds, int32_t arrows, float arrowHeight, float textWidth,
                                     FrameRectF* out, uint32_t capacity);
// Adds them to the frame's layer (the arrows' list must be held, below);
// each model is appended to *models when given.
void UiCtlProgressAddRateArrows(FrameId frameId, unsigned layer, const FrameRectF& bounds, int32_t arrows,
                                float arrowHeight, float textWidth, TArray<HGrModel>* models);
// The arrows' image list, shared by every bar that draws arrows: a class
// takes it on its first frame (FRAME_MSG_CLASS_INIT) and gives it back when
// the frame system ends the class (FRAME_MSG_CLASS_TERM); the list goes with
// its last user, or at the interface's shutdown whatever the count.
void UiCtlProgressAcquireRateArrows();
void UiCtlProgressReleaseRateArrows();
void UiCtlProgressShutdown();
uint32_t UiCtlProgressRateArrowUsers();  // for tests
