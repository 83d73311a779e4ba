#!/usr/bin/python3
"""Assembles the post-processing pass programs and writes them, as "AMAT"
material files with a "DX9S" chunk of technique "high", into a C++ source
(regenerate after changing a program):
    tools/gen-postproc-materials.py engine/services/postproc/ppmaterials.cpp

Vertex programs are vs_1_1 (the distortion's sine is a polynomial: vs_1_1
has none); pixel programs are ps_2_0, since the tint composite does not fit
ps_1_1's eight instructions and its constants need more than ps_1_x's range.
Every vertex program places the unit quad or grid on the screen as
(2x - 1, 1 - 2y) and derives its texture coordinates from the position.

Named constants (register c0 up) are the material constants the pass code
sets; literals live at c10 and above (vertex) and c20 and above (pixel).
"""
import re
import struct
import sys

# ---------------------------------------------------------------- assembler

OPS = {
    'nop': 0, 'mov': 1, 'add': 2, 'sub': 3, 'mad': 4, 'mul': 5, 'rcp': 6, 'rsq': 7, 'dp3': 8, 'dp4': 9,
    'min': 10, 'max': 11, 'slt': 12, 'sge': 13, 'frc': 19, 'lrp': 18, 'dcl': 31, 'texld': 66, 'tex': 66, 'def': 81,
}
SWZ = {'x': 0, 'y': 1, 'z': 2, 'w': 3, 'r': 0, 'g': 1, 'b': 2, 'a': 3}


def reg_type(name, pixel):
    """(type, number) of a register name."""
    m = re.fullmatch(r'(oPos|oFog|oC|oD|oT|[rvcts])(\d*)', name)
    if not m:
        raise ValueError('register ' + name)
    kind, num = m.group(1), int(m.group(2) or 0)
    if kind == 'oPos':
        return 4, 0
    if kind == 'oFog':
        return 4, 1
    if kind == 'oD':
        return 5, num
    if kind == 'oC':
        return 8, num
    if kind == 'oT':
        return 6, num
    if kind == 't':
        return 3, num
    if kind == 's':
        return 10, num
    return {'r': 0, 'v': 1, 'c': 2}[kind], num


def reg_bits(rtype, num):
    return 0x80000000 | ((rtype & 7) << 28) | ((rtype & 0x18) << 8) | num


def dest(text, pixel, sat=False):
    name, _, mask = text.partition('.')
    rtype, num = reg_type(name, pixel)
    bits = 0
    for c in (mask or 'xyzw'):
        bits |= 1 << SWZ[c]
    return reg_bits(rtype, num) | bits << 16 | (0x100000 if sat else 0)


def source(text, pixel):
    neg = text.startswith('-')
    name, _, swz = text.lstrip('-').partition('.')
    rtype, num = reg_type(name, pixel)
    comps = [SWZ[c] for c in (swz or 'xyzw')]
    comps += [comps[-1]] * (4 - len(comps))
    swizzle = comps[0] | comps[1] << 2 | comps[2] << 4 | comps[3] << 6
    return reg_bits(rtype, num) | swizzle << 16 | (0x01000000 if neg else 0)


def f32(v):
    return struct.unpack('<I', struct.pack('<f', float(v)))[0]


