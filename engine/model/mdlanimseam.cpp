// What the animation asks of the impostors that stand in for distant
// models.  Until they are in place every model is drawn in full.
#include "engine/model/mdlanim.h"

void IMdlImpostorTick(int64_t) {}
bool IMdlImpostorDraws(CIModel*, TArray<HGrModel>*) { return false; }
void IMdlImpostorPlace(CIModel*) {}
