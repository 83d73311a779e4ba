// Sealed decks: the skill pool dealt from a seed on sealed-deck maps.  The
// client deals exactly what the server deals, down to the order of random
// numbers.
#pragma once

#include "base/rtl/array.h"

#include <stdint.h>

// Appends the pool of n skills (fixed, normal and, unless eliteOff, elite
// skills) of a profession, or of every profession for CHAR_PROFESSION_ALL, to
// out.  A seed of 0 deals nothing.
void ConstSealedDeckDeal(TArray<uint32_t>* out, uint32_t seed, unsigned n, unsigned profession, bool eliteOff);
// Whether the 20-skill pool of the seed holds the skill in the profession's
// normal or elite part, without dealing it.  A seed of 0 holds every skill.
bool ConstSealedDeckHasSkill(uint32_t skill, uint32_t seed, unsigned profession, bool elite);
unsigned ConstSealedDeckGetEliteCount(unsigned n, unsigned profession);
unsigned ConstSealedDeckGetNormalCount(unsigned n, unsigned profession);  // fixed skills included
bool ConstSealedDeckIsMap(unsigned map);
bool ConstSealedDeckIsMapAlt(unsigned map);