def assemble(text):
    lines = [l.split(';')[0].strip() for l in text.strip().splitlines()]
    lines = [l for l in lines if l]
    version = lines[0]
    pixel = version.startswith('ps')
    major, minor = (int(x) for x in version[3:].split('_'))
    tokens = [(0xFFFF0000 if pixel else 0xFFFE0000) | major << 8 | minor]
    sized = major >= 2          # instruction lengths in the opcode token

    def op(code, params):
        tokens.append(code | (len(params) << 24 if sized else 0))
        tokens.extend(params)

    for line in lines[1:]:
        word, _, rest = line.partition(' ')
        args = [a.strip() for a in rest.split(',')] if rest else []
        if word == 'def':
            op(OPS['def'], [dest(args[0], pixel)] + [f32(a) for a in args[1:]])
        elif word == 'dcl_position':
            op(OPS['dcl'], [0x80000000, dest(args[0], pixel)])
        elif word == 'dcl':
            op(OPS['dcl'], [0x80000000, dest(args[0], pixel)])
        elif re.fullmatch(r'dcl_(color|texcoord)\d*', word):
            # Vertex inputs by usage (colour 10, texture coordinates 5) and
            # usage index.
            m = re.fullmatch(r'dcl_(color|texcoord)(\d*)', word)
            usage = 10 if m.group(1) == 'color' else 5
            op(OPS['dcl'], [0x80000000 | usage | int(m.group(2) or 0) << 16, dest(args[0], pixel)])
        elif word == 'dcl_2d':
            op(OPS['dcl'], [0x90000000, dest(args[0], pixel) & ~0x000F0000 | 0x000F0000])
        else:
            name, _, mod = word.partition('_')
            params = [dest(args[0], pixel, mod == 'sat')] + [source(a, pixel) for a in args[1:]]
            op(OPS[name], params)
    tokens.append(0x0000FFFF)
    return tokens


# ---------------------------------------------------------------- programs

VS_HEAD = '''
vs_1_1
dcl_position v0
def c10, 2, -2, 0, 0
def c11, -1, 1, 0, 1
def c12, 0.5, 0.125, 10, 0.001
'''
PLACE = '''
mov r11, c11
mad oPos, v0, c10, r11
'''

# c0 ScreenDimsInv
VS_COPY = VS_HEAD + PLACE + '''
mov r0, c0
mad oT0.xy, r0.xy, c12.x, v0.xy
'''
VS_DOWNSAMPLE = VS_HEAD + 'def c13, 1, 3, 0, 0\n' + PLACE + '''
mov r0, c0
mad oT0.xy, r0.xy, c13.xx, v0.xy
mad oT1.xy, r0.xy, c13.yx, v0.xy
mad oT2.xy, r0.xy, c13.xy, v0.xy
mad oT3.xy, r0.xy, c13.yy, v0.xy
'''
# c1 BlurParams: s = w * x (or y); taps along one axis from the half-texel base
BLUR_TAPS = 'def c13, -2.24766, -0.444672, 1.33924, 3\n'


def blur_vs(along, across):
    """Four taps along one axis ('x' or 'y') from the half-texel base."""
    body = VS_HEAD + BLUR_TAPS + PLACE + 'mov r0, c1\nmad r1.xy, r0.xy, c12.x, v0.xy\n'
    body += 'mul r2.x, r0.w, r0.%s\nmov r3, c13\n' % along
    for i, k in enumerate('xyzw'):
        body += 'mad oT%d.%s, r2.x, r3.%s, r1.%s\n' % (i, along, k, along)
    for i in range(4):
        body += 'mov oT%d.%s, r1.%s\n' % (i, across, across)
    return body


