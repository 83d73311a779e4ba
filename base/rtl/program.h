// The program's identity.
#pragma once

#include <stdint.h>

uint32_t       ProgramGetId();         // 1: printed in crash reports, part of the archive signature
uint32_t       ProgramGetBuild();      // shown in crash reports and sent at login
const wchar_t* ProgramGetTag();        // "vx1", lowercase
const wchar_t* ProgramGetShortName();  // "Vx", for folder names
const wchar_t* ProgramGetName();       // "Vexholm", for window titles and installation texts
