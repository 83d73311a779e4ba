// What the client modules need of the sound layer on the host: there is no
// device, so a sound they stop was never playing; its handle is still closed
// by the caller.
#include "engine/sound/sndapi.h"

void SndStop(HSound, uint32_t) {}
bool SndIsPlaying(HSound) { return false; }
