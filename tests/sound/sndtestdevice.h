// A sound device for the tests: records the layer's calls by name and
// answers as configured.
#pragma once

#include "engine/sound/snddevice.h"

#include <string>
#include <vector>

// Stands in for a sound device without making sound. The overridden commands append their names to
// one call list in the order they arrive, and some also keep their arguments in public fields. The
// queries answer from fields the test fills in beforehand and leave no entry in the list, so
// polling them does not disturb an expected sequence.
class SndTestDevice final : public SndDeviceBase {
public:
    std::vector<std::string> calls;
    int      initResult = 1;
    int      failed = 0;
    unsigned channels2d = 0;
    unsigned channels3d = 0;
    bool     forceStereo = false;
    float    settings[4] = {};
    Vec3     listenerPos = {};
    Vec3     listenerForward = {};

    void Shutdown() override { calls.push_back("Shutdown"); }
    int HasFailed() override { return failed; }
    const char* GetDeviceName() override { return "Test Device"; }
    unsigned GetHardware2dChannels() override { return channels2d; }
    unsigned GetHardware3dChannels() override { return channels3d; }
    int Init() override {
        calls.push_back("Init");
        return initResult;
    }
    void SetForceStereo(bool on) override {
        calls.push_back(on ? "SetForceStereo(1)" : "SetForceStereo(0)");
        forceStereo = on;
    }
    void Set3dSettings(float rolloff, float minFactor, float maxFactor, float defaultDistance) override {
        calls.push_back("Set3dSettings");
        settings[0] = rolloff;
        settings[1] = minFactor;
        settings[2] = maxFactor;
        settings[3] = defaultDistance;
    }
    void ClearFailure() override {
        calls.push_back("ClearFailure");
        // The configured failure ends here: HasFailed() answers 0 from now on, until a test sets
        // the field again.
        failed = 0;
    }
    void Update() override { calls.push_back("Update"); }
    void SetListener(const Vec3& position, const Vec3& forward) override {
        calls.push_back("SetListener");
        listenerPos = position;
        listenerForward = forward;
    }

    // The calls since the last look, joined by spaces; the list is emptied.
    std::string Take() {
        // The space goes in front of a name when something precedes it, so Init followed by Update
        // reads "Init Update", with nothing trailing to match.
        std::string all;
        for (const std::string& c : calls)
            all += (all.empty() ? "" : " ") + c;
        calls.clear();
        return all;
    }
};
