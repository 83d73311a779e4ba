#!/usr/bin/python3
"""Assembles the water's shader materials of techniques 3 and 4 (vs_1_1
vertex programs, ps_2_0 pixel programs, with the assembler of
tools/gen-postproc-materials.py) and writes them as "AMAT" material files
with a "DX9S" chunk of technique "high" into a C++ source (regenerate after
a change):
    tools/gen-water-materials.py engine/map/mapwatermat_data.cpp

These are our own programs, so the images' sizes are whatever they come to.
Technique 3 draws pass 1 over perturbation, reflection, fresnel and pattern;
technique 4 adds pass 2 (the sun highlight) and the specular texture as a
fifth.  Texture coordinate i of a pass takes the transform bound to it
(grTexTransI): the material's transform list is the model's transforms 0 to 3
in order, and each pass names the one of each coordinate.

Vertex constants c0 to c19 keep the order of the water's constant table
(rows as whole matrices where the back end fills them so); the pixel
programs read the colours at the same registers.  grHazeParams (vertex c25)
gives the fog factor, waterPerturbation (pixel c25) the scale of the
perturbation: ps_2_0 has no bump-environment matrix.  Literals live at c30.
"""
import importlib.util
import os
import struct
import sys

here = os.path.dirname(os.path.abspath(__file__))
# The assembler's file name has hyphens, so it is loaded by path.
assembler = importlib.util.spec_from_file_location('ppgen', os.path.join(here, 'gen-postproc-materials.py'))
ppgen = importlib.util.module_from_spec(assembler)
assembler.loader.exec_module(ppgen)

NO_VALUE = 0xFFFFFFFF
TEXGEN_XYZW = 0x100          # the coordinate takes the whole transform

VS_CONSTANTS = [('grWorldViewProjT0', 0), ('grWorldViewProjT1', 1), ('grWorldViewProjT2', 2),
                ('grWorldViewProjT3', 3), ('grWorldView', 4, 3), ('grTexTrans0', 8, 2), ('grTexTrans1', 10, 3),
                ('grTexTrans3', 13, 2), ('grWorld', 15, 3), ('grCamera', 18), ('waterFresnel', 19),
                ('grHazeParams', 25)]

# Clip position, view-space position (r0), the fresnel look-up (z of the
# unit vector from the camera, times waterFresnel) and the fog factor f
# (1 = none) in the colour: 1 - saturate((distance - near) / range).
VS_HEAD = '''
vs_1_1
dcl_position v0
def c30, 0, 1, 0.5, 0
dp4 oPos.x, v0, c0
dp4 oPos.y, v0, c1
dp4 oPos.z, v0, c2
dp4 oPos.w, v0, c3
dp4 r0.x, v0, c4
dp4 r0.y, v0, c5
dp4 r0.z, v0, c6
mov r0.w, c30.y
dp4 r1.x, v0, c15
dp4 r1.y, v0, c16
dp4 r1.z, v0, c17
add r2.xyz, r1.xyz, -c18.xyz
dp3 r2.w, r2.xyz, r2.xyz
rsq r3.x, r2.w
mul r4.x, r2.z, r3.x
mul oT2.x, r4.x, c19.x
mov oT2.y, c30.z
mul r5.x, r2.w, r3.x
add r5.x, r5.x, -c25.x
mul r5.x, r5.x, c25.z
max r5.x, r5.x, c30.x
min r5.x, r5.x, c30.y
add r6, c30.y, -r5.x
mov oD0, r6
mov oFog.x, c30.y
dp4 oT0.x, r0, c8
dp4 oT0.y, r0, c9
dp4 oT1.x, r0, c10
dp4 oT1.y, r0, c11
dp4 oT1.z, r0, c12
'''
# Pass 1 also the pattern (coordinate 3); pass 2's coordinate 1 is the
# highlight's projection.
VS_PASS1 = VS_HEAD + '''
dp4 oT3.x, r0, c13
dp4 oT3.y, r0, c14
'''
VS_PASS2 = VS_HEAD

PS_CONSTANTS_1 = [('waterPattern', 20), ('waterAbsorption', 21), ('grFogColor', 22), ('grOne', 23),
                  ('waterPerturbation', 25)]
PS_CONSTANTS_2 = [('waterSpecularColor', 24), ('waterPerturbation', 25)]

