// Direct3D loading (shared, reference counted, by every device context) and
// the mapping of the core's vertex formats onto Direct3D's.
#include "base/os/win32/osguard.h"
#include "base/rtl/log.h"
#include "engine/gr/dx9/dx9local.h"
#include "engine/gr/grfvf.h"

namespace {

HMODULE      s_module;
IDirect3D9*  s_d3d;
// Counts binds, not loads: DxGetDirect3D can leave s_d3d loaded while this is still 0.
uint32_t     s_refCount;
DxCreateProc s_createProc;

// Each step is skipped when its result is already there, so a retry after a failed create reuses
// the loaded module. It reports nothing itself; Load reads the outcome from s_d3d.
void LoadGuarded(void*) {
    if (!s_module)
        s_module = LoadLibraryW(L"d3d9.dll");
    if (!s_module)
        return;
    if (!s_d3d) {
        DxCreateProc create = s_createProc;
        // A routine set through DxSetCreateProc takes precedence over the library's export, though
        // d3d9.dll must still load first.
        if (!create)
            create = (DxCreateProc)(void*)GetProcAddress(s_module, "Direct3DCreate9");
        if (!create)
            return;
        s_d3d = create(D3D_SDK_VERSION);
        if (!s_d3d)
            return;
        IDxEnumAdapters(s_d3d);
    }
}

bool Load() {
    DWORD code = 0;
    if (!OsGuardedCall(LoadGuarded, nullptr, nullptr, nullptr, &code)) {
        LOG_AT(LOG_WARNING, "Direct3D9 initialization exception caught");
        // What the failed start left behind is not trusted, and not released.
        s_module = nullptr;
        s_d3d = nullptr;
        return false;
    }
    // A missing library, a missing export or a refused create comes back without an exception, so
    // only the pointer tells whether the start worked.
    return s_d3d != nullptr;
}

// Core format bits and their Direct3D bits, in the order they are consumed.
struct FvfMap {
    uint32_t core;
    uint32_t d3d;
};
// Order matters: the entry for position with group must come before plain position. The other way
// round, position would be consumed alone and the group bit would run on to the closing zero entry
// and be dropped.
constexpr FvfMap s_fvfMap[] = {
    {GR_FVF_POSITION | GR_FVF_GROUP, D3DFVF_XYZB1 | D3DFVF_LASTBETA_D3DCOLOR},
    {GR_FVF_POSITION, D3DFVF_XYZ},
    {GR_FVF_NORMAL, D3DFVF_NORMAL},
    {GR_FVF_TANGENT, D3DFVF_TANGENT},
    {GR_FVF_BITANGENT, D3DFVF_BITANGENT},
    {GR_FVF_DIFFUSE, D3DFVF_DIFFUSE},
    {GR_FVF_TANGENT_FRAME, D3DFVF_TANGENT_FRAME},
    {0, 0},
};

// The core format a back-end format stands for (sets counted from 0), so
// every element lands where the core's vertex layout puts it.
uint32_t CoreFormatOf(uint32_t fvf) {
    uint32_t core = 0;
    // Position is a code within the mask, not a set of flags. D3DFVF_XYZB1 (0x006) contains the
    // bit of D3DFVF_XYZ (0x002), so a plain bit test would confuse the two.
    if ((fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZB1)
        core |= GR_FVF_POSITION | GR_FVF_GROUP;
    else if ((fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZ)
        core |= GR_FVF_POSITION;
    if (fvf & D3DFVF_NORMAL)
        core |= GR_FVF_NORMAL;
    if (fvf & D3DFVF_DIFFUSE)
        core |= GR_FVF_DIFFUSE;
    if (fvf & D3DFVF_TANGENT)
        core |= GR_FVF_TANGENT;
    if (fvf & D3DFVF_BITANGENT)
        core |= GR_FVF_BITANGENT;
    if (fvf & D3DFVF_TANGENT_FRAME)
        core |= GR_FVF_TANGENT_FRAME;
    // Direct3D stores a number of texture sets here, not one bit per set; it is clamped to what
    // the core's format can express.
    uint32_t sets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    return core | GR_FVF_TEXCOORDS(sets > GR_FVF_MAX_TEXCOORDS ? GR_FVF_MAX_TEXCOORDS : sets);
}

}  // namespace

// A cached declaration, keyed by its format. The node holds one reference on m_decl, which
// IDxReleaseDeclarations gives back before deleting the node.
struct DxDeclNode {
    CHashLink                     m_hashLink;
    uint32_t                      m_fvf;
    IDirect3DVertexDeclaration9*  m_decl;
};

// While anything is bound, the live interface stays and the new routine waits for the next load.
// Null returns to the library's own export, and the returned routine lets a caller restore the
// earlier one.
DxCreateProc DxSetCreateProc(DxCreateProc create) {
    DxCreateProc previous = s_createProc;
    s_createProc = create;
    // An interface only queries loaded is dropped, so the next load uses the new routine.
    if (!s_refCount && s_d3d) {
        IDxFreeAdapters();
        s_d3d->Release();
        s_d3d = nullptr;
    }
    return previous;
}

uint32_t DxGetRefCount() { return s_refCount; }

// Adds no reference and no bind, so the pointer lasts only until the final unbind or a
// DxSetCreateProc call that drops it.
IDirect3D9* DxGetDirect3D() {
    if (!s_d3d)
        Load();
    return s_d3d;
}

bool DxBindDirect3D() {
    if (!s_d3d)
        Load();
    // The count rises even when loading failed, so a false return also needs its DxUnbindDirect3D.
    ++s_refCount;
    return s_d3d != nullptr;
}

void DxUnbindDirect3D() {
    // At zero the test stops before the decrement, so the count can't wrap. From 2 it drops to 1
    // and returns; from 1 it reaches 0 and the teardown runs.
    if (NEVER(!s_refCount) || --s_refCount)
        return;
    IDxFreeAdapters();
    if (s_d3d)
        s_d3d->Release();
    s_d3d = nullptr;
    // The library goes last, because releasing an interface it created runs code inside it.
    if (s_module)
        FreeLibrary(s_module);
    s_module = nullptr;
}

// Position, normal and two texture sets give 0x002, 0x010 and 2 << 8, together 0x212.
uint32_t IDxFvfFromGr(uint32_t grfvf) {
    ASSERT_TEXT(!(grfvf & GR_FVF_TANGENT_FRAME) || !(grfvf & GR_FVF_DIRECTIONS),
                "!(grfvf & (GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT))");
    uint32_t sets = GR_FVF_TEXCOORD_COUNT(grfvf);
    uint32_t rest = grfvf & ~GR_FVF_TEXCOORD_MASK;
    uint32_t fvf = sets << D3DFVF_TEXCOUNT_SHIFT;
    for (const FvfMap* entry = s_fvfMap; rest; ++entry) {
        if (!entry->core) {
            // A bit no entry maps (the core's formats carry none): it is dropped.
            ASSERT_TEXT(false, "currFlag");
            break;
        }
        // All bits of an entry must be present, so position without group passes over the first
        // entry and matches the second.
        if ((rest & entry->core) == entry->core) {
            fvf |= entry->d3d;
            rest &= ~entry->core;
        }
    }
    return fvf;
}

// Returns the number of elements including the end marker, or 0 if they don't fit. Position,
// normal and one texture set need 4, so a capacity of 3 gives 0.
uint32_t IDxBuildDeclaration(uint32_t fvf, D3DVERTEXELEMENT9* elements, uint32_t capacity) {
    uint32_t core = CoreFormatOf(fvf);
    uint32_t count = 0;
    auto add = [&](uint32_t component, BYTE type, BYTE usage, BYTE index, uint32_t extra) {
        if (count < capacity)
            elements[count] = D3DVERTEXELEMENT9{0, (WORD)(GrFvfGetOffset(core, component) + extra), type,
                                                D3DDECLMETHOD_DEFAULT, usage, index};
        // Counts on past the capacity without writing, so the final test can see the overflow.
        ++count;
    };
    // In the order of the core's layout: offsets rise along the vertex.
    if (core & GR_FVF_POSITION)
        add(GR_FVF_POSITION, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0, 0);
    if (core & GR_FVF_GROUP)
        add(GR_FVF_GROUP, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_BLENDINDICES, 0, 0);
    if (core & GR_FVF_NORMAL)
        add(GR_FVF_NORMAL, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0, 0);
    if (core & GR_FVF_DIFFUSE)
        add(GR_FVF_DIFFUSE, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0, 0);
    if (core & GR_FVF_TANGENT)
        add(GR_FVF_TANGENT, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_TANGENT, 0, 0);
    if (core & GR_FVF_BITANGENT)
        add(GR_FVF_BITANGENT, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_BINORMAL, 0, 0);
    // The frame is one core component holding three packed 4-byte vectors, hence the extra offsets
    // 0, 4 and 8.
    if (core & GR_FVF_TANGENT_FRAME) {
        add(GR_FVF_TANGENT_FRAME, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_NORMAL, 0, 0);
        add(GR_FVF_TANGENT_FRAME, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_TANGENT, 0, 4);
        add(GR_FVF_TANGENT_FRAME, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_BINORMAL, 0, 8);
    }
    for (uint32_t set = 0; set < GR_FVF_MAX_TEXCOORDS; ++set)
        if (core & (GR_FVF_TEXCOORD0 << set))
            add(GR_FVF_TEXCOORD0 << set, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, (BYTE)set, 0);
    if (count < capacity)
        elements[count] = D3DVERTEXELEMENT9{0xFF, 0, D3DDECLTYPE_UNUSED, 0, 0, 0};
    ++count;
    return count <= capacity ? count : 0;
}

void IDxSetVertexFormat(DxDeviceContext* context, uint32_t fvf) {
    if (NEVER(!context->device))
        return;
    // Direct3D's own format codes have no tangent or bitangent, so those formats need a
    // declaration; the rest go through SetFVF.
    if (!(fvf & (D3DFVF_TANGENT | D3DFVF_BITANGENT | D3DFVF_TANGENT_FRAME))) {
        DX_CHECK(context->device->SetFVF(fvf));
        return;
    }
    ASSERT_TEXT(!(fvf & D3DFVF_TANGENT_FRAME) || !(fvf & (D3DFVF_NORMAL | D3DFVF_TANGENT | D3DFVF_BITANGENT)),
                "!(fvf & D3DFVF_TANGENT_FRAME) || !(fvf & (D3DFVF_NORMAL | D3DFVF_TANGENT | D3DFVF_BITANGENT))");
    if (!context->declarations)
        context->declarations = new THashTable<DxDeclNode>(offsetof(DxDeclNode, m_hashLink));
    DxDeclNode* node = context->declarations->FindKeyVal(fvf, &DxDeclNode::m_fvf);
    if (!node) {
        // At most nine elements besides the texture sets, plus the end marker, leaves room for 14
        // sets.
        D3DVERTEXELEMENT9 elements[24];
        if (!IDxBuildDeclaration(fvf, elements, 24))
            return;
        IDirect3DVertexDeclaration9* decl = nullptr;
        if (FAILED(context->device->CreateVertexDeclaration(elements, &decl)) || !decl)
            return;  // the previous format stays; the next draw tries again
        // The node takes over the reference that CreateVertexDeclaration returned.
        node = new DxDeclNode{CHashLink(), fvf, decl};
        context->declarations->Add(node, THashTable<DxDeclNode>::HashKey(fvf));
    }
    DX_CHECK(context->device->SetVertexDeclaration(node->m_decl));
}

void IDxReleaseDeclarations(DxDeviceContext* context) {
    if (!context->declarations)
        return;
    // The loop ends because each delete takes the head out of the table. The table pointer is
    // cleared afterwards, so a second call does nothing and a later format builds a new table.
    while (DxDeclNode* node = context->declarations->Head()) {
        node->m_decl->Release();
        delete node;  // unlinks itself
    }
    delete context->declarations;
    context->declarations = nullptr;
}
