// The stand-ins the agent view's tests build on: the UI-message frame and
// the recording sound facade.
#include "agentharness.h"

#include "engine/frame/frameint.h"

using namespace agt;

TEST(AgentHarness, TheCaptureFrameKeepsBroadcastUiMessages) {
    FrameRootCreate();
    {
        // The inner scope ends the capture's life before FrameRootDestroy runs below, so it never
        // outlives the frame root.
        UiCapture capture({ 0x10000007, 0x10000009 }, 8);
        const uint32_t payload[2] = { 41, 42 };
        FrameMsgBroadcast(0x10000007, payload, nullptr);
        FrameMsgBroadcast(0x10000008, payload, nullptr);  // not subscribed
        FrameMsgBroadcast(0x10000009, nullptr, nullptr);
        // Three broadcasts less the unsubscribed one leave two; a fatal check, since the lines
        // below index both entries.
        ASSERT_EQ(capture.messages.size(), 2u);
        EXPECT_EQ(capture.messages[0].msgId, 0x10000007u);
        // The payload is kept as raw bytes, so each 32-bit word shows up little-endian: 41 becomes
        // 41, 0, 0, 0.
        EXPECT_EQ(capture.messages[0].payload, (std::vector<uint8_t>{ 41, 0, 0, 0, 42, 0, 0, 0 }));
        EXPECT_TRUE(capture.messages[1].payload.empty());
    }
    FrameRootDestroy();
    FrameReleaseIds();

    RecordingSound sound;
    // The returned handle ties the volume and stop calls to this sound.
    uint32_t a = sound.Play3d(L"step.wav", 2, Vec3{ 1, 2, 3 });
    sound.SetVolume(a, 0.5f);
    sound.Stop(a, 100);
    ASSERT_EQ(sound.calls.size(), 3u);
    EXPECT_EQ(sound.calls[0].op, "play3d");
    EXPECT_EQ(sound.calls[0].position.z, 3.0f);
    EXPECT_EQ(sound.calls[2].op, "stop");
}
