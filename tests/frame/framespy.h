// The frame tests' message-trace spy.
//
// Four procedures: a chain FrameSpyTop -> FrameSpyMid -> FrameSpyBase (each
// names the next as its base and hands it ten times its own create
// parameter) and FrameSpyLone without base.  Every class instance is a heap
// record kept in the class slot from CREATE to DESTROY, so a second DESTROY
// or a message after DESTROY is caught (and a double free shows under ASan).
// The spy records a trace line per message and runs scripted reactions,
// which may destroy, refocus or create frames in the middle of a message.
// Platform-free: the native walker build uses it too.
#pragma once

#include "engine/frame/frtree.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

int32_t FrameSpyTop(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t FrameSpyMid(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t FrameSpyBase(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t FrameSpyLone(const FrameMsgHdr* hdr, const void* payload, void* reply);

typedef std::function<void(const FrameMsgHdr* hdr, const void* payload, void* reply)> FrameSpyAction;

struct FrameSpyFrameCounts {
    int instances = 0;  // live class instances on the frame
    int keyDowns = 0;   // first presses received
    int keyUps = 0;
};

class FrameSpy {
public:
    FrameSpy();
    ~FrameSpy();
    static FrameSpy* Current();

    // Runs act when frame (0: any) receives msgId, at most `times` times
    // (-1: always).  Reactions are not run for messages 4, 5 and 6.
    void On(FrameId frame, uint32_t msgId, FrameSpyAction act, int times = 1);
    void ClearReactions() { m_reactions.clear(); }

    // The trace since the last Take, one message a line joined by " | ".
    std::string Take();
    void Note(const std::string& line) { if (m_traceOn) m_trace.push_back(line); }
    void SetTrace(bool on) { m_traceOn = on; }

    // Which procedure answered messages 5 and 6, in order.
    std::vector<std::string> classInit, classTerm;
    // The first broken promise of the frame system, "" while none.
    std::string failure;
    int liveInstances = 0;
    std::map<FrameId, FrameSpyFrameCounts> frames;
    int depth = 0;  // nesting of spy calls

    // Used by the procedures.
    int32_t Handle(const char* name, const FrameMsgHdr* hdr, const void* payload, void* reply);

private:
    struct Reaction {
        FrameId        frame;
        uint32_t       msgId;
        FrameSpyAction act;
        int            times;
    };
    std::vector<Reaction>    m_reactions;
    std::vector<std::string> m_trace;
    bool                     m_traceOn = true;
};

// The frame system from a fresh start: the root (id 1) and nothing else;
// FrameSpyShutdown destroys every frame and starts the next pass.
void FrameSpyStart();
void FrameSpyShutdown();
