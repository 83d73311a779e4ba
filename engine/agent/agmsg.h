// The server's agent messages (game protocol, server to client, ids 30 to
// 47) as the protocol's codec hands them over: word 0 the id, every integer
// field widened to 32 bits, floats as sent.  Tests and tools build them too.
#pragma once

#include <stdint.h>

enum : uint32_t {
    AGENT_MSG_ADVANCE        = 30,
    AGENT_MSG_SET_TIME       = 31,
    AGENT_MSG_CREATE         = 32,
    AGENT_MSG_DESTROY        = 33,
    AGENT_MSG_VALUE          = 34,
    AGENT_MSG_CHECKSUM       = 35,
    AGENT_MSG_CREATE_DATA    = 36,
    AGENT_MSG_FACING         = 37,
    AGENT_MSG_FLAGS          = 38,
    AGENT_MSG_MAX_SPEED      = 39,
    AGENT_MSG_STOP           = 40,
    AGENT_MSG_MOVE           = 41,
    AGENT_MSG_MOVE_TO_AGENT  = 42,
    AGENT_MSG_MOVE_SPEED     = 43,
    AGENT_MSG_PLACE          = 44,
    AGENT_MSG_STOP_ROTATION  = 45,
    AGENT_MSG_ROTATE         = 46,
    AGENT_MSG_TEAM           = 47,
    // Client to server, no fields.
    AGENT_MSG_LAGGING        = 10,
    AGENT_MSG_CAUGHT_UP      = 11,
};

struct AgentMsgTime {  // 30 (elapsed ms) and 31 (time ms)
    uint32_t id;
    uint32_t time;
};

struct AgentMsgCreate {  // 32
    uint32_t id;
    uint32_t agent;
    uint32_t createData;
    uint32_t agentDef;
    uint32_t flags;
    float    position[2];
    uint32_t plane;
    float    facingVector[2];
    uint32_t facingKind;
    float    maxSpeed;
    float    moveSpeed;
    uint32_t boundingRadius;  // float bits
    uint32_t teamToken;
    uint32_t teamRadius;      // float bits
    uint32_t stopTime;
    uint32_t rotationEndTime;
    uint32_t pointTime;
    uint32_t detourCount;
    float    velocity[2];
    float    targetPoint[2];
    uint32_t targetPlane;
    uint32_t targetAgent;
    float    segmentPoint[2];
    uint32_t segmentPlane;
};

struct AgentMsgAgent {  // 33, 40, 45
    uint32_t id;
    uint32_t agent;
};

struct AgentMsgValue {  // 34 (value), 35 (checksum), 36 (create data), 38 (flags), 47 (team token)
    uint32_t id;
    uint32_t agent;
    uint32_t value;
};

struct AgentMsgFacing {  // 37
    uint32_t id;
    uint32_t agent;
    float    direction[2];
    uint32_t facingKind;
};

struct AgentMsgSpeed {  // 39 (maximum speed)
    uint32_t id;
    uint32_t agent;
    float    speed;
};

struct AgentMsgMove {  // 41, and 42 with a target agent
    uint32_t id;
    uint32_t agent;
    float    target[2];
    uint32_t targetPlane;
    uint32_t plane;
    uint32_t targetAgent;
};

struct AgentMsgMoveSpeed {  // 43
    uint32_t id;
    uint32_t agent;
    float    moveSpeed;
    uint32_t facingKind;
};

struct AgentMsgPlace {  // 44
    uint32_t id;
    uint32_t agent;
    float    point[2];
    uint32_t plane;
};

struct AgentMsgRotate {  // 46
    uint32_t id;
    uint32_t agent;
    uint32_t targetAngle;   // float bits
    uint32_t rotationRate;  // float bits
};