VS_HBLUR = blur_vs('x', 'y')
VS_VBLUR = blur_vs('y', 'x')
# c0 ScreenDimsInv, c1 MotionBlur: ((u, v) + half a texel) * y + x
VS_MOTION = VS_HEAD + PLACE + '''
mov r0, c0
mad r1.xy, r0.xy, c12.x, v0.xy
mov r2, c1
mad oT0.xy, r1.xy, r2.y, r2.x
'''
# c0 ScreenDimsInv: the scene half a texel in, the blurred image an eighth
VS_COMPOSITE = VS_HEAD + PLACE + '''
mov r0, c0
mad oT0.xy, r0.xy, c12.x, v0.xy
mad oT1.xy, r0.xy, c12.y, v0.xy
'''
# c0 ScreenDimsInv, c2 DistortAFT (amplitude, frequency, phase): three sine
# waves of the distance from the centre and of the two diagonals move the
# vertex along the radial direction and the diagonals; faded to nothing
# within a tenth of the screen of each edge.  sin(t) for t in [-pi, pi) is
# its Taylor series to t^11 (error below 5e-4).
VS_DISTORT = VS_HEAD + '''
def c13, 1.41421356, 0.70710678, 0.15915494, 6.28318531
def c14, 3.14159265, 0.33333333, 1, 0.000001
def c15, -2.5052108e-8, 2.7557319e-6, -1.9841270e-4, 8.3333333e-3
def c16, -0.16666667, 0, 0, 0
mov r0, c0
mad oT0.xy, r0.xy, c12.x, v0.xy
mad oT1.xy, r0.xy, c12.y, v0.xy
mov r5, v0
add r1.xy, r5.xy, -c12.x
mul r2.xy, r1.xy, r1.xy
add r2.x, r2.x, r2.y
add r2.y, r2.x, c14.w
rsq r2.z, r2.y
mul r3.x, r2.x, r2.z
add r4.x, r5.x, r5.y
add r4.x, r4.x, c11.x
add r4.y, r5.y, -r5.x
mul r3.yz, r4.xxy, c13.x
mov r6, c2
mad r3.xyz, r3.xyz, r6.y, r6.z
mov r9, c13
mad r3.xyz, r3.xyz, r9.z, c12.x
frc r7.xy, r3.xy
frc r8.xy, r3.z
mov r7.z, r8.x
mad r7.xyz, r7.xyz, r9.w, -c14.x
mul r8.xyz, r7.xyz, r7.xyz
mov r9, c15
mad r10.xyz, r8.xyz, r9.x, r9.y
mad r10.xyz, r10.xyz, r8.xyz, r9.z
mad r10.xyz, r10.xyz, r8.xyz, r9.w
mad r10.xyz, r10.xyz, r8.xyz, c16.x
mad r10.xyz, r10.xyz, r8.xyz, c14.z
mul r10.xyz, r10.xyz, r7.xyz
mul r9.xy, r1.xy, r2.z
add r8.x, r10.y, -r10.z
add r8.y, r10.y, r10.z
mul r8.xy, r8.xy, c13.y
mad r8.xy, r9.xy, r10.x, r8.xy
mul r8.xy, r8.xy, r6.x
mul r8.xy, r8.xy, c14.y
add r4.xy, -r5.xy, c14.z
min r4.xy, r4.xy, r5.xy
mul r4.xy, r4.xy, c12.z
min r4.xy, r4.xy, c14.z
mul r4.x, r4.x, r4.y
sge r4.z, r4.x, c12.w
mul r4.x, r4.x, r4.z
mad r5.xy, r8.xy, r4.x, r5.xy
mov r11, c11
mad oPos, r5, c10, r11
'''

