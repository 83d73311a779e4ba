// Debug drawing modes of a device.  Mode 1 turns the back end's debug display
// on; modes 2 to 5 draw everything with a few solid-colour materials chosen
// per draw from its flags, so geometry, overdraw and special draws stand
// out; modes 2 and 3 also clear the colour buffer to dark blue every time.
#pragma once

#include "base/rtl/handle.h"
#include "engine/gr/ddi.h"
#include "engine/gr/grmat.h"

#include <stdint.h>

constexpr uint32_t GR_DEBUG_MAX_VARIANTS = 6;
constexpr uint32_t GR_DEBUG_CLEAR_COLOR = 0x00000080;

class CIGrDebug : public CHandleObject {
public:
    struct Variant {
        CIGrMaterial* material = nullptr;   // one reference
        DdiId         textureSet = DDI_INVALID_ID;
        DdiId         shader = DDI_INVALID_ID;
        uint32_t      shaderWord = 0;
        uint32_t      flags = 0;
    };

    ~CIGrDebug() override;
    // Replaces a draw's four values by those of the variant its flags and
    // shader word choose.
    virtual void ChooseVariant(DdiId* shader, uint32_t* shaderWord, DdiId* textureSet, uint32_t* flags);

    uint32_t m_mode = 0;
    bool     m_clearOverride = false;
    uint32_t m_variantCount = 0;
    Variant  m_variants[GR_DEBUG_MAX_VARIANTS];
};

// The debug object of a mode (null for 0 and 1) with one reference for the
// caller; queues the debug-display record (on in mode 1) to the current
// device.
CIGrDebug* GrDebugCreate(uint32_t mode);
// As GrDebugCreate, the record going to the given device.
CIGrDebug* IGrDebugCreate(DdiId device, uint32_t mode);
void       GrDebugAdjustClear(const CIGrDebug* debug, uint32_t* flags, uint32_t* color);
