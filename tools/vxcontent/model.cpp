// Models of the manifest: boxes over one texture, built with the tests' model
// writer in the expanded form the program's model files take in the archive.
#include "tools/vxcontent/content.h"

#include "base/rtl/file.h"
#include "engine/model/mdlfile.h"
#include "tests/model/mdlwriter.h"

#include <string.h>

#include <algorithm>

uint32_t ContentEntryStream(const ContentEntry& entry) {
    const bool model = entry.kind == CONTENT_MODEL ||
                       (entry.kind == CONTENT_FIGURE && (entry.figure.role == CONTENT_FIGURE_SKELETON ||
                                                         entry.figure.role == CONTENT_FIGURE_PART));
    return model ? (uint32_t)MDL_STREAM_EXPANDED : 0u;
}

std::vector<uint8_t> ContentModelBytes(const ContentModel& model) {
    std::vector<mdlwriter::Box> boxes;
    for (const ContentModelBox& b : model.boxes)
        boxes.push_back({{b.lo[0], b.lo[1], b.lo[2]}, {b.hi[0], b.hi[1], b.hi[2]}});
    static const float s_whole[4] = {0, 0, 1, 1};
    mdlwriter::Model m;
    wchar_t path[3];
    FileIdToPath(model.texture, path);
    m.texturePaths = {std::u16string((const char16_t*)path)};
    m.geometry.geosets[0] = mdlwriter::BoxGeoset(boxes, s_whole);
    mdlwriter::Skeleton& k = m.skeleton;
    k.bones[0].points = (uint32_t)model.points.size();
    for (const ContentModelPoint& point : model.points) {
        mdlwriter::AttachPoint a;
        a.key = point.key;
        memcpy(a.offset, point.at, sizeof(a.offset));
        k.attachPoints.push_back(a);
    }
    // The model layer finds sequences by a search over their ids.
    std::vector<ContentModelSequence> sequences = model.sequences;
    std::sort(sequences.begin(), sequences.end(),
              [](const ContentModelSequence& a, const ContentModelSequence& b) { return a.id < b.id; });
    if (!sequences.empty())
        k.sequences.clear();
    for (const ContentModelSequence& q : sequences) {
        mdlwriter::Sequence sequence;
        sequence.id = q.id;
        sequence.start = 0;
        sequence.end = (int32_t)(q.ms * 100);  // the model counts 10 microsecond steps
        k.sequences.push_back(sequence);
    }
    const mdlwriter::Bytes bytes = mdlwriter::Build(m);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}
