// A counting proxy in front of Direct3DCreate9 for benchmarks: every call a
// device makes through its interface table (all 119 methods of
// IDirect3DDevice9) is counted, then passed straight on to Wine's object.
// Calls on textures, surfaces and buffers are not counted.  Counting needs
// the x86-64 build (its thunks are assembler); elsewhere the proxy installs
// nothing and DxCountAvailable says so.  Free of the test framework, so a
// benchmark program can link it.
#pragma once

#include <stdint.h>

bool     DxCountAvailable();
// Installs the proxy in place of Direct3DCreate9 (false: the library's again).
// Devices created while it is installed are counted.
void     DxCountInstall(bool install);
uint64_t DxCountCalls();  // device calls counted since the last reset
void     DxCountReset();
