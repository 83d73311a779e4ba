// The expansion of a stored model file (stream 0) into its expanded streams
// (2, drawing data, and 11, collision data) of the same archive file.
#pragma once

#include <stdint.h>

struct MdlBloatState;

// 1 when every chunk expanded; 0 when any failed or nothing could be
// written.  stateSlot: null for the one-step form.
uint32_t MdlBloat(uint32_t fileId, uint32_t dataBytes, const void* data, MdlBloatState** stateSlot);
