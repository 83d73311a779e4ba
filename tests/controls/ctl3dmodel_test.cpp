// The 3D model control: a model file written by the model tests' writer,
// drawn during the render cache's replay on the recording back end.
#include "ctlfixture.h"

#include "../model/mdlwriter.h"
#include "engine/controls/ctl3dmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/model/mdlapi.h"

#include <sstream>

namespace ctl3dmodel_test {

class Ctl3dModelTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        path = TestDataDir() + L"ctl3d_model.mdl";
        // Without sequences the model is the plain white body, which needs
        // no texture file to be drawn.
        mdlwriter::Model m;
        m.skeleton.sequences.clear();
        mdlwriter::Bytes bytes = mdlwriter::Build(m);
        ASSERT_TRUE(TestWriteFile(path, bytes.data(), bytes.size()));
    }
    void TearDown() override {
        CtlTest::TearDown();
        EXPECT_EQ(ModelGetLiveCount(), 0u);
        ModelDestroy();
    }
    // A lit control showing the model, drawn once before the records start.
    FrameId Shown(float intensity1 = 1, float intensity2 = 0.5f) {
        FrameId parent = Parent();
        FrameId view = Ctl3dModelCreate(parent, 0, 1);
        FrameSetRect(view, {100, 100}, {320, 240});
        Ctl3dModelSetCamera(view, 0, -200, -36);
        Ctl3dModelSetTarget(view, 0, 0, -36);
        const float direction[3] = {0, 1, 0};
        const uint8_t white[3] = {255, 255, 255}, grey[3] = {64, 64, 64};
        Ctl3dModelSetLight(view, direction, white, intensity1, grey, intensity2);
        Ctl3dModelSetModel(view, path.c_str());
        Pass();
        Records();
        return view;
    }
    // The records of one pass: clears, haze and draws.
    std::string Drawn() {
        Pass();
        std::istringstream in(Records());
        std::string line, out;
        while (std::getline(in, line)) {
            for (const char* kind : {"CLEAR", "SET_HAZE ", "SET_HAZE_HEIGHT", "SET_VIEWPORT"})
                if (line.find(kind) != std::string::npos)
                    out += line.substr(line.find(kind), line.find(" now=") - line.find(kind)) + "\n";
            if (line.find("  draw ") == 0)
                out += "draw\n";
        }
        return out;
    }

    std::wstring path;
};

TEST_F(Ctl3dModelTest, APassDrawsTheModelInItsOwnLightAndRestoresEverything) {
    FrameId view = Shown();
    const uint32_t fog = 0xFF203040;
    GrDeviceSetHaze(device, &fog, 10, 500);
    GrDeviceSetHazeHeight(device, -5, 5);
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    const GrMatrix projection = *GrTransformGetMatrix(GR_TRANSFORM_PROJECTION);
    const GrMatrix viewMatrix = *GrTransformGetMatrix(GR_TRANSFORM_VIEW);
    // In the control's client viewport: a depth clear, no haze, the model,
    // the haze as it was.
    EXPECT_EQ(Drawn(), "SET_HAZE color=0xFF203040 near=10 far=500\n"
                       "SET_HAZE_HEIGHT a=-5 b=5\n"
                       "SET_VIEWPORT 0 0 1 1\n"
                       "SET_VIEWPORT 0.0976562 0.130208 0.410156 0.442708\n"
                       "CLEAR flags=2 color=0x00000000\n"
                       "SET_HAZE color=0x00000000 near=0 far=0\n"
                       "SET_HAZE_HEIGHT a=0 b=0\n"
                       "draw\n"
                       "SET_HAZE color=0xFF203040 near=10 far=500\n"
                       "SET_HAZE_HEIGHT a=-5 b=5\n"
                       "SET_VIEWPORT 0 0 1 1\n");
    EXPECT_EQ(memcmp(&projection, GrTransformGetMatrix(GR_TRANSFORM_PROJECTION), sizeof projection), 0);
    EXPECT_EQ(memcmp(&viewMatrix, GrTransformGetMatrix(GR_TRANSFORM_VIEW), sizeof viewMatrix), 0);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    FrameDestroy(view);
}

TEST_F(Ctl3dModelTest, WithoutBothLightAndModelNothingIsDrawn) {
    // Both intensities 0 leave no light: the control stops drawing.
    FrameId view = Shown(0, 0);
    EXPECT_EQ(Drawn(), "SET_VIEWPORT 0 0 1 1\nSET_VIEWPORT 0.0976562 0.130208 0.410156 0.442708\n"
                       "SET_VIEWPORT 0 0 1 1\n");
    // A light without a model shows nothing either.
    const float direction[3] = {0, 1, 0};
    const uint8_t white[3] = {255, 255, 255};
    Ctl3dModelSetLight(view, direction, white, 1, white, 0);
    Ctl3dModelSetModel(view, nullptr);
    EXPECT_EQ(Drawn().find("draw"), std::string::npos);
    FrameDestroy(view);

    // A frame of the procedure made without the view style is never asked to draw.
    GrLogLines log;
    FrameId plain = FrameCreate(0, 0, 0, Ctl3dModelProc, 0, nullptr);
    EXPECT_EQ(log.Take(L"Ctl3dModel"),
              std::vector<std::string>{"Ctl3dModel: frame " + std::to_string(plain) + " is not a view frame and shows nothing"});
    FrameDestroy(plain);
}

}  // namespace ctl3dmodel_test
