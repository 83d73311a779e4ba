// The pictures of the download windows: artwork of our own, embedded as DXT1
// blocks in compressed-block form.
#pragma once

#include "vx/download/dndlg.h"

const DnPicture& DnArtShading();  // 512 x 84, multiplied over the location panel
const DnPicture& DnArtFolder();   // 16 x 16 folder icon
const DnPicture& DnArtBadge();    // 80 x 64
// 460 x 136; 512 x 360 under code page 950 with a Traditional Chinese locale.
const DnPicture& DnArtLogo();
const DnPicture& DnArtLogoFor(int codePageClass, int userLanguage);
