// A flat world of one plane whose only obstacles are circles, answering the
// agents' five path queries: for the agent tests, the agents' fuzz target
// and their benchmark.
#pragma once

#include "engine/agent/agent.h"
#include "engine/agent/agmsg.h"

#include <math.h>
#include <string.h>

#include <vector>

namespace agentcircles {

struct Circle {
    float x, y, r;
};

// The obstacles the queries answer for; none while null.
inline const std::vector<Circle>* g_circles;
inline unsigned                   g_queries;

inline float TimeToHit(const MapPoint& p, const float v[2], float radius, const float rect[4], float centre[2],
                       float* obstacleRadius) {
    ++g_queries;
    float best = INFINITY;
    centre[0] = centre[1] = INFINITY;
    *obstacleRadius = 0;
    float a = v[0] * v[0] + v[1] * v[1];
    if (a <= 0 || !g_circles)
        return INFINITY;
    for (const Circle& c : *g_circles) {
        // Obstacles whose extent meets the rectangle.
        if (c.x + c.r < rect[0] || c.x - c.r > rect[2] || c.y + c.r < rect[1] || c.y - c.r > rect[3])
            continue;
        float fx = p.x - c.x, fy = p.y - c.y, r = radius + c.r;
        float b = fx * v[0] + fy * v[1];
        float cc = fx * fx + fy * fy - r * r;
        float t;
        if (cc <= 0) {
            if (b >= 0)
                continue;  // touching and moving away
            t = 0;
        } else {
            float disc = b * b - a * cc;
            if (disc < 0)
                continue;
            t = (-b - sqrtf(disc)) / a;
            if (t < 0)
                continue;
        }
        if (t < best) {
            best = t;
            centre[0] = c.x;
            centre[1] = c.y;
            *obstacleRadius = c.r;
        }
    }
    return best;
}

inline bool IsFree(const MapPoint& p) {
    if (g_circles)
        for (const Circle& c : *g_circles)
            if ((p.x - c.x) * (p.x - c.x) + (p.y - c.y) * (p.y - c.y) < c.r * c.r)
                return false;
    return true;
}

inline unsigned Walk(const MapPoint& from, const Vec2& d, unsigned maxPoints, MapPoint* points) {
    if (!maxPoints)
        return 0;
    points[0] = MapPoint{ from.x + d.x, from.y + d.y, from.plane, nullptr };
    return 1;
}

inline float Distance(const MapPoint& from, const MapPoint& to, float limit, uint32_t) {
    float d = sqrtf((to.x - from.x) * (to.x - from.x) + (to.y - from.y) * (to.y - from.y));
    return from.plane != to.plane || d > limit ? limit + 1 : d;
}

inline unsigned FindPath(const MapPoint& from, const MapPoint& to, float limit, unsigned maxPoints,
                         MapPoint* points) {
    if (!maxPoints || Distance(from, to, limit, 0) > limit)
        return 0;
    points[0] = to;
    return 1;
}

inline const AgentMapQueries kQueries = { TimeToHit, IsFree, Walk, Distance, FindPath };

// The server's message creating a standing agent of definition 1 facing +x:
// radius 20, maximum speed 100.
inline AgentMsgCreate Standing(AgentId agent, float x, float y, uint32_t createData, uint32_t flags = AGENT_FLAG_COLLIDE) {
    AgentMsgCreate m = {};
    m.id = AGENT_MSG_CREATE;
    m.agent = agent;
    m.createData = createData;
    m.agentDef = 1;
    m.flags = flags;
    m.position[0] = x;
    m.position[1] = y;
    m.facingVector[0] = 1;
    m.facingKind = 1;
    m.maxSpeed = 100;
    m.moveSpeed = 1;
    float radius = 20;
    memcpy(&m.boundingRadius, &radius, 4);
    return m;
}

// Puts the circles in force (null: a world without obstacles).
inline void Use(const std::vector<Circle>* circles) {
    g_circles = circles;
    AgentSetMapQueries(&kQueries);
}

}  // namespace agentcircles
