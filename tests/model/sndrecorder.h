// A recording stand-in for the sound calls the models make: every call is
// kept as a line of text, and every sound it hands out is a live handle
// until closed, so a test can see that nothing is left playing.
#pragma once

#include "base/rtl/handle.h"
#include "engine/model/mdlsound.h"

#include <stdio.h>

#include <string>
#include <vector>

class SndRecorder {
public:
    SndRecorder() {
        s_self = this;
        static const MdlSoundCalls s_calls = {Play3d, SetPosition, SetScriptVar};
        ModelSetSoundCalls(&s_calls);
    }
    ~SndRecorder() {
        ModelSetSoundCalls(nullptr);
        s_self = nullptr;
    }
    SndRecorder(const SndRecorder&) = delete;
    SndRecorder& operator=(const SndRecorder&) = delete;

    std::vector<std::string> calls;
    int live = 0;        // sounds handed out and not yet closed
    bool playing = true; // what SndSetPosition answers

private:
    struct Sound : CHandleObject {
        explicit Sound(SndRecorder* r) : recorder(r) { ++recorder->live; }
        ~Sound() override { --recorder->live; }
        SndRecorder* recorder;
        unsigned     number = 0;
    };
    static constexpr uint32_t KEY = 0x736E6420;  // 'snd '

    static std::string Narrow(const wchar_t* s) {
        std::string out;
        for (; *s; ++s)
            out += *s < 128 ? (char)*s : '?';
        return out;
    }
    static unsigned Number(HandleRecord* h) { return static_cast<Sound*>(HandleGetObject(h, KEY))->number; }

    static HandleRecord* Play3d(const wchar_t* path, uint32_t flags, const float p[3], float volume) {
        auto* sound = new Sound(s_self);
        sound->number = (unsigned)s_self->calls.size();
        char line[256];
        snprintf(line, sizeof line, "play %s flags %#x at (%g, %g, %g) volume %g -> #%u", Narrow(path).c_str(),
                 flags, p[0], p[1], p[2], volume, sound->number);
        s_self->calls.push_back(line);
        return HandleCreate(sound, "HSound", KEY);
    }
    static int SetPosition(HandleRecord* h, const float p[3]) {
        char line[128];
        snprintf(line, sizeof line, "position #%u (%g, %g, %g)", Number(h), p[0], p[1], p[2]);
        s_self->calls.push_back(line);
        return s_self->playing;
    }
    static void SetScriptVar(HandleRecord* h, uint32_t key, uint32_t value) {
        char line[96];
        snprintf(line, sizeof line, "var #%u %#x = %u", Number(h), key, value);
        s_self->calls.push_back(line);
    }

    static inline SndRecorder* s_self = nullptr;
};
