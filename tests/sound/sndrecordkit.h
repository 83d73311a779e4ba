// A mixer kit that records every call as a line of text and answers from a
// script: its drivers, the calls that fail.  Sounds and channels are plain
// records, so tests can see the values the device handed over.
#pragma once

#include "engine/sound/mix/mixkit.h"

#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>

// Stands in for the mixer library behind SndKit: the handles it gives out are casts of the kit
// itself and of heap records, so a setter called on a handle lands in fields a test can read. The
// overrides end in Call, directly or through CallN, which appends one line and then decides the
// result. A test fills the drivers and names a failing call first, drives the device, then
// compares Take with the lines it expects. Records live until the kit is destroyed, so the kit
// must outlive whatever still holds its handles.
struct RecordDriver {
    std::string name;
    uint32_t    caps;
    int         minFrequency;
    int         maxFrequency;
    int         speakerMode;
};

// Each successful SystemPlaySound makes a fresh one, so a field still at its default here means
// the device never set it on that play.
struct RecordChannel {
    float    volume = 1.0f;
    float    pan = 0.0f;
    float    frequency = 0.0f;
    float    minDistance = 0.0f;
    float    maxDistance = 0.0f;
    int      loopCount = 0;
    bool     paused = false;
    bool     stopped = false;
    Vec3     position = {0, 0, 0};
    MixChannelReverb paths = {0, 0};
};

struct RecordSound {
    uint32_t mode = 0;
    MixSoundInfo info = {};
    // Sized once at creation and not resized by the kit, so pointers from SoundLock stay good
    // until the kit is destroyed.
    std::vector<uint8_t> data;
    // Release only sets this flag; the record stays readable, and a test can check what was
    // released.
    bool released = false;
};

class SndRecordKit final : public SndKit {
public:
    std::vector<std::string>  calls;
    std::vector<RecordDriver> drivers;
    std::vector<RecordSound*> sounds;
    std::vector<RecordChannel*> channels;
    // The bare name without arguments: "SystemInit" fails the call recorded as "SystemInit 64 0".
    std::string failCall;  // the call (by name) that fails
    MixReverb   reverb = {};   // the last room set

    ~SndRecordKit() {
        for (RecordSound* s : sounds)
            delete s;
        for (RecordChannel* c : channels)
            delete c;
    }
    // The calls recorded since the last Take.
    std::vector<std::string> Take() {
        std::vector<std::string> out;
        // The swap leaves the list empty, so the next Take starts from here.
        out.swap(calls);
        return out;
    }
    // Only for handles this kit gave out; the cast undoes the one in SystemPlaySound.
    RecordChannel* Channel(MixChannel* c) { return reinterpret_cast<RecordChannel*>(c); }
    RecordSound*   Sound(MixSound* s) { return reinterpret_cast<RecordSound*>(s); }

