// Seeds of the cinescript target: scripts from the tests' writer with the
// target's commands before them (the input format is in
// fuzz/targets/cinescript.cpp).
#include "fuzz/seed/seed.h"
#include "tests/game/harness/cinescriptwriter.h"

#include <initializer_list>
#include <vector>

namespace {

// Pairs hand-written command lists with scripts built by CineScriptWriter and writes each pair as
// one seed. In main a writer collects the script through chained calls, and Save then puts the
// camera byte, the command count and the three-byte commands in front of the writer's bytes. Save
// copies those bytes as they stand, so a change to the script has to come before it.
struct Cmd {
    uint8_t op, b, c;
};

void Save(const char* dir, const char* name, uint8_t camera, std::initializer_list<Cmd> commands,
          const CineScriptWriter& script) {
    // The count is a single byte, so a list can have at most 255 commands. The script has no
    // length of its own and starts at 2 + 3 * count: the 11 commands of "camera" put it at byte
    // 35.
    std::vector<uint8_t> bytes = { camera, (uint8_t)commands.size() };
    for (const Cmd& c : commands)
        bytes.insert(bytes.end(), { c.op, c.b, c.c });
    bytes.insert(bytes.end(), script.bytes.begin(), script.bytes.end());
    SeedWrite(dir, name, bytes.data(), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    {   // A scene with every camera keyframe kind, characters bound and followed.
        CineScriptWriter w;
        w.Position(3, 1000, 2000, 100).PositionOnGround(4, 300, 200);
        w.Angle(1, 0, 400, 90, -20, 0).Angle(1, 2000, 400, -170, 10, 9).AngleStart(1, 3000, 0x13);
        w.Fov(1, 0, 60, 0).Fov(1, 1000, 90, 8).FovStart(1, 2500, 0x18);
        w.LookPosition(1, 0, 3, 0).LookChar(1, 1000, 1, 1).LookPositionRaised(1, 1500, 4, 8, 3);
        w.Follow(1, 2000, 3).LookStart(1, 3000, 0x10).HeightFrom(1, 0, 1).HeightReset(1, 2000);
        w.Wait(2, 500).Angle(2, 0, 200, 0, 0, 1);
        Save(dir, "camera", 1,
             { { 1, 1, 1 }, { 1, 3, 3 }, { 5, 0, 0 }, { 0, 1, 0 }, { 2, 100, 0 }, { 8, 1, 9 }, { 2, 100, 0 },
               { 13, 2, 0 }, { 0, 2, 0 }, { 4, 0, 0 }, { 13, 3, 0 } },
             w);
    }
    {   // Every action kind, grouped, with repeats.
        CineScriptWriter w(true);
        w.Position(6, 7, 8, 9).Group(2);
        w.FadeIn(1, 0, 100).FadeOut(1, 0, 100).FadeOutPreset(1, 0, 100, 4).SoundScale(1, 0, 1, 50, 200);
        // The leading number differs in each call to Sound, SoundAt, CharWord and AnimOffset, so
        // one writer method stands for several action kinds. Dropping a call that looks like a
        // repeat takes its kind out of this seed.
        w.Sound(14, 1, 0, 501, 100).Sound(16, 1, 0, 502, 50).Sound(18, 1, 0, 503, 20);
        w.SoundAt(15, 1, 0, 1, 504, 100).SoundAt(17, 1, 0, 6, 505, 100).SoundAt(19, 1, 0, 1, 506, 80);
        w.EnvFade(1, 0, 1, 2, 500).EffectSet(1, 0, 3, 100).EffectStart(1, 0, 1, 2, 300);
        w.Subtitle(1, 0, L"Hold the line", 2).CharFade(1, 0, 1, 30, 200).Speak(1, 0, 1, L"Now");
        w.SpeakThen(1, 0, 1, L"Ready", L"Go").HeldItems(1, 0, 1, 1);
        w.CharWord(50, 1, 0, 1, 10).CharWord(51, 1, 0, 1, 11).AnimOffset(52, 1, 0, 1, 12, 0);
        w.AnimOffset(53, 1, 0, 1, 13, 2).CharWord(54, 1, 0, 1, 0).CharWord(55, 1, 0, 1, 14);
        w.CharWord(56, 1, 0, 1, 14).SequenceValue(1, 0, 1, 14, 40).CharWord(58, 1, 0, 1, 15);
        w.Title(1, 0, L"Dawn", L"The Tollbridge", 3000).PostRamp(1, 0, 200).PostTransition(1, 0, 10);
        w.PostRange(1, 0, 5, 95).PostStrength(1, 0, 600).PostTint(1, 0, 30, 40, 7).TerrainUpdates(1, 0, 0);
        w.Group(3).Wait(1, 100).FadeIn(1, 150, 10).Repeat(1, 200, 3);
        Save(dir, "actions", 3, { { 1, 1, 1 }, { 5, 0, 0 }, { 0, 1, 0 }, { 2, 50, 0 }, { 9, 0, 0 }, { 13, 1, 0 },
                                  { 7, 2, 5 }, { 12, 0, 0 }, { 4, 0, 0 }, { 13, 5, 0 } }, w);
    }
    {   // Repeats within repeats, a skip, a new transfer and a reset mid-scene.
        CineScriptWriter w(true);
        w.Group(9).Wait(1, 0).Repeat(1, 10, 40).Repeat(1, 20, 40);
        Save(dir, "repeats", 1, { { 6, 1, 0 }, { 11, 0, 0 }, { 5, 0, 0 }, { 0, 1, 0 }, { 2, 10, 0 }, { 3, 0, 0 },
                                  { 2, 1, 0 }, { 0, 1, 0 }, { 10, 0, 0 }, { 11, 0, 0 }, { 0, 1, 0 }, { 13, 1, 0 } }, w);
    }
    {   // A camera straight above its target, and a script cut inside a string.
        CineScriptWriter w;
        // Subtitle has to stay the last call: the cut below takes bytes off the end, so a call
        // added after it would move the cut out of the string.
        w.Angle(1, 0, 0, 0, 0, 0).Subtitle(1, 0, L"cut", 1);
        // Takes three bytes off the end while the rest of the script stays as written. The
        // subtraction is unsigned, so the script must have at least three bytes, which the two
        // calls above ensure.
        w.bytes.resize(w.bytes.size() - 3);
        Save(dir, "cut", 2, { { 5, 0, 0 }, { 0, 1, 0 }, { 2, 20, 0 } }, w);
    }
    return 0;
}
