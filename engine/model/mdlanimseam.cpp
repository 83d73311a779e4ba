// What the animation asks of the model parts that draw surfaces, stand in
// impostors for distant models and preload files.  Until those parts are
// in place the answers are "nothing to do": surfaces keep what the build
// gave them, every model is drawn in full, and nothing waits to be read.
#include "engine/model/mdlanim.h"

void IMdlAnimateSurfaces(CIModel*) {}
void IMdlAnimateTextures(CIModel*) {}
void IMdlImpostorTick(int64_t) {}
bool IMdlImpostorDraws(CIModel*, TArray<HGrModel>*) { return false; }
void IMdlImpostorPlace(CIModel*) {}
void IMdlPreloadUpdate() {}
