#!/usr/bin/python3
"""Assembles the terrain's shader-model-1.1 programs and writes them, with the
terrain's built-in material files ("AMAT" version 4), as byte arrays into a
C++ source (regenerate after a change):
    tools/gen-terrain-programs.py engine/map/terrain/trnprog_data.cpp

Pixel programs are ps_1_1: d1 (v0) is the lit colour and d2 (v1) the
shadowed one; the light texture's alpha is the darkness.  lerp(a, b, f) is
`lrp f, b, a`.  The vertex programs are vs_1_1 and feed d1 and d2 from the
terrain's light constants.  Constant registers follow TERRAIN_CONSTANTS.

Material files: level 0 reads the three atlas layers and the light texture
(coordinate sets 0 to 3), the lower levels the colour and light textures
(set 0).  The first file of each pair draws with the programs (a DX9S
chunk), the second with texture stages alone.
"""
import importlib.util
import inspect
import os
import re
import struct
import sys

here = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location('ppgen', os.path.join(here, 'gen-postproc-materials.py'))
ppgen = importlib.util.module_from_spec(spec)
spec.loader.exec_module(ppgen)

TERRAIN_CONSTANTS = ['grWorldViewProjT0', 'grWorldViewProjT1', 'grWorldViewProjT2', 'grWorldViewProjT3',
                     'grWorldT0', 'grWorldT1', 'grWorldT2', 'trnShinyHeight', 'trnShinyStep', 'grZhot',
                     'trnShinyStrength', 'grCamera', 'trnShinyScale', 'trnConst0', 'trnNScale',
                     'lightDiffusePlusAmbient', 'lightAmbient']

OPS = dict(ppgen.OPS, tex=66)
USAGE = {'position': 0, 'normal': 3, 'texcoord': 5, 'color': 10}


def assemble(text):
    """ppgen's assembler with ps_1_1's `tex` and usage indices on dcl."""
    lines = [l.split(';')[0].strip() for l in text.strip().splitlines()]
    lines = [l for l in lines if l]
    version = lines[0]
    pixel = version.startswith('ps')
    major, minor = (int(x) for x in version[3:].split('_'))
    tokens = [(0xFFFF0000 if pixel else 0xFFFE0000) | major << 8 | minor]
    for line in lines[1:]:
        word, _, rest = line.partition(' ')
        args = [a.strip() for a in rest.split(',')] if rest else []
        m = re.fullmatch(r'dcl_(position|normal|texcoord|color)(\d*)', word)
        if m:
            usage = USAGE[m.group(1)] | int(m.group(2) or 0) << 16
            tokens += [OPS['dcl'], 0x80000000 | usage, ppgen.dest(args[0], pixel)]
        elif word == 'def':
            tokens += [OPS['def'], ppgen.dest(args[0], pixel)] + [ppgen.f32(a) for a in args[1:]]
        else:
            name, _, mod = word.partition('_')
            tokens += [OPS[name], ppgen.dest(args[0], pixel, mod == 'sat')] + \
                [ppgen.source(a, pixel) for a in args[1:]]
    tokens.append(0x0000FFFF)
    return tokens


# Level 0: K = lerp(t0, t1, t1.a); K = lerp(K, t2, t2.a); lerp(K d1, K d2, t3.a).
PS_TILES = '''
ps_1_1
tex t0
tex t1
tex t2
tex t3
lrp r0, t1.a, t1, t0
lrp r0, t2.a, t2, r0
mul r1, r0, v0
mul r0, r0, v1
lrp r0, t3.a, r0, r1
'''
# Lower levels: lerp(t0 d1, t0 d2, t1.a).
PS_LOWER = '''
ps_1_1
tex t0
tex t1
mul r1, t0, v0
mul r0, t0, v1
lrp r0, t1.a, r0, r1
'''
VS_HEAD = '''
vs_1_1
dcl_position v0
%s
def c20, 1, 0, 0, 0
dp4 oPos.x, v0, c0
dp4 oPos.y, v0, c1
dp4 oPos.z, v0, c2
dp4 oPos.w, v0, c3
mov oD0, c15
mov oD1, c16
mov oFog.x, c20.x
'''
# Full-mesh chunks: the atlas pairs 1 to 3 and the chunk-relative pair 4.
VS_TILES = VS_HEAD % 'dcl_texcoord0 v2\ndcl_texcoord1 v3\ndcl_texcoord2 v4\ndcl_texcoord3 v5' + '''
mov oT0.xy, v2
mov oT1.xy, v3
mov oT2.xy, v4
mov oT3.xy, v5
'''
# Grid chunks: one pair for the colour and the light texture.
VS_LOWER = VS_HEAD % 'dcl_texcoord0 v2' + '''
mov oT0.xy, v2
mov oT1.xy, v2
'''

PROGRAMS = [('s_psTiles', PS_TILES), ('s_psLower', PS_LOWER), ('s_vsTiles', VS_TILES), ('s_vsLower', VS_LOWER)]

