// The program's identity.
#pragma once

#include <stdint.h>

uint32_t ProgramGetId();     // 1
uint32_t ProgramGetBuild();  // the build number shown in crash reports and sent at login
