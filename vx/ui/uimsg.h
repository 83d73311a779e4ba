// The UI message table lives below the game modules; this name stays for the
// windows' includes.
#pragma once

#include "vx/uimsg/uimsg.h"
