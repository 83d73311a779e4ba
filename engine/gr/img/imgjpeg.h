// JPEG writer through GDI+ (Windows only; ImgJpegWrite is declared in
// imgfile.h).
#pragma once

#include "engine/gr/img/imgfile.h"

// Finds the JPEG encoder among the loaded library's encoders.
bool ImgJpegFindEncoder();
