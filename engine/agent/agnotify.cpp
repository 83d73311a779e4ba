// The notification queue: two buffers, so callbacks may post while a flush
// delivers.
#include "engine/agent/agint.h"

using namespace IAgent;

void AgentNotifyQueue::Register(AgentId agent, AgentNotifyFunc func, void* object) {
    ASSERT(agent);
    ASSERT(func);
    if (m_registrations.Count() <= agent) {
        unsigned old = m_registrations.Count();
        m_registrations.SetCount(agent + 1);
        for (unsigned i = old; i <= agent; ++i)
            m_registrations[i] = Registration{};
    }
    m_registrations[agent] = Registration{ func, object };
}

void AgentNotifyQueue::Unregister(AgentId agent) {
    ASSERT(agent);
    if (agent < m_registrations.Count())
        m_registrations[agent] = Registration{};
}

void* AgentNotifyQueue::GetObject(AgentId agent) const {
    return agent < m_registrations.Count() ? m_registrations[agent].object : nullptr;
}

void AgentNotifyQueue::Post(uint32_t code, AgentId target, AgentId other, uint32_t value) {
    ASSERT(target);
    CAgent* targetPtr = Find(WORLD_SYNC, target);
    CAgent* otherPtr = other ? Find(WORLD_SYNC, other) : nullptr;
    // Nothing is said about an agent on its way out, nor to one.
    if (!targetPtr || targetPtr->IsDestroying() || (otherPtr && otherPtr->IsDestroying()))
        return;
    ASSERT(target < m_registrations.Count());
    const Registration& entry = m_registrations[target];
    ASSERT_TEXT(entry.func, "entry.func");
    Record record;
    record.func = entry.func;
    record.notify = AgentNotify{ code,    target,  targetPtr->m_def, entry.object, otherPtr ? other : 0,
                                 otherPtr ? otherPtr->m_def : 0, otherPtr ? GetObject(other) : nullptr, value };
    m_buffers[m_current].Add(record);
}

void AgentNotifyQueue::Process(TArray<Record>& buffer) {
    for (unsigned i = 0; i < buffer.Count(); ++i) {
        Record record = buffer[i];
        record.func(record.notify);
        if (record.notify.code == AGENT_NOTIFY_DESTROY) {
            AgentId agent = record.notify.targetAgent;
            CAgent* agentPtr = Find(WORLD_SYNC, agent);
            ASSERT(agentPtr);
            delete agentPtr;
            agentPtr = Find(WORLD_ASYNC, agent);
            ASSERT(agentPtr);
            delete agentPtr;
        }
    }
    buffer.Clear();
}

void AgentNotifyQueue::Flush() {
    // A callback that flushes leaves its records to the running flush.
    if (m_flushing)
        return;
    m_flushing = true;
    // What was posted before, then what its callbacks posted; a third
    // generation waits for the next flush.
    for (unsigned pass = 0; pass < 2; ++pass) {
        unsigned processed = m_current;
        if (m_buffers[processed].IsEmpty())
            break;
        m_current ^= 1;
        Process(m_buffers[processed]);
    }
    m_flushing = false;
}

void AgentNotifyQueue::Free() {
    m_registrations.Free();
    m_buffers[0].Free();
    m_buffers[1].Free();
}
