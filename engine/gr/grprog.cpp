/*
 * Shares material programs by content, so that equal kind, code and constant names lead to one
 * object. IGrProgramIntern first interns the list of names, then looks for a program that uses
 * that very list, and registers a new program under a pixel or vertex id. The two Ddi functions
 * read the code back by that id, while handles wrap the same objects for other callers. The caches
 * hold no references: callers keep programs alive, and each program keeps its list alive.
 */
#include "engine/gr/grprog.h"

#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"

#include <stddef.h>

// The constant names of programs, shared by content.
class CIGrProgramConstants : public CHandleObject {
public:
    ~CIGrProgramConstants() override {
        for (char* name : m_names)
            MemFree(name);
        --s_live;
    }
    TArray<char*> m_names;
    CHashLink     m_hashLink;
    // Raised in ConstantsIntern but lowered in the destructor, so a list created anywhere else
    // would upset the count.
    static unsigned s_live;
};
unsigned CIGrProgramConstants::s_live = 0;

namespace {

// A local static is built on first use, so the table is ready even for a call made during static
// initialization.
THashTable<CIGrProgramConstants>& ConstantCache() {
    static THashTable<CIGrProgramConstants> s_cache(LinkOffsetOf(&CIGrProgramConstants::m_hashLink));
    return s_cache;
}
THashTable<CIGrMaterialProgram>& ProgramCache() {
    static THashTable<CIGrMaterialProgram> s_cache(LinkOffsetOf(&CIGrMaterialProgram::m_hashLink));
    return s_cache;
}

// A null name is hashed, compared and stored as "", so null and "" give the same list. The caller
// receives one reference.
CIGrProgramConstants* ConstantsIntern(uint32_t count, const char* const* names) {
    uint32_t hash = HASH_BYTES_SEED;
    for (uint32_t i = 0; i < count; ++i)
        hash = HashBytesContinue(hash, names[i] ? names[i] : "", StrLen(names[i] ? names[i] : ""));
    // The hash does not mark where one name ends, so {"ab", "c"} and {"a", "bc"} may collide;
    // comparing the count and each name tells them apart.
    CIGrProgramConstants* list = ConstantCache().Find(hash, [&](const CIGrProgramConstants* c) {
        if (c->m_names.Count() != count)
            return false;
        for (uint32_t i = 0; i < count; ++i)
            if (StrCmp(c->m_names[i], names[i] ? names[i] : ""))
                return false;
        return true;
    });
    if (!list) {
        list = new CIGrProgramConstants;
        ++CIGrProgramConstants::s_live;
        for (uint32_t i = 0; i < count; ++i)
            list->m_names.Add(StrDup(names[i] ? names[i] : ""));
        ConstantCache().Add(list, hash);
    }
    list->AddRef();
    return list;
}

// The outputs are cleared before the lookup, so a failure leaves zeros and nulls. On success the
// pointers lead into the program's own storage and must not be used after it is gone.
bool GetCode(uint32_t type, DdiId id, uint32_t* bytes, const void** code, uint32_t* constantCount,
             const char* const** constantNames) {
    *bytes = 0;
    *code = nullptr;
    *constantCount = 0;
    *constantNames = nullptr;
    auto* program = static_cast<CIGrMaterialProgram*>(IGrIdDeref(type, id));
    if (!program)
        return false;
    *bytes = program->Bytes();
    *code = program->Code();
    *constantCount = program->ConstantCount();
    *constantNames = program->ConstantNames();
    return true;
}

}  // namespace

// Takes over the caller's reference to the constants without adding one; the destructor releases
// it.
CIGrMaterialProgram::CIGrMaterialProgram(uint32_t kind, uint32_t bytes, const void* code,
                                         CIGrProgramConstants* constants)
    : m_kind(kind), m_constants(constants) {
    m_code.Assign((const uint8_t*)code, bytes);
}

CIGrMaterialProgram::~CIGrMaterialProgram() {
    if (m_constants)
        m_constants->Release();
}

uint32_t CIGrMaterialProgram::ConstantCount() const { return m_constants ? m_constants->m_names.Count() : 0; }

const char* const* CIGrMaterialProgram::ConstantNames() const {
    // A program without names gives null, in step with a count of 0.
    return m_constants && m_constants->m_names.Count() ? m_constants->m_names.Ptr() : nullptr;
}

CIGrMaterialProgram* IGrProgramIntern(uint32_t kind, uint32_t size, const void* data, uint32_t constantCount,
                                      const char* const* constants) {
    CIGrProgramConstants* list = constantCount ? ConstantsIntern(constantCount, constants) : nullptr;
    // The kind enters the key as well as the comparison, so equal bytes of different kinds stay
    // separate programs.
    uint32_t key = HashBytesContinue(HashBytes(data, size), &kind, 4);
    // The constant names take part: a program is never handed to a caller
    // who named other constants.
    CIGrMaterialProgram* program = ProgramCache().Find(key, [&](const CIGrMaterialProgram* p) {
        // Comparing list pointers is enough, because interning gives equal names the same list
        // while one is alive.
        return p->m_kind == kind && p->m_constants == list && p->Bytes() == size && !MemCmp(p->Code(), data, size);
    });
    if (program) {
        // The program found already holds its own reference to the list, so the one from interning
        // is given back. In the other branch the new program keeps it.
        if (list)
            list->Release();
    } else {
        program = new CIGrMaterialProgram(kind, size, data, list);
        program->m_key = key;
        ProgramCache().Add(program, key);
        // Registered once, at creation, so callers who share a program also share its id. Any kind
        // other than pixel goes under the vertex ids.
        program->IdRegister(kind != GR_PROGRAM_PIXEL ? DDI_ID_VERTEX_PROGRAM : DDI_ID_PIXEL_PROGRAM);
    }
    program->AddRef();
    return program;
}

HGrMaterialProgram GrMaterialProgramCreate(uint32_t kind, uint32_t size, const void* data, uint32_t constantCount,
                                           const char* const* constants) {
    ASSERT(size);
    ASSERT(data);
    ASSERT(!constantCount || constants);
    // Repeats the assertions as a plain test, so bad arguments give a null handle and create
    // nothing.
    if (!size || !data || (constantCount && !constants))
        return nullptr;
    ASSERT(PropIsInteractive());
    CIGrMaterialProgram* program = IGrProgramIntern(kind, size, data, constantCount, constants);
    auto handle = (HGrMaterialProgram)HandleCreate(program, "HGrMaterialProgram", HandleKey("grmp"));
    program->Release();   // the handle holds it now
    return handle;
}

CIGrMaterialProgram* IGrProgramFromHandle(HGrMaterialProgram program) {
    return static_cast<CIGrMaterialProgram*>(HandleGetObject(program, HandleKey("grmp")));
}

bool DdiPixelProgramGetCode(DdiId id, uint32_t* bytes, const void** code, uint32_t* constantCount,
                            const char* const** constantNames) {
    return GetCode(DDI_ID_PIXEL_PROGRAM, id, bytes, code, constantCount, constantNames);
}

bool DdiVertexProgramGetCode(DdiId id, uint32_t* bytes, const void** code, uint32_t* constantCount,
                             const char* const** constantNames) {
    return GetCode(DDI_ID_VERTEX_PROGRAM, id, bytes, code, constantCount, constantNames);
}

// Counts name lists, not programs: two programs with equal names count once, and programs without
// constants add nothing.
unsigned IGrProgramConstantsGetCount() { return CIGrProgramConstants::s_live; }
