// The character client's per-agent records.  Buffs: the sorted buff records
// (agents in a sorted array, each with its buff lists sorted by buff id)
// against std::map keyed the same way, for the server's add and remove
// stream and for a window reading every agent's effects.  Goal: no slower
// than std::map.
#include "benchtime.h"
#include "base/rtl/prop.h"
#include "vx/char/cli/chclisubs.h"

#include <stdio.h>

#include <map>

namespace {

constexpr unsigned kBuffsPerAgent = 12;

volatile uintptr_t s_sink;

// Call k toggles buff (k / agents) % kBuffsPerAgent of agent k % agents: the
// first pass over every pair adds, the second removes, and so on.
struct Op {
    AgentId  agent;
    uint32_t buffId;
    bool     add;
};
Op OpOf(unsigned call, unsigned agents) {
    unsigned pairs = agents * kBuffsPerAgent;
    unsigned k = call % (2 * pairs);
    return { 1 + 7 * (k % agents), 100 + 3 * ((k / agents) % kBuffsPerAgent), k < pairs };
}

void Report(const char* what, unsigned agents, double ours, double std) {
    printf("%-30s %5u agents: %7.1f ns, std::map %7.1f ns  (%.2fx)%s\n", what, agents, ours * 1e9, std * 1e9,
           std / ours, ours <= std ? "" : "  SLOWER");
}

void RunBuffs(unsigned agents) {
    double ours = BenchSecondsPerCall([&](unsigned call) {
        Op op = OpOf(call, agents);
        if (op.add)
            BuffTargetAdd(op.agent, 5, 40, 1, op.buffId);
        else
            BuffTargetRemove(op.agent, op.buffId);
    });
    std::map<AgentId, std::map<uint32_t, CharBuffTarget>> model;
    double std = BenchSecondsPerCall([&](unsigned call) {
        Op op = OpOf(call, agents);
        if (op.add)
            model[op.agent].emplace(op.buffId, CharBuffTarget{ 40, 1, op.buffId, 5, 0, 0 });
        else
            model[op.agent].erase(op.buffId);
    });
    Report("buff add / remove", agents, ours, std);
    // The timings end amid a cycle: start the reading from empty tables.
    for (unsigned agent = 0; agent < agents; ++agent)
        CharCliBuffRemoveAgent(1 + 7 * agent);
    model.clear();

    // Every agent with all its buffs, read back in buff id order.
    for (unsigned call = 0; call < agents * kBuffsPerAgent; ++call) {
        Op op = OpOf(call, agents);
        BuffTargetAdd(op.agent, 5, 40, 1, op.buffId);
        model[op.agent].emplace(op.buffId, CharBuffTarget{ 40, 1, op.buffId, 5, 0, 0 });
    }
    ours = BenchSecondsPerCall([&](unsigned call) {
        uint32_t sum = 0;
        unsigned cursor = 0;
        while (const CharBuffTarget* buff = CharCliBuffEnumTarget(1 + 7 * (call % agents), &cursor))
            sum += buff->buffId;
        s_sink = sum;
    });
    std = BenchSecondsPerCall([&](unsigned call) {
        uint32_t sum = 0;
        auto it = model.find(1 + 7 * (call % agents));
        if (it != model.end())
            for (const auto& buff : it->second)
                sum += buff.second.buffId;
        s_sink = sum;
    });
    Report("one agent's effects read", agents, ours, std);
    for (unsigned agent = 0; agent < agents; ++agent)
        CharCliBuffRemoveAgent(1 + 7 * agent);
}

}  // namespace

int main() {
    PropContext* context = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(context);
    for (unsigned agents : { 8u, 64u, 512u })
        RunBuffs(agents);
    PropContextSet(nullptr);
    PropContextDestroy(context);
    return 0;
}
