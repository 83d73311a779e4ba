/*
 * Fixed identity values, returned as constants and static strings that callers must not free.
 */
#include "base/rtl/program.h"

uint32_t ProgramGetId() { return 1; }
uint32_t ProgramGetBuild() { return 37352; }
const wchar_t* ProgramGetTag() { return L"vx1"; }
const wchar_t* ProgramGetShortName() { return L"Vx"; }
const wchar_t* ProgramGetName() { return L"Vexholm"; }
