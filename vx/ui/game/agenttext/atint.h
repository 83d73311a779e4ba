// The agent texts' shared parts: the base object every kind derives from,
// the avoiding texts' and floaters' lists, the floater curves and the table
// of the modules the texts ask (agent view, camera, character client).
#pragma once

#include "vx/ui/game/agenttext/agenttext.h"

#include "base/rtl/array.h"
#include "base/rtl/links.h"
#include "base/rtl/math.h"
#include "engine/agent/agent.h"
#include "engine/frame/frdraw.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodelops.h"
#include "vx/ui/uictlbase.h"

#include <stdint.h>

// What the texts ask of the agent view, the camera and the character
// client.  The program row (atlinks.cpp) binds the real modules.
struct AtLinks {
    bool (*avValidate)(AgentId agent);
    void (*avGetPosition)(Vec3* out, AgentId agent);
    float (*avGetHeight)(AgentId agent);
    uint32_t (*avGetFlags)(AgentId agent);
    uint8_t (*avCharGetAllegiance)(AgentId agent);
    void (*avSelectSetHover)(AgentId agent);
    void (*camGetView)(float eye[3], float target[3], float* fov);
    AgentId (*playerGetAgent)(uint32_t player);
};
template <> const AtLinks TLinks<AtLinks>::program;
inline const AtLinks& AtL() { return LinksGet<AtLinks>(); }

// Base flags.
enum : uint32_t {
    AT_FLAG_BACKGROUND = 0x1,
    AT_FLAG_STRONG     = 0x2,
    AT_FLAG_HIDDEN     = 0x4,
    AT_FLAG_SHORTEN    = 0x8,
    AT_FLAG_CLICKABLE  = 0x10,
    AT_FLAG_ABOVE_HEAD = 0x20,
    AT_FLAG_CHEST      = 0x40,  // three quarters of the height
    AT_FLAG_KIND       = 0x80,  // bubble: its own duration; plate: the marked agent
};

struct AtRect {
    float left, bottom, right, top;
};

// One agent text.  Its frame is a child of the game view; the placed
// position is the frame's position there, the rectangle the text's place on
// screen used for avoidance and spreading.
class CAtBase : public UiCtlBase {
public:
    AgentId  m_agent = 0;
    Vec2     m_placed = {0, 0};
    AtRect   m_rect = {0, 0, 0, 0};
    Vec2     m_anchor = {0, 0};
    uint32_t m_flags = AT_FLAG_HIDDEN;
    Vec2     m_offset = {0, 0};
    float    m_scale = 1;
    uint32_t m_kind = 2;
    int32_t  m_number = 0;
    Vec2     m_size = {0, 0};  // the frame's own size as placed
    bool     m_refused = false;  // its record was refused: an empty, hidden frame

    // The anchor from the agent's projection; false (the frame hidden) when
    // the agent has no view or lies off screen.
    bool Project();
    // Projection, rectangle and clamp: from child 0's or the frame's own
    // measured size (default), or from a given size.
    virtual bool Layout();
    bool LayoutSize(float width, float height);
    void Apply();
    // The agent of a create record, refused (0, logged) at AT_AGENT_LIMIT or more.
    bool TakeAgent(uint32_t agent, const char* kind, AgentId* out);

    void OnPaint(const void* payload) override;
    void OnButtonDown(const FrameMsgMouse* mouse) override;
    void OnHover(const void* payload) override;
    // FRAME_MSG_HIT_TEST_CLIENT, through the kinds' front procedures.
    void HitTest(const FrameMsgHitTest* test) const;

protected:
    void SetRect(float width, float height, Vec2 frameSize);
};

// The avoiding kinds (bubbles, plates, party icons): in the table from
// construction to destruction, laid out and stacked by AtAvoidUpdate.
class CAtAvoid : public CAtBase {
public:
    CAtAvoid();
    ~CAtAvoid() override;
    CAtAvoid* m_nextAll = nullptr;
    CAtAvoid* m_prevAll = nullptr;
    bool      m_linked = true;  // in the table (AtShutdown unlinks what outlives it)
};

// The live text of a frame (an avoiding text or a started floater), null none.
const CAtBase* AtFind(FrameId frameId);

// Floaters (floating texts and model floaters): appended to the floater list
// once started, unlinked with their frame.
void AtFloaterAdd(CAtBase* floater);
void AtFloaterRemove(CAtBase* floater);
// Whether the list holds exactly one floater and its rectangle is all zero.
bool AtFloaterListSingleEmpty();
bool AtFloaterListEmpty();
// Moves the new floater sideways off the listed ones (alternating sides).
void AtSpread(CAtBase* floater, float gap);

// A kind's front procedure: the hit test the instance answers, the rest
// through the window base.
template <class T> int32_t AtKindProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if (hdr && hdr->msgId == FRAME_MSG_HIT_TEST_CLIENT && hdr->param && *hdr->param && payload) {
        static_cast<const CAtBase*>(static_cast<UiCtlBase*>(static_cast<CtlInstance*>(*hdr->param)))
            ->HitTest((const FrameMsgHitTest*)payload);
        return 0;
    }
    return UiCtlInstanceProc<T>(hdr, payload, reply);
}

// ---- floaters ----

struct AtCurvePoint {
    float time, value;
};
struct AtCurve {
    const AtCurvePoint* points;
    uint32_t            count;
    bool                smooth;
};
struct AtSpline {
    float   duration;
    AtCurve scale, opacity, height;
};
constexpr uint32_t AT_FLOATER_SPLINES = 3;
extern const AtSpline AT_SPLINES[AT_FLOATER_SPLINES];
float AtCurveEval(const AtCurve& curve, float t);

// The digit glyphs of a number: c glyphs (minus 10, plus 11), at most six.
uint32_t AtNumberGlyphs(int32_t number, uint8_t glyphs[6]);
constexpr uint32_t AT_FLOATER_CHARACTERS = 12;

// The floaters' statics (AtInit/AtShutdown).
void AtFloatStaticsInit();
void AtFloatStaticsShutdown();
HGrMaterial AtDigitMaterial(uint32_t index);  // 0 to 4, null without art
// The skill icons' list, the party icons' list.
HFrameImageList AtSkillIconList();
HFrameImageList AtPartyIconList();

// The speech bubble's filter with the word filter given (in place, never
// lengthening; null: none); AtFilterSpeech gives the chat's.
typedef void (*AtWordFilter)(wchar_t* text, unsigned level);
void AtFilterSpeechWith(TArray<wchar_t>* text, unsigned level, bool shorten, AtWordFilter wordFilter);
constexpr uint32_t AT_SHORTEN_OVER = 31;
constexpr uint32_t AT_SHORTEN_KEEP = 28;
