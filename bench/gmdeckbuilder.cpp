// The deck builder's skill list for the controlled character with 1,300
// learned skills: its fill (what the character may use, gathered from the
// character client, each added to the skill list) and the frame that lays
// it out, against the skill list control's own add of the same skills and
// the same frame (goal: ratio <= 1.5).  Beside it, a sealed deck dealt
// and filtered by the character's professions at the sizes a player can
// choose and at 1,300 (goal: under 20 ms).  The device's commands are
// dropped; names are not decoded.
#include "benchframe.h"
#include "benchtime.h"

#include "vx/char/cli/chcliapi.h"
#include "vx/char/cli/chclilinks.h"
#include "vx/char/cli/chclisubs.h"
#include "vx/const/const.h"
#include "vx/pref/pref.h"
#include "vx/ui/game/controls/gmctlsklist.h"
#include "vx/ui/game/controls/gmctlsklistcontext.h"
#include "vx/ui/game/gmdeckbuilder.h"

#include <stdio.h>

#include <vector>

namespace {

constexpr uint32_t PLAYER = 5, CHARACTER = 12, LEARNED = 1300;

void Fill(FrameId list, const std::vector<uint32_t>& skills) {
    FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_CLEAR, nullptr, nullptr);
    for (uint32_t skill : skills) {
        const GmCtlSkillListEntry e = {skill, 0};
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_ADD_ENTRY, &e, nullptr);
    }
}

}  // namespace

int main() {
    BenchFrameSession session;
    if (!session.device)
        return 1;
    PrefInitialize();
    SkillListContextCreate();
    CharCliLinks links = LinksProgram<CharCliLinks>();
    links.missionGetPlayerId = [] { return PLAYER; };
    links.gameSend = [](uint32_t, const void*) {};
    const CharCliLinks* previous = LinksSet<CharCliLinks>(&links);
    const uint32_t block[8] = {};
    CharCliPlayerSetCharacter(PLAYER, CHARACTER, block, L"Bench");
    CharCliProfessionsSet(CHARACTER, 1, 3, 0);
    std::vector<uint32_t> bits(CONST_SKILLS / 32 + 1, 0);
    unsigned learned = 0;
    for (uint32_t skill = 1; skill < CONST_SKILLS && learned < LEARNED; skill += 2, ++learned)
        bits[skill / 32] |= 1u << (skill % 32);
    CharCliSkillSetLearnedBits((unsigned)bits.size(), bits.data());
    if (CharCliAgentGetControlled() != CHARACTER) {
        printf("bench_gmdeckbuilder: the character client has no controlled character\n");
        return 1;
    }

    const FrameId list = FrameCreate(0, 0, 1, GmCtlSkListProc, 0, nullptr);
    FrameSetRect(list, Vec2{0, 0}, Vec2{600, 700});
    std::vector<uint32_t> skills;
    GmDeckBuilderListSkills(CHARACTER, GmDeckSealed{}, &skills);
    if (skills.size() != LEARNED) {
        printf("bench_gmdeckbuilder: %zu skills listed, %u learned\n", skills.size(), LEARNED);
        return 1;
    }
    // Alternated, the smaller of two runs each: the list's frames from
    // the previous fill are freed during the next, whichever runs first.
    double deck = 1e9, plain = 1e9;
    for (int round = 0; round < 2; ++round) {
        const double d = BenchSecondsPerCall([&](unsigned) {
            std::vector<uint32_t> gathered;
            GmDeckBuilderListSkills(CHARACTER, GmDeckSealed{}, &gathered);
            Fill(list, gathered);
            BenchFramePass();
        });
        const double p = BenchSecondsPerCall([&](unsigned) {
            Fill(list, skills);
            BenchFramePass();
        });
        deck = d < deck ? d : deck;
        plain = p < plain ? p : plain;
    }
    printf("Deck builder fill of %u learned skills with its frame: %8.3f ms; the skill list's own add of the same "
           "skills: %8.3f ms; ratio %.2f (goal <= 1.5)\n",
           LEARNED, deck * 1e3, plain * 1e3, deck / plain);

    for (uint32_t size : {20u, 40u, 60u, LEARNED}) {
        const GmDeckSealed sealed = {0x5EED, size, {1, 1, 1, 1, 1}, 0};
        std::vector<uint32_t> dealt;
        const double seconds = BenchSecondsPerCall([&](unsigned) { GmDeckBuilderListSkills(CHARACTER, sealed, &dealt); });
        printf("Sealed deck of %4u dealt and filtered: %zu listed in %8.3f ms (goal < 20 ms)\n", size, dealt.size(),
               seconds * 1e3);
    }
    FrameDestroy(list);
    BenchFramePass();
    SkillListContextDestroy();
    LinksSet<CharCliLinks>(previous);
    return 0;
}
