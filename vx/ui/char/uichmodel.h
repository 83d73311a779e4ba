// The figure of one character in the pre-game scene, character select's
// portraits and creation's previews: a player composite built from an
// appearance word, its model, an optional linked prop, seven lists of idle
// sequences (an empty list plays list 1) and a fade.
//
// Handles (key "uchm") are reference counted: HandleDuplicate adds a
// holder, HandleClose releases one, the last release frees the figure.  The
// current figure (the one whose composite was last made current) clears the
// current composite when it goes.  Runs on the client context only.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "engine/gr/grmodel.h"
#include "engine/model/mdlapi.h"

#include <stdint.h>

HANDLE_DECLARE(HUiChModel);

constexpr unsigned UI_CH_MODEL_SEQUENCE_LISTS = 7;
constexpr unsigned UI_CH_MODEL_SLOTS = 9;
constexpr uint32_t UI_CH_MODEL_IDLE = 0x8985FC38;  // list 1, every empty list's fallback
constexpr float    UI_CH_MODEL_FADE_PER_SECOND = 4;
// The kinds of a chapter's starter outfit a figure wears (the item tables'
// first ones).
constexpr unsigned UI_CH_STARTER_TYPES = 4;
// The dyes a starter outfit and a new character's first colours are chosen from.
constexpr uint32_t UI_CH_STARTER_DYES[8] = {9, 2, 3, 4, 5, 6, 7, 8};

HUiChModel UiChModelCreate();
// A new composite for the word unless the current one takes it in place.
void UiChModelSetAppearance(HUiChModel figure, uint32_t appearance);
uint32_t UiChModelGetAppearance(HUiChModel figure);
void UiChModelMakeCurrent(HUiChModel figure);
void UiChModelSetItem(HUiChModel figure, uint32_t itemId, uint32_t dye, uint32_t flags);
void UiChModelClearItems(HUiChModel figure);
void UiChModelSetSlot(HUiChModel figure, uint32_t itemId, unsigned slot);
// The chapter's starter outfit for the figure's profession; a dye that is
// no starter dye takes a random one.  A chapter outside 1 to 5 or a
// profession of 11 or more has none (logged).
void UiChModelDressStarter(HUiChModel figure, unsigned chapter, uint32_t dye);
void UiChModelSetPosition(HUiChModel figure, const float position[3], const float forward[3]);
void UiChModelSetSequenceList(HUiChModel figure, unsigned list, unsigned count, const uint32_t* ids);
void UiChModelPlaySequence(HUiChModel figure, unsigned list, uint32_t playFlags);
// The next update starts the sequence at a random point of its first half.
void UiChModelRequestRandomRestart(HUiChModel figure);
void UiChModelSetOpacity(HUiChModel figure, float target);
// Fades and animates by elapsed seconds; the models drawn are appended to
// models (may be null; the figure keeps them).
void UiChModelUpdate(HUiChModel figure, float elapsed, TArray<HGrModel>* models);
void UiChModelGetModels(HUiChModel figure, TArray<HGrModel>* models);
void UiChModelGetAttachPoints(HUiChModel figure, uint32_t key, TArray<GrVec3>* positions, TArray<GrVec3>* vectors);
float UiChModelGetScale(HUiChModel figure);
// Links the prop model of the archive file; one prop at a time (a second is
// refused with a log line).  A prop not yet ready is linked once it is.
bool UiChModelLinkModel(HUiChModel figure, uint32_t fileId);
void UiChModelSetHighlight(HUiChModel figure, bool highlight);
void UiChModelUpdateHighlight(HUiChModel figure);
// The heights of the shortest and tallest figure of the word's build at the
// figure's size, and its own height; (0, 0) and 0 before it has a model.
void UiChModelHeightRange(HUiChModel figure, float range[2], float* height);
HModel UiChModelGetModel(HUiChModel figure);  // no new handle

// For the tests: the sequence playing (index, duration) and its time.
void UiChModelGetSequence(HUiChModel figure, uint32_t* index, float* duration, float* time);
float UiChModelGetOpacity(HUiChModel figure);
// The composite ids of the parts the figure wears, into ids (at most max).
unsigned UiChModelGetWorn(HUiChModel figure, uint32_t* ids, unsigned max);