    MixResult SystemCreate(MixSystem** system) override {
        *system = reinterpret_cast<MixSystem*>(this);
        // The handle is already stored when this call is made to fail; the result alone tells the
        // caller.
        return Call("SystemCreate");
    }
    MixResult SystemRelease(MixSystem*) override { return Call("SystemRelease"); }
    MixResult SystemGetNumDrivers(MixSystem*, int* count) override {
        *count = (int)drivers.size();
        return Call("SystemGetNumDrivers");
    }
    MixResult SystemGetDriverInfo(MixSystem*, int driver, char* name, int nameChars) override {
        // A bad index is still recorded, then refused: with two drivers, -1 and 2 both give
        // MIX_ERR_INVALID_PARAM.
        if (driver < 0 || driver >= (int)drivers.size())
            return CallN("SystemGetDriverInfo", driver, MIX_ERR_INVALID_PARAM);
        // A name too long for the buffer is cut to nameChars - 1 characters and still terminated.
        snprintf(name, (size_t)nameChars, "%s", drivers[(size_t)driver].name.c_str());
        return CallN("SystemGetDriverInfo", driver);
    }
    MixResult SystemGetDriverCaps(MixSystem*, int driver, uint32_t* caps, int* minFrequency, int* maxFrequency,
                                  int* speakerMode) override {
        if (driver < 0 || driver >= (int)drivers.size())
            return CallN("SystemGetDriverCaps", driver, MIX_ERR_INVALID_PARAM);
        const RecordDriver& d = drivers[(size_t)driver];
        // The caller may pass null for any value it does not want.
        if (caps)
            *caps = d.caps;
        if (minFrequency)
            *minFrequency = d.minFrequency;
        if (maxFrequency)
            *maxFrequency = d.maxFrequency;
        if (speakerMode)
            *speakerMode = d.speakerMode;
        return CallN("SystemGetDriverCaps", driver);
    }
    MixResult SystemSetSoftwareChannels(MixSystem*, int count) override {
        return CallN("SystemSetSoftwareChannels", count);
    }
    MixResult SystemSetSpeakerMode(MixSystem*, int mode) override { return CallN("SystemSetSpeakerMode", mode); }
    MixResult SystemSetDspBufferSize(MixSystem*, unsigned blockFrames, int blocks) override {
        return Call("SystemSetDspBufferSize " + std::to_string(blockFrames) + " " + std::to_string(blocks));
    }
    MixResult SystemSetOutput(MixSystem*, int output) override { return CallN("SystemSetOutput", output); }
    MixResult SystemInit(MixSystem*, int maxChannels, uint32_t flags, void* extra) override {
        // Only the presence of the extra pointer is recorded, not its value, which would differ
        // from run to run.
        return Call("SystemInit " + std::to_string(maxChannels) + " " + std::to_string(flags) +
                    (extra ? " extra" : ""));
    }
    MixResult SystemGetHardwareChannels(MixSystem*, int* channels2d, int* channels3d, int* total) override {
        // Three different answers, so a caller that mixes them up shows; the total is 12 + 34.
        if (channels2d)
            *channels2d = 12;
        if (channels3d)
            *channels3d = 34;
        if (total)
            *total = 46;
        return Call("SystemGetHardwareChannels");
    }
    MixResult SystemUpdate(MixSystem*) override { return Call("SystemUpdate"); }
    MixResult SystemSet3dSettings(MixSystem*, float doppler, float distanceFactor, float rolloff) override {
        char text[128];
        // The distance factor gets eight fixed decimals, so 0.3048 reads 0.30480000; %g would keep
        // only six significant digits.
        snprintf(text, sizeof(text), "SystemSet3dSettings %g %.8f %g", doppler, distanceFactor, rolloff);
        return Call(text);
    }
    MixResult SystemSet3dListener(MixSystem*, int listener, const Vec3* p, const Vec3* v, const Vec3* f,
                                  const Vec3* u) override {
        char text[160];
        snprintf(text, sizeof(text), "SystemSet3dListener %d (%g %g %g) (%g %g %g) (%g %g %g) (%g %g %g)", listener,
                 p->x, p->y, p->z, v->x, v->y, v->z, f->x, f->y, f->z, u->x, u->y, u->z);
        return Call(text);
    }
    MixResult SystemCreateSound(MixSystem*, const void* data, uint32_t mode, const MixSoundInfo* info,
                                MixSound** sound) override {
        char text[96];
        snprintf(text, sizeof(text), "SystemCreateSound 0x%x", mode);
        const MixResult r = Call(text);
        *sound = nullptr;
        // A failed creation leaves its line in the list but no record, and the caller gets null.
        if (r != MIX_OK)
            return r;
        RecordSound* s = new RecordSound;
        s->mode = mode;
        s->info = *info;
        // A copy, so the caller may free its buffer afterwards; data must hold info->length
        // readable bytes.
        s->data.assign((const uint8_t*)data, (const uint8_t*)data + info->length);
        sounds.push_back(s);
        *sound = reinterpret_cast<MixSound*>(s);
        return r;
    }
    MixResult SystemPlaySound(MixSystem*, int channelId, MixSound*, bool paused, MixChannel** channel) override {
        // The line leaves out which sound is played; a free choice of channel, passed as -1, reads
        // "SystemPlaySound -1 paused".
        const MixResult r = Call(std::string("SystemPlaySound ") + std::to_string(channelId) + (paused ? " paused" : ""));
        *channel = nullptr;
        if (r != MIX_OK)
            return r;
        RecordChannel* c = new RecordChannel;
        c->paused = paused;
        channels.push_back(c);
        *channel = reinterpret_cast<MixChannel*>(c);
        return r;
    }
    MixResult SoundLock(MixSound* sound, uint32_t offset, uint32_t length, void** first, void** second,
                        uint32_t* firstLength, uint32_t* secondLength) override {
        // The range always comes back as one piece, with no wrapped second part, so offset +
        // length must not pass the end of the data.
        RecordSound* s = Sound(sound);
        *first = s->data.data() + offset;
        *firstLength = length;
        if (second)
            *second = nullptr;
        if (secondLength)
            *secondLength = 0;
        return Call("SoundLock " + std::to_string(offset) + " " + std::to_string(length));
    }
    MixResult SoundUnlock(MixSound*, void*, void*, uint32_t firstLength, uint32_t) override {
        // Nothing to copy back: the caller wrote straight into the record's data.
        return Call("SoundUnlock " + std::to_string(firstLength));
    }
    MixResult SoundRelease(MixSound* sound) override {
        Sound(sound)->released = true;
        return Call("SoundRelease");
    }
    MixResult ChannelStop(MixChannel* c) override {
        // Set even when the call is made to fail, and it is what ChannelIsPlaying answers from.
        Channel(c)->stopped = true;
        return Call("ChannelStop");
    }
    // The position never moves, so code that waits for playback to advance gets no progress here.
    MixResult ChannelGetPosition(MixChannel*, uint32_t* pcmBytes) override {
        *pcmBytes = 4096;
        return Call("ChannelGetPosition");
    }
    // A channel plays until it is stopped; a paused one still counts as playing, and none ends by
    // itself.
    MixResult ChannelIsPlaying(MixChannel* c, bool* playing) override {
        *playing = !Channel(c)->stopped;
        return Call("ChannelIsPlaying");
    }
    MixResult ChannelSetLoopCount(MixChannel* c, int count) override {
        Channel(c)->loopCount = count;
        return CallN("ChannelSetLoopCount", count);
    }
    MixResult ChannelSetFrequency(MixChannel* c, float hertz) override {
        // The value goes into the record and not into the line, so tests of the call order need
        // not spell out floats.
        Channel(c)->frequency = hertz;
        return Call("ChannelSetFrequency");
    }
    MixResult ChannelSetPan(MixChannel* c, float pan) override {
        Channel(c)->pan = pan;
        return Call("ChannelSetPan");
    }
    // Only the position is kept; the second vector is dropped.
    MixResult ChannelSet3dAttributes(MixChannel* c, const Vec3* position, const Vec3*) override {
        Channel(c)->position = *position;
        return Call("ChannelSet3dAttributes");
    }
    MixResult ChannelSet3dMinMaxDistance(MixChannel* c, float minDistance, float maxDistance) override {
        Channel(c)->minDistance = minDistance;
        Channel(c)->maxDistance = maxDistance;
        return Call("ChannelSet3dMinMaxDistance");
    }
    MixResult ChannelSetVolume(MixChannel* c, float volume) override {
        Channel(c)->volume = volume;
        return Call("ChannelSetVolume");
    }
    MixResult SystemSetReverbProperties(MixSystem*, const MixReverb* r) override {
        reverb = *r;
        // The line shows the room value alone; the whole set is in reverb.
        return CallN("SystemSetReverbProperties", r->room);
    }
    MixResult ChannelSetReverbProperties(MixChannel* c, const MixChannelReverb* paths) override {
        Channel(c)->paths = *paths;
        return Call("ChannelSetReverbProperties " + std::to_string(paths->direct) + " " + std::to_string(paths->room));
    }
    MixResult ChannelSetPaused(MixChannel* c, bool paused) override {
        Channel(c)->paused = paused;
        return Call(std::string("ChannelSetPaused ") + (paused ? "1" : "0"));
    }

private:
    // Records first, then decides, so failed calls appear in the list too.
    MixResult Call(const std::string& text, MixResult r = MIX_OK) {
        calls.push_back(text);
        // Without a space, find gives npos and substr takes the whole text.
        const std::string name = text.substr(0, text.find(' '));
        // The scripted failure wins over r, even over an invalid parameter.
        return name == failCall ? MIX_ERR_OUTPUT_INIT : r;
    }
    MixResult CallN(const char* name, int value, MixResult r = MIX_OK) {
        return Call(std::string(name) + " " + std::to_string(value), r);
    }
};
