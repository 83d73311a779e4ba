// The expansion of a stored model file (stream 0) into its expanded streams
// (2, drawing data, and 11, collision data) of the same archive file, and
// the interface impostor images that type-5 files carry (streams 1 and 12).
#pragma once

#include "base/rtl/riff.h"
#include "engine/gr/grtex.h"

#include <stdint.h>

struct MdlBloatState;

// 1 when every chunk expanded; 0 when any chunk failed (the streams are
// written all the same, the failed chunks left out) or when nothing could be
// written (data that is no model container, a stream that cannot be opened
// for writing).  stateSlot: null for the one-step form; else the caller's
// state pointer, null at first: a type-5 file then takes two calls (the
// expansion, then the impostor images) and the work is done when the
// pointer is null again.
//
// A model naming an animation file that is not in the archive yet is
// expanded again when that file's own expansion has been written.
uint32_t MdlBloat(uint32_t fileId, uint32_t dataBytes, const void* data, MdlBloatState** stateSlot);

// Copies the impostor image (chunk 4003) into stream 1 and its mask (4010)
// into stream 12; 0 when the file has no image.
uint32_t IMdlDecompWriteUiImpostor(uint32_t fileId, HRiff source);
// The same from the file's stored stream.
uint32_t IMdlDecompUnpackUiImpostor(uint32_t fileId);
// The interface impostor texture and mask of a model file; either output may
// be null, and stays null when there is no such image.
void MdlLoadUiImpostorTextures(const wchar_t* path, HGrTexture* texture, uint32_t textureFlags,
                               HGrTexture* maskTexture, uint32_t maskFlags);
