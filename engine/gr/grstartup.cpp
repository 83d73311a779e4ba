/*
 * Takes a snapshot of what graphics start-up has set up and formats it as one line of text.
 * IGrStartupGetState fills the caller's struct from the converters, assemblers, model functions,
 * transforms and materials, and IGrStartupDescribe prints that struct into the caller's buffer.
 */
#include "engine/gr/grstartup.h"

#include "base/rtl/str.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodelops.h"
#include "engine/gr/grtrans.h"

#include <string.h>

void IGrStartupGetState(GrStartupState* state) {
    state->vertexConverters = 0;
    for (const GrFvfConverter* c = GrFvfConverterNext(nullptr); c; c = GrFvfConverterNext(c))
        ++state->vertexConverters;
    state->vertexAssemblers = 0;
    // Set counts 1 to 4, each with and without flip, make at most 8 assemblers.
    for (uint32_t sets = 1; sets <= 4; ++sets)
        for (bool flip : {false, true})
            state->vertexAssemblers += GrVertexAssemblerFind(sets, flip) != nullptr;
    state->modelFunctions = IGrModelOpsInstalled();
    GrMatrix identity;
    GrMatrixIdentity(&identity);
    state->transformsAtRest = true;
    // Compared byte for byte; one transform that differs turns the whole answer false.
    for (uint32_t t = 0; t < GR_TRANSFORMS; ++t)
        state->transformsAtRest &= memcmp(GrTransformGetMatrix(t), &identity, sizeof(identity)) == 0;
    state->materials = IGrMaterialGetCount();
}

void IGrStartupDescribe(char* text, uint32_t chars) {
    GrStartupState s;
    IGrStartupGetState(&s);
    StrPrintf(text, chars, "Graphics: %u vertex converters, %u assemblers, model functions %s, transforms %s, %u materials",
              s.vertexConverters, s.vertexAssemblers, s.modelFunctions ? "installed" : "missing",
              s.transformsAtRest ? "at rest" : "moved", s.materials);
}