PS_HEAD = '''
ps_2_0
def c20, 0.25, 2, 1, 0
def c21, 0.2125, 0.7154, 0.0721, 0
'''
PS_COPY = PS_HEAD + '''
dcl t0.xy
dcl_2d s0
texld r0, t0, s0
mov oC0, r0
'''
PS_DOWNSAMPLE = PS_HEAD + '''
dcl t0.xy
dcl t1.xy
dcl t2.xy
dcl t3.xy
dcl_2d s0
texld r0, t0, s0
texld r1, t1, s0
texld r2, t2, s0
texld r3, t3, s0
add r0, r0, r1
add r0, r0, r2
add r0, r0, r3
mul r0, r0, c20.x
dp3 r1.x, r0, c21
mul r0, r0, r1.x
mov oC0, r0
'''
PS_BLUR = PS_HEAD + '''
def c22, 0.147914, 0.487427, 0.328026, 0.0366328
dcl t0.xy
dcl t1.xy
dcl t2.xy
dcl t3.xy
dcl_2d s0
texld r0, t0, s0
texld r1, t1, s0
texld r2, t2, s0
texld r3, t3, s0
mul r0, r0, c22.x
mad r0, r1, c22.y, r0
mad r0, r2, c22.z, r0
mad r0, r3, c22.w, r0
mov oC0, r0
'''
# c1 MotionBlur: alpha is its w
PS_MOTION = PS_HEAD + '''
dcl t0.xy
dcl_2d s0
texld r0, t0, s0
mov r0.w, c1.w
mov oC0, r0
'''
COMPOSITE_IN = '''
dcl t0.xy
dcl t1.xy
dcl_2d s0
dcl_2d s1
texld r0, t0, s0
texld r1, t1, s1
'''
# c0 BloomAmount
PS_BLOOM = PS_HEAD + COMPOSITE_IN + '''
mul r1, r1, c0
mad r0, r1, c20.y, r0
mov oC0, r0
'''
PS_ADD_SMOOTH = PS_HEAD + COMPOSITE_IN + '''
mul r1, r1, c0
mad r1, r1, -c20.y, c20.z
add r0, -r0, c20.z
mul r0, r0, r1
add r0, -r0, c20.z
mov oC0, r0
'''
# c1 PostProcSaturation
PS_SATURATE = PS_HEAD + COMPOSITE_IN + '''
dp3 r2.x, r0, c21
mov_sat r3, c1
lrp r0, r3, r0, r2.x
mul r1, r1, c0
mad r0, r1, c20.y, r0
mov oC0, r0
'''
# c2 PostProcTintColor (w: amount), c3 PostProcTintColorComp
PS_TINT = PS_HEAD + COMPOSITE_IN + '''
dp3 r2.x, r0, c21
lrp r3, c1, r0, r2.x
mul r4, r3, c2
add r5, -r3, c20.z
mov r7, c3
mad r5, -r5, r7, c20.z
mul r2.x, r2.x, r2.x
lrp r6, r2.x, r5, r4
mov r7, c2
lrp r0, r7.w, r6, r3
mul r1, r1, c0
mad r0, r1, c20.y, r0
mov oC0, r0
'''

CLAMP_LINEAR = [0xE6, 3, 3, 2, 2, 1]    # address u, v clamp; mag, min linear; mip point
CLAMP_POINT = [0x06, 3, 3]
WRAP_LINEAR = [0x60, 2, 2]
WRAP_POINT = [0]
ALPHA_BLEND = [1 << 19 | 1 << 20 | 1 << 27, 0, 5, 6, 1]   # source alpha, inverse source alpha

# name, vertex program and its constants, pixel program and its constants,
# samplers, render states
MATERIALS = [
    ('downsample', VS_DOWNSAMPLE, [('ScreenDimsInv', 0)], PS_DOWNSAMPLE, [], [CLAMP_LINEAR], []),
    ('hblur', VS_HBLUR, [('BlurParams', 1)], PS_BLUR, [], [CLAMP_LINEAR], []),
    ('vblur', VS_VBLUR, [('BlurParams', 1)], PS_BLUR, [], [CLAMP_LINEAR], []),
    ('copy', VS_COPY, [('ScreenDimsInv', 0)], PS_COPY, [], [CLAMP_POINT], []),
    ('motionblur', VS_MOTION, [('ScreenDimsInv', 0), ('MotionBlur', 1)], PS_MOTION, [('MotionBlur', 1)],
     [CLAMP_LINEAR], ALPHA_BLEND),
    ('bloom', VS_COMPOSITE, [('ScreenDimsInv', 0)], PS_BLOOM, [('BloomAmount', 0)],
     [CLAMP_POINT, CLAMP_LINEAR], []),
    ('bloomaddsmooth', VS_COMPOSITE, [('ScreenDimsInv', 0)], PS_ADD_SMOOTH, [('BloomAmount', 0)],
     [CLAMP_LINEAR, CLAMP_LINEAR], []),
    ('bloomsaturate', VS_COMPOSITE, [('ScreenDimsInv', 0)], PS_SATURATE,
     [('BloomAmount', 0), ('PostProcSaturation', 1)], [CLAMP_POINT, CLAMP_LINEAR], []),
    ('bloomtint', VS_COMPOSITE, [('ScreenDimsInv', 0)], PS_TINT,
     [('BloomAmount', 0), ('PostProcSaturation', 1), ('PostProcTintColor', 2), ('PostProcTintColorComp', 3)],
     [WRAP_POINT, WRAP_LINEAR], []),
    ('distort', VS_DISTORT, [('ScreenDimsInv', 0), ('DistortAFT', 2)], PS_TINT,
     [('BloomAmount', 0), ('PostProcSaturation', 1), ('PostProcTintColor', 2), ('PostProcTintColorComp', 3)],
     [WRAP_LINEAR, WRAP_LINEAR], []),
]

