#include "vx/char/charcli.h"

// No character is ever active before the game connection exists: the block
// is dropped, and the next change sends a complete one again.
void CharCliSendPrefData(uint32_t, const void*) {}
