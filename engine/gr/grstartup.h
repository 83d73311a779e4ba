// What the graphics core sets up before the program's main function runs:
// the registered vertex converters and assemblers, the model functions the
// core's builders use, and the transform stacks at rest.  The program prints
// it at start, so a registration that the link order or the linker lost
// shows there.
#pragma once

#include <stdint.h>

struct GrStartupState {
    uint32_t vertexConverters;
    uint32_t vertexAssemblers;
    bool     modelFunctions;     // installed for the builders
    bool     transformsAtRest;   // every stack at its start, the identity
    uint32_t materials;          // live materials (none before main)
};

void IGrStartupGetState(GrStartupState* state);
// "Graphics: 44 vertex converters, 8 assemblers, model functions installed,
// transforms at rest, 0 materials" into text (at most chars, terminated).
void IGrStartupDescribe(char* text, uint32_t chars);