# ---------------------------------------------------------------- files


class Writer:
    def __init__(self):
        self.b = bytearray()

    def here(self):
        return len(self.b)

    def reserve(self, n):
        at = len(self.b)
        self.b += bytes(n)
        return at

    def set32(self, at, v):
        struct.pack_into('<I', self.b, at, v & 0xFFFFFFFF)

    def rel(self, field, target):
        self.set32(field, target - field)

    def words(self, ws):
        at = self.reserve(4 * len(ws))
        for i, w in enumerate(ws):
            self.set32(at + 4 * i, w)
        return at

    def string(self, s):
        at = self.reserve((len(s) + 4) & ~3)
        self.b[at:at + len(s)] = s.encode()
        return at


def dx9s(samplers, shaders, render_states, passes=None):
    """One technique "high": by default one pass of every sampler with pixel
    shader 0 and vertex shader 1, else the passes given as (sampler indexes,
    pixel shader, vertex shader, render states, [(texture generation word,
    transform index) per texture coordinate])."""
    if passes is None:
        passes = [(list(range(len(samplers))), 0, 1, render_states, [])]
    w = Writer()
    w.reserve(32)
    w.b[0:4] = b'DX9S'
    w.set32(8, len(samplers))
    w.set32(16, len(shaders))
    w.set32(24, 1)
    sampler_table = w.reserve(4 * len(samplers))
    shader_table = w.reserve(4 * len(shaders))
    technique_table = w.reserve(4)
    w.rel(12, sampler_table)
    w.rel(20, shader_table)
    w.rel(28, technique_table)
    for i, (layer, states) in enumerate(samplers):
        r = w.reserve(12)
        w.rel(sampler_table + 4 * i, r)
        w.set32(r, layer)
        w.set32(r + 4, len(states))
        w.rel(r + 8, w.words(states))
    for i, (tokens, constants) in enumerate(shaders):
        r = w.reserve(28)
        w.rel(shader_table + 4 * i, r)
        w.b[r:r + 4] = b'SHDR'
        w.set32(r + 8, len(tokens))
        w.rel(r + 12, w.words(tokens))
        w.set32(r + 16, len(constants))
        # (name, register) or (name, register, register count)
        w.rel(r + 20, w.words([c[1] | (c[2] if len(c) > 2 else 1) << 16 for c in constants]))
        names = w.reserve(4 * len(constants))
        w.rel(r + 24, names)
        for k, c in enumerate(constants):
            w.rel(names + 4 * k, w.string(c[0]))
        w.set32(r + 4, w.here() - r - 8)
    r = w.reserve(28)
    w.rel(technique_table, r)
    w.b[r:r + 4] = b'TECH'
    w.rel(r + 8, w.string('high'))
    w.set32(r + 16, len(passes))
    pass_table = w.reserve(4 * len(passes))
    w.rel(r + 20, pass_table)
    w.set32(r + 24, 0x0200 | 0x0101 << 16)
    for i, (sampler_list, ps, vs, states, coords) in enumerate(passes):
        p = w.reserve(52)
        w.rel(pass_table + 4 * i, p)
        w.b[p:p + 4] = b'PASS'
        w.set32(p + 8, len(states))
        w.rel(p + 12, w.words(states))
        w.set32(p + 16, len(sampler_list))
        w.rel(p + 20, w.words(sampler_list))
        w.set32(p + 24, ps)
        w.set32(p + 28, vs)
        w.set32(p + 32, len(coords))
        w.rel(p + 36, w.words([c[0] for c in coords]))
        w.rel(p + 40, w.words([c[1] for c in coords]))
    w.set32(4, w.here() - 8)
    return bytes(w.b)