# Layer file codes (the graphics core's op table): 0 load, 6 blend by the
# layer's alpha; file flags 0xC0 clamp u and v.  The light texture's colour
# is the shadow colour and its alpha the darkness: it is blended over.
CLAMP = 0xC0
MIP_LINEAR = [0xE6, 3, 3, 2, 2, 2]   # address u, v clamp; mag, min and mip linear


# ppgen's DX9S writer gives every constant one register; the terrain's also
# carry their register count (a matrix takes four).
_source = inspect.getsource(ppgen.dx9s).replace('reg | 1 << 16', 'reg').replace('def dx9s(', 'def dx9s_counted(')
exec(_source, ppgen.__dict__)


def dx9s(samplers, shaders):
    """DX9S with constants (name, register, count)."""
    counted = [(tokens, [(name, reg | count << 16) for name, reg, count in constants]) for tokens, constants in shaders]
    return ppgen.dx9s_counted(samplers, counted, [])


def material(layers, ps, vs):
    """layers: (code, coordinate set, file flags) per texture."""
    n = len(layers)
    sets = max(s for _, s, _ in layers) + 1
    grmt = bytes([sets, n, 0, 1]) + struct.pack('<HH4I', 0, 0, 1, 1, 1, 1)
    grsn = struct.pack('<I', n)
    for a in range(5):
        grsn += struct.pack('<i', 32 + a * 4 * n - (12 + 4 * a))
    grsn += struct.pack('<%dI' % n, *[c for c, _, _ in layers])
    grsn += struct.pack('<%di' % n, *[s for _, s, _ in layers])
    grsn += struct.pack('<%di' % n, *([-1] * n))
    grsn += struct.pack('<%dI' % n, *[f for _, _, f in layers])
    grsn += struct.pack('<%di' % n, *range(n))
    data = b'AMAT' + struct.pack('<I', 4) + ppgen.chunk(b'GRMT', grmt) + ppgen.chunk(b'GRSN', grsn)
    if ps:
        # The graphics core loads the world-view-projection matrix as four
        # registers; the light colours are the terrain's named constants.
        consts = [('grWorldViewProj', 0, 4), ('lightDiffusePlusAmbient', 15, 1), ('lightAmbient', 16, 1)]
        shaders = [(assemble(ps), []), (assemble(vs), consts)]
        data += dx9s([(i, MIP_LINEAR) for i in range(n)], shaders)
    return data


TILE_LAYERS = [(0, 0, CLAMP), (6, 1, CLAMP), (6, 2, CLAMP), (6, 3, CLAMP)]
LOWER_LAYERS = [(0, 0, CLAMP), (6, 0, CLAMP)]
FILES = [('s_mtlTiles', material(TILE_LAYERS, PS_TILES, VS_TILES)),
         ('s_mtlTilesAlt', material(TILE_LAYERS, None, None)),
         ('s_mtlLower', material(LOWER_LAYERS, PS_LOWER, VS_LOWER)),
         ('s_mtlLowerAlt', material(LOWER_LAYERS, None, None))]


def main(out):
    parts = ['// Generated by tools/gen-terrain-programs.py: the terrain\'s programs and its\n'
             '// built-in material files.  Edit them there and regenerate.\n'
             '#include "engine/map/terrain/trnprog.h"\n\nnamespace {\n']
    for ident, text in PROGRAMS:
        tokens = assemble(text)
        parts.append('\nconst uint32_t %s[] = {\n' % ident)
        for i in range(0, len(tokens), 6):
            parts.append('    ' + ' '.join('0x%08X,' % t for t in tokens[i:i + 6]) + '\n')
        parts.append('};\n')
    for ident, data in FILES:
        parts.append('\n// %d bytes\nconst uint8_t %s[] = {\n' % (len(data), ident))
        for i in range(0, len(data), 16):
            parts.append('    ' + ' '.join('0x%02X,' % c for c in data[i:i + 16]) + '\n')
        parts.append('};\n')
    parts.append('\n}  // namespace\n\nconst char* const g_terrainConstants[TERRAIN_CONSTANTS] = {\n')
    for name in TERRAIN_CONSTANTS:
        parts.append('    "%s",\n' % name)
    parts.append('};\n\nTerrainProgramBytes TerrainGetProgram(uint32_t which) {\n'
                 '    static const TerrainProgramBytes s_programs[TERRAIN_PROGRAMS] = {\n')
    for ident, _ in PROGRAMS:
        parts.append('        {%s, sizeof(%s)},\n' % (ident, ident))
    parts.append('    };\n    return which < TERRAIN_PROGRAMS ? s_programs[which] : TerrainProgramBytes{nullptr, 0};\n}\n')
    parts.append('\nTerrainMaterialBytes TerrainGetMaterialFile(uint32_t which) {\n'
                 '    static const TerrainMaterialBytes s_files[TERRAIN_MATERIAL_FILES] = {\n')
    for ident, _ in FILES:
        parts.append('        {%s, sizeof(%s)},\n' % (ident, ident))
    parts.append('    };\n    return which < TERRAIN_MATERIAL_FILES ? s_files[which] : TerrainMaterialBytes{nullptr, 0};\n}\n')
    with open(out, 'w') as f:
        f.write(''.join(parts))


if __name__ == '__main__':
    main(sys.argv[1])
