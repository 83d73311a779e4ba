// Material programs: precompiled pixel and vertex programs the game hands
// over as token streams, with the names of the shader constants it will
// set.  Programs and constant lists are interned: equal token bytes of one
// kind give one program (and one device id), and a program keeps the
// constant names of its first creation.
#pragma once

#include "base/rtl/handle.h"
#include "base/rtl/hash.h"
#include "engine/gr/grint.h"

#include <stdint.h>

HANDLE_DECLARE(HGrMaterialProgram);

// Program kinds: 0 a pixel program, any other value a vertex program.
constexpr uint32_t GR_PROGRAM_PIXEL = 0;
constexpr uint32_t GR_PROGRAM_VERTEX = 1;

class CIGrProgramConstants;

class CIGrMaterialProgram : public CIGrIdObject {
public:
    CIGrMaterialProgram(uint32_t kind, uint32_t bytes, const void* code, CIGrProgramConstants* constants);
    ~CIGrMaterialProgram() override;

    uint32_t Kind() const { return m_kind; }
    uint32_t Bytes() const { return m_code.Count(); }
    const uint8_t* Code() const { return m_code.Ptr(); }
    uint32_t ConstantCount() const;
    const char* const* ConstantNames() const;

    TArray<uint8_t>       m_code;
    uint32_t              m_kind;
    CIGrProgramConstants* m_constants;   // one reference, or none
    uint32_t              m_key = 0;
    CHashLink             m_hashLink;
};

HGrMaterialProgram GrMaterialProgramCreate(uint32_t kind, uint32_t size, const void* data, uint32_t constantCount,
                                           const char* const* constants);

// The interned program (one reference for the caller).
CIGrMaterialProgram* IGrProgramIntern(uint32_t kind, uint32_t size, const void* data, uint32_t constantCount,
                                      const char* const* constants);
CIGrMaterialProgram* IGrProgramFromHandle(HGrMaterialProgram program);

// Upcalls 27 and 28.
bool DdiPixelProgramGetCode(DdiId id, uint32_t* bytes, const void** code, uint32_t* constantCount,
                            const char* const** constantNames);
bool DdiVertexProgramGetCode(DdiId id, uint32_t* bytes, const void** code, uint32_t* constantCount,
                             const char* const** constantNames);

// Live constant lists, for tests.
unsigned IGrProgramConstantsGetCount();
