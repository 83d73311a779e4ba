// The buff, hero, morale, pet and observer records' life with the context
// (their server messages are in charmsg.cpp's table).
#include "vx/char/cli/chclictx.h"

#include <math.h>
#include <string.h>

using namespace ICharCli;

CharCliSubs::CharCliSubs() { morale.Init(offsetof(CharMoraleNode, link)); }

CharCliSubs::~CharCliSubs() {
    while (CharMoraleNode* node = morale.Head())
        delete node;
}

void ICharCli::SubsReset(CharCliSubs* subs) {
    subs->buffs.Free();
    subs->heroPool.Free();
    subs->heroes.Free();
    CharCliMoraleClear();
    subs->pets.Free();
    subs->teams.Free();
    subs->focusAgent = 0;
    subs->focusMarker = 0;
    subs->observerTimer.Unlink();
    subs->observerTimer.timerFlags = 0;
    subs->observerTimer.due = 0;
    // The score history stays: the next full history replaces it.
}

void ICharCli::SubsRemoveAgent(AgentId agent) {
    CharCliBuffRemoveAgent(agent);
    CharCliHeroRemoveAgent(agent);
    CharCliPetRemoveAgent(agent);
}
