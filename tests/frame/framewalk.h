// The frame tests' random walker: random operations on a frame tree whose
// procedures (the spy's) react to messages by destroying, refocusing and
// creating frames, with every invariant of the frame system checked after
// each operation.  The choices come from a seeded generator (the test
// programs) or from the bytes of an input (the native build under the
// sanitizers).  Platform-free.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

class FrameWalkSource {
public:
    FrameWalkSource(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    explicit FrameWalkSource(uint32_t seed) : m_state(seed * 2654435761u + 1) {}

    // A choice below bound (bound > 0); 0 once the bytes are used up.
    uint32_t Pick(uint32_t bound);
    // Input bytes used up (a generator never is).
    bool Exhausted() const { return m_data && m_pos >= m_size; }

private:
    const uint8_t* m_data = nullptr;
    size_t         m_size = 0;
    size_t         m_pos = 0;
    uint64_t       m_state = 0;
};

// Runs up to `steps` operations from a fresh start and shuts the frame system
// down after them.  Returns "" when every invariant held, else what broke
// and at which step.
std::string FrameWalkRun(FrameWalkSource& source, unsigned steps);
