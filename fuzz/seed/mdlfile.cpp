// Model files written by the test writer of the model tests.
#include "fuzz/seed/seed.h"
#include "tests/model/mdlwriter.h"

using namespace mdlwriter;

static void Save(const char* dir, const char* name, const Bytes& file) { SeedWrite(dir, name, file.data(), file.size()); }

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    Save(dir, "smallest", Build(Model()));
    Model rich = RichModel();
    Save(dir, "rich", Build(rich));
    // Single chunks: an even first byte for the geometry, an odd one for the skeleton.
    Bytes geometry{0};
    Bytes encoded = EncodeGeometry(rich.geometry);
    geometry.insert(geometry.end(), encoded.begin(), encoded.end());
    Save(dir, "geometry", geometry);
    Bytes skeleton{1};
    encoded = EncodeSkeleton(rich.skeleton);
    skeleton.insert(skeleton.end(), encoded.begin(), encoded.end());
    Save(dir, "skeleton", skeleton);
    return 0;
}
