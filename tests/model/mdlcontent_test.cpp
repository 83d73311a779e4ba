// The content tool's models as the program's model loader takes them: a
// manifest's boxes and attach points become a ready instance that draws its
// geometry, not the white body of a file with nothing to draw.
#include "mdlinstfixture.h"

#include "engine/model/mdlinst.h"
#include "tools/vxcontent/content.h"

#include <gtest/gtest.h>

#include <string>

namespace mdlcontent_test {

using MdlContentTest = MdlInstanceFixture;

TEST_F(MdlContentTest, AManifestModelIsAReadyInstanceOfItsBoxesAndPoints) {
    ContentManifest manifest;
    std::string     error;
    ASSERT_TRUE(ContentParse("m",
                             "model 7 texture=9\n"
                             "    box -10 -10 -20 10 10 0\n"
                             "    box 30 30 -5 40 50 0\n"
                             "    point 36543 1 2 -3\n"
                             "end\n",
                             &manifest, &error))
        << error;
    ASSERT_EQ(manifest.entries.size(), 1u);
    EXPECT_EQ(ContentEntryStream(manifest.entries[0]), (uint32_t)MDL_STREAM_EXPANDED);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ContentEntryBytes(manifest.entries[0], nullptr, nullptr, &bytes, &error)) << error;
    const std::wstring path = TestDataDir() + L"content_boxes.mdl";
    ASSERT_TRUE(TestWriteFile(path, bytes.data(), bytes.size()));

    HModel model = Make(path);
    ASSERT_TRUE(model);
    EXPECT_EQ(ModelIsReady(model), 1) << "a ready model, not the white body";
    ASSERT_EQ(Gr(model)->m_submodel.Count(), 1u);
    TArray<uint32_t> keys;
    ModelGetAttachKeys(model, &keys);
    ASSERT_EQ(keys.Count(), 1u);
    EXPECT_EQ(keys[0], 36543u);
    HandleClose(model);
}

// The figures' skeleton and body parts load as the program loads them, a
// part with its boxes to draw (its textures come from the composite's blit).
TEST_F(MdlContentTest, TheFiguresSkeletonAndPartsLoad) {
    ContentManifest manifest;
    std::string     error;
    ASSERT_TRUE(ContentParse("m", "figures 0x30 first=0x100 cube=0x31", &manifest, &error)) << error;
    unsigned parts = 0, skeletons = 0;
    for (const ContentEntry& e : manifest.entries) {
        if (e.figure.role != CONTENT_FIGURE_SKELETON && e.figure.role != CONTENT_FIGURE_PART)
            continue;
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(ContentEntryBytes(e, nullptr, nullptr, &bytes, &error)) << error;
        const std::wstring path = TestDataDir() + L"content_figure.mdl";
        ASSERT_TRUE(TestWriteFile(path, bytes.data(), bytes.size()));
        HModel model = Make(path);
        ASSERT_TRUE(model) << e.fileId;
        if (e.figure.role == CONTENT_FIGURE_PART) {
            ++parts;
            EXPECT_EQ(Gr(model)->m_submodel.Count(), 1u) << e.fileId;
        } else {
            ++skeletons;
        }
        HandleClose(model);
    }
    EXPECT_EQ(skeletons, 1u);
    EXPECT_GT(parts, 8u);
}

}  // namespace mdlcontent_test
