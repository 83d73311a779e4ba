// The cinematic client's program links on the host: no agent views, map,
// sound or connection (the cinescript target puts in its own table).
#include "vx/cinematic/cli/ciclictx.h"

// The table is filled by position, so its entries have to stay in the order of the members of
// CinematicCliLinks; two neighbours of the same signature could be swapped without a compile
// error.
const CinematicCliLinks& ICinematicCli::ProgramLinks() {
    // Built once, on the first call, and kept until the program ends, so the reference stays
    // valid. Links that give a value answer with false, zero, a null sound or, in one case, 1.0f;
    // the position link writes a zero vector through its pointer.
    static const CinematicCliLinks s_host = {
        []() {}, []() {}, [](AgentId) { return false; }, [](AgentId, Vec3* p) { *p = Vec3{}; },
        [](AgentId) { return 0.0f; }, [](AgentId, float, uint32_t) {}, [](AgentId, HSound) {}, [](AgentId) {},
        [](AgentId, uint32_t) {}, [](AgentId, uint32_t, bool, uint32_t) {}, [](AgentId) {},
        [](AgentId, uint32_t, bool) {}, [](AgentId, uint32_t) {}, [](AgentId, uint32_t, float) {},
        []() {}, []() {}, []() { return 0u; }, [](float, float) { return 0.0f; }, [](uint32_t, uint32_t, float) {},
        [](uint32_t) {}, [](unsigned) { return 1.0f; }, [](unsigned, float) {}, [](unsigned, float, uint32_t) {},
        [](uint32_t, uint32_t) { return (HSound) nullptr; },
        [](uint32_t, uint32_t, const Vec3&) { return (HSound) nullptr; }, [](HSound, float) {},
        [](HSound, uint32_t) {}, [](SndCallback, uint32_t) {}, [](uint32_t) {}, [](uint32_t, uint32_t) {},
        [](float) {}, [](float) {}, [](float) {}, [](float, float) {}, [](float, const uint8_t*, float) {},
        [](bool) {}, []() { return 0u; }, [](uint32_t, const void*) {},
    };
    return s_host;
}
