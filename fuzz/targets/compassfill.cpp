// The compass minimap's fill over pictures of any sides and bytes: the
// map's own picture, chunk pictures (512 x 512 or any other size the loader
// gives), the fallback, and centres anywhere (negative, huge, not finite).
// Each picture lives in a block of exactly its size and the texels in one
// of exactly COMPASS_TEX_BYTES, so any read or write outside them is caught.
//
// Input: mission width and height (u16 each), origin x and y (i16 each, in
// texels), a flag byte (bit 0: the map names its own picture, bit 1: it has
// one, bit 2: the fallback is there), own width and height (u16 each, at
// most 1024), fallback width and height (u8 each), chunk side choice (u16: 0
// is 512), then centres as two floats each, at most 16; the picture bytes
// are the input repeated.
#include "vx/ui/game/compass/compassfill.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <vector>

namespace {

struct Input {
    const uint8_t* data;
    size_t size, at = 0;
    uint32_t Take(unsigned bytes) {
        uint32_t v = 0;
        for (unsigned i = 0; i < bytes; ++i)
            v |= (uint32_t)(at < size ? data[at++] : 0) << (8 * i);
        return v;
    }
};

struct Picture {
    uint8_t* bytes = nullptr;
    size_t count = 0;
};

Picture MakePicture(const uint8_t* data, size_t size, uint32_t width, uint32_t height) {
    Picture p;
    p.count = (size_t)((width + 3) / 4) * ((height + 3) / 4) * 8;
    p.bytes = (uint8_t*)malloc(p.count ? p.count : 1);
    for (size_t i = 0; i < p.count; ++i)
        p.bytes[i] = size ? data[i % size] : (uint8_t)i;
    return p;
}

struct Loader {
    const uint8_t* data;
    size_t size;
    uint32_t side;
};

void Load(void* context, int32_t cx, int32_t cy, CompassPicture* picture, void** owner) {
    const Loader* l = static_cast<const Loader*>(context);
    if (((cx ^ cy) & 3) == 3)
        return;  // no file for this chunk
    const uint32_t side = (cx + cy) & 1 ? l->side : COMPASS_CHUNK_SIZE;
    Picture* p = new Picture(MakePicture(l->data, l->size, side, side));
    *picture = CompassPicture{p->bytes, side, side};
    *owner = p;
}

void Release(void*, void* owner) {
    Picture* p = static_cast<Picture*>(owner);
    if (!p)
        return;  // a chunk without a picture
    free(p->bytes);
    delete p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in{data, size};
    CompassFill fill;
    CompassFillInit(&fill);
    const int32_t mw = (int32_t)in.Take(2), mh = (int32_t)in.Take(2);
    fill.mission = {0, 0, mw, mh};
    fill.originX = (int16_t)in.Take(2) * 4;
    fill.originY = (int16_t)in.Take(2) * 4;
    const uint32_t flags = in.Take(1);
    const uint32_t ownW = in.Take(2) % 1025, ownH = in.Take(2) % 1025;
    const uint32_t fallW = in.Take(1), fallH = in.Take(1);
    uint32_t side = in.Take(2) % 1025;
    Loader loader{data, size, side ? side : COMPASS_CHUNK_SIZE};
    Picture own = MakePicture(data, size, ownW, ownH), fallback = MakePicture(data, size, fallW, fallH);
    fill.ownNamed = flags & 1;
    if (flags & 2)
        fill.own = CompassPicture{own.bytes, ownW, ownH};
    if (flags & 4)
        fill.fallback = CompassPicture{fallback.bytes, fallW, fallH};
    fill.load = Load;
    fill.release = Release;
    fill.context = &loader;
    uint8_t* texels = (uint8_t*)malloc(COMPASS_TEX_BYTES);
    memset(texels, 0, COMPASS_TEX_BYTES);
    CompassTexRect loaded = {};
    for (unsigned n = 0; n < 16 && in.at + 8 <= size; ++n) {
        float x, y;
        const uint32_t bx = in.Take(4), by = in.Take(4);
        memcpy(&x, &bx, 4);
        memcpy(&y, &by, 4);
        const CompassTexRect needed = CompassFillNeeded(x, y);
        if (needed.x1 - needed.x0 > (int32_t)COMPASS_TEX_SIZE || needed.y1 - needed.y0 > (int32_t)COMPASS_TEX_SIZE)
            abort();  // a rectangle wider than the buffer would overwrite itself
        CompassFillStep(&fill, texels, &loaded, needed);
    }
    CompassFillReset(&fill);
    free(texels);
    free(own.bytes);
    free(fallback.bytes);
    return 0;
}