# The projective look-up of coordinate 1 moved by the perturbation: r2.xy.
PS_BENT = '''
texld r0, t0, s0
mul r1.xy, r0, c25.x
rcp r2.w, t1.z
mul r2.xy, t1, r2.w
add r2.xy, r2, r1
'''
# pattern' = pattern x waterPattern; the reflection tinted by the
# absorption and weighted by w = fresnel alpha x absorption alpha; colour =
# lerp(reflection, pattern', pattern' alpha), what shows through =
# (1 - pattern' alpha) (1 - w); then the fog: colour = lerp(fog colour,
# colour, f), and the alpha written is the opacity, 1 - what shows through
# x f, blended over the ground below.
PS_PASS1 = '''
ps_2_0
def c30, 0, 1, 0.5, 0
dcl v0
dcl t0.xy
dcl t1.xyz
dcl t2.xy
dcl t3.xy
dcl_2d s0
dcl_2d s1
dcl_2d s2
dcl_2d s3
''' + PS_BENT + '''
texld r3, r2, s1
texld r4, t2, s2
texld r5, t3, s3
mul r5, r5, c20
mul r6.xyz, r3, c21
mul r6.w, r4.w, c21.w
mul r6.xyz, r6, r6.w
lrp r7.xyz, r5.w, r5, r6
add r8.x, c30.y, -r5.w
add r8.y, c30.y, -r6.w
mul r7.w, r8.x, r8.y
lrp r9.xyz, v0.w, r7, c22
mul r9.w, r7.w, v0.w
add r9.w, c23.w, -r9.w
mov oC0, r9
'''
# The highlight through the perturbation x waterSpecularColor x the
# colour (the fog factor), added.
PS_PASS2 = '''
ps_2_0
def c30, 0, 1, 0.5, 0
dcl v0
dcl t0.xy
dcl t1.xyz
dcl_2d s0
dcl_2d s1
''' + PS_BENT + '''
texld r3, r2, s1
mul r3, r3, c24
mul r3, r3, v0
mov oC0, r3
'''

WRAP_LINEAR = [0xE6, 1, 1, 2, 2, 2]     # address u, v wrap; mag, min, mip linear
CLAMP_LINEAR = [0xE6, 3, 3, 2, 2, 2]
# D3DRS_SRCBLEND, DESTBLEND, ALPHABLENDENABLE (bits 19, 20, 27 of the first mask)
BLEND_OVER = [1 << 19 | 1 << 20 | 1 << 27, 0, 2, 6, 1]    # source + destination x (1 - source alpha)
BLEND_ADD = [1 << 19 | 1 << 20 | 1 << 27, 0, 2, 2, 1]     # source + destination

# Textures: 0 perturbation, 1 reflection, 2 fresnel, 3 pattern, 4 specular.
SAMPLERS = [(0, WRAP_LINEAR), (1, CLAMP_LINEAR), (2, CLAMP_LINEAR), (3, WRAP_LINEAR), (4, CLAMP_LINEAR)]
# Pass: samplers, pixel shader, vertex shader, render states, per coordinate
# (texture generation word, transform index).
PASS1 = ([0, 1, 2, 3], 0, 1, BLEND_OVER,
         [(TEXGEN_XYZW, 2), (TEXGEN_XYZW, 1), (NO_VALUE, NO_VALUE), (TEXGEN_XYZW, 0)])
PASS2 = ([0, 4, 2], 2, 3, BLEND_ADD, [(TEXGEN_XYZW, 2), (TEXGEN_XYZW, 3), (NO_VALUE, NO_VALUE)])

SHADERS = [(PS_PASS1, PS_CONSTANTS_1), (VS_PASS1, VS_CONSTANTS), (PS_PASS2, PS_CONSTANTS_2),
           (VS_PASS2, VS_CONSTANTS)]


def material(textures, passes):
    # GRMT: no texture-coordinate set (the disc has none), the textures, four
    # transforms, sort code 3 (the order of the water's other materials).
    grmt = bytes([0, textures, 4, 3]) + struct.pack('<HH4I', 0, 0, 1, 1, 1, 1)
    grsn = struct.pack('<I', textures)
    for a in range(5):
        grsn += struct.pack('<i', 32 + a * 4 * textures - (12 + 4 * a))
    grsn += struct.pack('<%dI' % textures, *([0] * textures))               # codes
    grsn += struct.pack('<%di' % textures, *([-1] * textures))              # no coordinate set
    grsn += struct.pack('<%di' % textures, *([-1] * textures))              # transforms: the passes name them
    grsn += struct.pack('<%dI' % textures, *([0] * textures))               # flags
    grsn += struct.pack('<%di' % textures, *range(textures))                # texture
    shaders = [(ppgen.assemble(text), consts) for text, consts in SHADERS]
    data = b'AMAT' + struct.pack('<I', 4)
    data += ppgen.chunk(b'GRMT', grmt) + ppgen.chunk(b'GRSN', grsn)
    data += ppgen.dx9s(SAMPLERS[:textures], shaders, [], passes)
    return data


def main(out):
    parts = ['// Generated by tools/gen-water-materials.py: the water\'s shader materials of\n'
             '// techniques 3 and 4 ("AMAT" files with a "DX9S" chunk).  Edit the programs\n'
             '// there and regenerate.\n'
             '#include "engine/map/mapwaterint.h"\n\nnamespace {\n']
    for ident, data in (('s_water3', material(4, [PASS1])), ('s_water4', material(5, [PASS1, PASS2]))):
        parts.append('\n// %d bytes\nconst uint8_t %s[] = {\n%s};\n' % (len(data), ident,
                                                                  ppgen.c_rows(data, 16, '0x%02X,')))
    parts.append('\n}  // namespace\n\nMapWaterMaterialBytes MapWaterGetMaterialBytes(uint32_t technique) {\n'
                 '    if (technique == 3)\n        return {s_water3, sizeof(s_water3)};\n'
                 '    if (technique == 4)\n        return {s_water4, sizeof(s_water4)};\n'
                 '    return {nullptr, 0};\n}\n')
    with open(out, 'w') as f:
        f.write(''.join(parts))


if __name__ == '__main__':
    main(sys.argv[1])
