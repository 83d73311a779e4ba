// The map sound's calls into the sound layer.
#include "engine/map/sound/mapsound.h"

const IMapSoundOps g_mapSoundLayerOps = {
    SndPlay,
    SndStop,
    SndSetVolume,
    [](HSound sound) { HandleClose(sound); },
};
