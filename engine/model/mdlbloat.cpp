#include "engine/model/mdlbloat.h"

// The stored form's decoders are not part of this build yet: nothing is
// written, so a model whose expanded streams are missing stays unloadable
// (the loader reports it) instead of being read from the stored form.
uint32_t MdlBloat(uint32_t, uint32_t, const void*, MdlBloatState** stateSlot) {
    if (stateSlot)
        *stateSlot = nullptr;
    return 0;
}