def chunk(fourcc, data):
    return fourcc + struct.pack('<I', len(data)) + data


def material(m):
    name, vs, vs_consts, ps, ps_consts, samplers, render_states = m
    layers = len(samplers)
    # GRMT: one texture-coordinate set, a texture per layer, sort code 1.
    grmt = bytes([1, layers, 0, 1]) + struct.pack('<HH4I', 0, 0, 1, 1, 1, 1)
    # GRSN: layer i plain on texture i.
    grsn = struct.pack('<I', layers)
    for a in range(5):
        grsn += struct.pack('<i', 32 + a * 4 * layers - (12 + 4 * a))
    grsn += struct.pack('<%dI' % layers, *([0] * layers))                  # codes
    grsn += struct.pack('<%di' % layers, *([0] * layers))                  # texture-coordinate set
    grsn += struct.pack('<%di' % layers, *([-1] * layers))                 # no transform
    grsn += struct.pack('<%dI' % layers, *([0] * layers))                  # flags
    grsn += struct.pack('<%di' % layers, *range(layers))                   # texture
    shaders = [(assemble(ps), ps_consts), (assemble(vs), vs_consts)]
    data = b'AMAT' + struct.pack('<I', 4)
    data += chunk(b'GRMT', grmt) + chunk(b'GRSN', grsn)
    data += dx9s([(i, s) for i, s in enumerate(samplers)], shaders, render_states)
    return data


def c_rows(values, per_line, fmt):
    """The rows of a C array's initialiser, per_line values a row (the generated
    sources of the post-processing, sky and terrain programs share the layout)."""
    return ''.join('    ' + ' '.join(fmt % v for v in values[i:i + per_line]) + '\n'
                   for i in range(0, len(values), per_line))


def c_program(ident, text):
    """A program's token stream as a C array of words."""
    return '\nconst uint32_t %s[] = {\n%s};\n' % (ident, c_rows(assemble(text), 6, '0x%08X,'))


def main(out):
    parts = ['// Generated by tools/gen-postproc-materials.py: the post-processing pass materials\n'
             '// ("AMAT" files with a "DX9S" chunk).  Edit the programs there and regenerate.\n'
             '#include "engine/services/postproc/postprocint.h"\n\n'
             'namespace {\n']
    names = []
    for m in MATERIALS:
        data = material(m)
        ident = 's_' + m[0]
        names.append((ident, len(data)))
        parts.append('\n// %s: %d bytes\nconst uint8_t %s[] = {\n%s};\n' % (m[0], len(data), ident,
                                                                      c_rows(data, 16, '0x%02X,')))
    parts.append('\n}  // namespace\n\nPostProcMaterialBytes PostProcGetMaterialBytes(uint32_t which) {\n'
                 '    static const PostProcMaterialBytes s_files[] = {\n')
    for ident, size in names:
        parts.append('        {%s, sizeof(%s)},\n' % (ident, ident))
    parts.append('    };\n    static_assert(sizeof(s_files) / sizeof(s_files[0]) == POSTPROC_MATERIALS);\n'
                 '    return which < POSTPROC_MATERIALS ? s_files[which] : PostProcMaterialBytes{nullptr, 0};\n}\n')
    with open(out, 'w') as f:
        f.write(''.join(parts))


if __name__ == '__main__':
    main(sys.argv[1])
