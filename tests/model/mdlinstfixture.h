// Shared by the tests of model instances: a device on the recording back
// end, the sound stand-in, model files written into the test folder, and a
// check at the end that every instance, sound, graphics model and handle
// is gone.
#pragma once

#include "../grcore/grfixture.h"
#include "mdlwriter.h"
#include "sndrecorder.h"

#include "engine/gr/grmodelint.h"
#include "engine/model/mdlinst.h"
#include "engine/model/mdlload.h"

#include <string>

class MdlInstanceFixture : public GrTest {
protected:
    void SetUp() override {
        GrTest::SetUp();
        ASSERT_TRUE(Create());
        models = IGrModelGetCount();
        handles = HandleGetAllocCount();
    }
    void TearDown() override {
        EXPECT_EQ(ModelGetLiveCount(), 0u);
        ModelDestroy();
        ModelSetKeepCache(0);
        IMdlFileDeleteAll();
        EXPECT_EQ(sound.live, 0) << "every sound closed";
        EXPECT_EQ(IGrModelGetCount(), models) << "every graphics model closed";
        EXPECT_EQ(HandleGetAllocCount(), handles) << "every handle closed";
        GrTest::TearDown();
    }
    std::wstring Write(const std::wstring& name, const mdlwriter::Model& model) {
        std::wstring path = TestDataDir() + name;
        mdlwriter::Bytes bytes = mdlwriter::Build(model);
        EXPECT_TRUE(TestWriteFile(path, bytes.data(), bytes.size()));
        return path;
    }
    static CIModel* Inst(HModel model) { return IModelFromHandle(model); }
    static CIGrModel* Gr(HModel model) { return IGrModelFromHandle(Inst(model)->m_grModel); }
    static HModel Make(const std::wstring& path, uint32_t flags = 0, const float* at = nullptr) {
        static const float s_origin[3] = {0, 0, 0};
        return ModelCreate(path.c_str(), at ? at : s_origin, flags, nullptr);
    }

    SndRecorder sound;
    uint32_t    models = 0;
    unsigned    handles = 0;
};
