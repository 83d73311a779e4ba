// The agent view tests' common fixture: the agent harness, a graphics device
// on the recording back end, the frame root the broadcasts need, and models
// written by the tests' model writer.  Derived fixtures set up the view
// modules after SetUp and take them down before TearDown.
#pragma once

#include "agentharness.h"

#include "../grcore/ddirecorder.h"
#include "../model/mdlwriter.h"

#include "base/rtl/handle.h"
#include "engine/frame/frameint.h"
#include "engine/gr/grdevice.h"
#include "engine/model/mdlfile.h"

#include <string>

namespace agt {

class AgentViewFixture : public AgentTest {
protected:
    void SetUp() override {
        AgentTest::SetUp();
        recorder = new DdiRecorder;
        device = GrDeviceCreate(0, 0, nullptr);
        ASSERT_TRUE(device);
        FrameRootCreate();  // for the broadcasts' subscribers
    }
    void TearDown() override {
        FrameRootDestroy();
        FrameReleaseIds();
        EXPECT_EQ(ModelGetLiveCount(), 0u);
        ModelDestroy();
        IMdlFileDeleteAll();
        HandleClose(device);
        delete recorder;
        AgentTest::TearDown();
    }
    std::wstring Write(const std::wstring& name, const mdlwriter::Model& model) {
        std::wstring path = TestDataDir() + name;
        mdlwriter::Bytes bytes = mdlwriter::Build(model);
        EXPECT_TRUE(TestWriteFile(path, bytes.data(), bytes.size()));
        return path;
    }
    HModel Load(const std::wstring& name, const mdlwriter::Model& model) {
        static const float s_origin[3] = {0, 0, 0};
        return ModelCreate(Write(name, model).c_str(), s_origin, 0, nullptr);
    }

    DdiRecorder* recorder = nullptr;
    HGrDevice    device = nullptr;
};

}  // namespace agt
