// Process-wide identity of the running application: its name and flags as the
// user interface sets them, and the data folder where crash reports go.
#pragma once

#include <stdint.h>

void        ExeSetAppName(const char* name, uint32_t flags);
const char* ExeGetAppName();
uint32_t    ExeGetAppFlags();

// The data folder is set once; until then it defaults to the program's folder.
void ExeSetDataDir(const wchar_t* path);
void ExeGetDataDir(unsigned chars, wchar_t* dst);
