// The Direct3D 9 back end: the executor of the core's command records
// (engine/gr/ddi.h) on a Direct3D 9 device and its game window.
//
// One thread executes every record: the first call binds it, and it stays
// bound until the last device is gone.  A run answers its first failure;
// device lost and reset requests are not failures for the caller.  A record
// whose size is below 8 bytes or runs past the end of its run ends the run.
#pragma once

#include "engine/gr/ddi.h"

#include <stdint.h>

uint32_t DdiExecute(DdiId device, uint32_t bytes, const void* records);

// Makes this back end the executor of the core's Direct3D 9 devices.
void DxInstall();
