// The item client's game connection on the host: there is none.
#include "vx/item/cli/itclictx.h"

void IItemCli::ProgramGameSend(uint32_t, const void*) {}
