// The DirectSound 8 device: hardware buffers and hardware 3D where the card
// has them, EAX property sets for the room and per-sound occlusion.  Its
// sound object is the DirectSound buffer itself.  "dsound.dll" is loaded at
// the first Init; tests hand in their own creation and enumeration entries
// (a fake IDirectSound8) instead.
#pragma once

#include "engine/sound/snddevice.h"

#include <windows.h>
#include <mmsystem.h>
#include <dsound.h>

SndDevice* DsGetDevice();

typedef HRESULT(WINAPI* DsCreateProc)(const GUID* device, IDirectSound8** object, IUnknown* outer);
typedef HRESULT(WINAPI* DsEnumerateProc)(LPDSENUMCALLBACKA callback, void* context);
// Null entries: the ones of "dsound.dll".  Takes effect at the next Init.
void DsSetEntries(DsCreateProc create, DsEnumerateProc enumerate);

// The EAX level used for property calls (at most 3) and the buffer
// description size in use, for tests.
unsigned DsGetEaxLevelUsed();
unsigned DsGetDescriptionSize();
// Lets the device enumerate (and report) again, for tests.
void DsResetEnumeration();
