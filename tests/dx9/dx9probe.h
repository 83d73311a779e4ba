// A probe in front of a live device's interface table: logs the state writes
// and shader creations the back end makes and fails chosen creations.
#pragma once

#include "dx9harness.h"

#include <map>
#include <string>
#include <vector>

// A windowed 640 x 480 device with its Direct3D device made, answering the
// upcalls of `upcalls` (null: the fixture core's).
uint32_t DxProbeMakeDevice(DxFixtureCore* core, DdiId id, const DdiUpcallTable* upcalls = nullptr);

struct DxStateProbe {
    std::vector<std::string> writes;       // "rs 27=1", "tss 0 1=4", "samp 0 5=2"
    std::vector<std::vector<uint32_t>> vertexShaders;   // every creation's tokens
    bool failVertexShaders = false;
    bool logStates = true;
    // Calls counted by name: "CreateVertexBuffer", "CreateIndexBuffer",
    // "SetTexture", "SetVertexShader", "SetPixelShader", "SetVertexShaderConstantF",
    // "SetPixelShaderConstantF", "SetStreamSource", "SetIndices", "SetFVF",
    // "SetVertexDeclaration", "DrawIndexedPrimitive", "DrawPrimitive".
    std::map<std::string, unsigned> calls;

    // Installs on the device of the id, its records emptied; removed by
    // Remove or the destructor.
    bool Install(DdiId device);
    void Remove();
    ~DxStateProbe() { Remove(); }

    std::string Joined() const;
    IDirect3DDevice9* device = nullptr;

private:
    void* const* m_real = nullptr;
};
