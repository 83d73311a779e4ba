#include "base/rtl/program.h"

uint32_t ProgramGetId() { return 1; }
uint32_t ProgramGetBuild() { return 37352; }
