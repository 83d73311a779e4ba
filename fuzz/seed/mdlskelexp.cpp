// Stored skeleton chunks and an animation file's expanded skeleton, written
// by the writers of the model tests.
#include "fuzz/seed/seed.h"
#include "tests/model/mdlstored.h"

static void Save(const char* dir, const char* name, const mdlwriter::Bytes& stored, const mdlwriter::Bytes& anim) {
    mdlwriter::Out o;
    o.U32((uint32_t)stored.size());
    o.Put(stored);
    o.Put(anim);
    SeedWrite(dir, name, o.b.data(), o.b.size());
}

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    mdlstored::Skeleton plain;
    Save(dir, "plain", mdlstored::EncodeSkeleton(plain), {});
    // Every section, sound effects on sequences and none, and an animation
    // file with sequences of its own to merge.
    mdlstored::Skeleton rich;
    rich.base = mdlwriter::RichModel().skeleton;
    rich.base.sequences[0].endMarker = 2;
    mdlstored::SoundEffect bound, unbound;
    bound.sequenceId = 5;
    unbound.sequenceId = 0xD3BDF2C9;
    rich.effects = {bound, unbound};
    mdlwriter::Skeleton anim = rich.base;
    anim.sequences = {mdlwriter::Sequence(), mdlwriter::Sequence()};
    anim.sequences[1].id = 9;
    anim.sequences[1].endMarker = 1;
    Save(dir, "rich", mdlstored::EncodeSkeleton(rich), mdlwriter::EncodeSkeleton(anim));
    return 0;
}
