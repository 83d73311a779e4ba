#!/usr/bin/env python3
"""The character protocol over a real game connection under Wine.

A game server of our own (127.0.0.1) takes vxnetdrv's connection, reads the
client messages the driver sends through the character client's senders
with known values, and decodes each field for field by the catalogue; then
it sends one random valid instance of each of the character module's 202
server messages, some in 1-byte segments.  The driver's spy between the
receive handlers and the character client's operations prints every call
with its arguments, which must be the values sent, as each message's
operation takes them."""
import os
import random
import struct
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from vxpeer import CATALOG, Peer, random_values, run_driver  # noqa: E402

GAME = 0
NEVER_SENT = {22, 40, 53, 56, 82, 95, 96}


def char_defs(direction):
    return [d for d in CATALOG.all(GAME, direction) if d['module'] == 'char']


def units(text):
    return [ord(c) for c in text]


def words(fmt, *values):
    return list(struct.unpack('<%dI' % (struct.calcsize('<' + fmt) // 4), struct.pack('<' + fmt, *values)))


# ---- Client messages: what the driver's senders were given --------------------------------

def v(ident, field):
    return ident << 8 | (field + 1)


def f32(x):
    return struct.unpack('<I', struct.pack('<f', x))[0]


SENT_SPECIAL = {
    14: [struct.pack('<I', v(14, 0)), struct.pack('<16I', *range(1000, 1016)),
         struct.pack('<16I', *range(2000, 2016))],
    24: [struct.pack('<I', v(24, 0)), struct.pack('<ff', 1.5, -2.25), v(24, 3)],
    25: [struct.pack('<ff', 3.5, 4.5), v(25, 2)],
    41: [v(41, 0), struct.pack('<3I', 0x00020001, 0x00040003, 0x00060005)],
    50: [v(50, 0), v(50, 1) & 0xFF, struct.pack('<4I', 5001, 5002, 5003, 5004)],
    52: [v(52, 0), units('Harrowgate Wardens'), units('HGW')],
    54: [v(54, 0), 1, 2, 3, 4, 5, 0x0607, 8],
    59: [struct.pack('<ff', 10.0, 20.0), v(59, 2), struct.pack('<ff', 0.5, -0.5), v(59, 5)],
    60: [struct.pack('<ff', 7.0, 8.0), v(60, 2)],
    62: [f32(1.25), f32(0.75)],
    67: [bytes([1, 2, 3, 4, 5])],
    69: [struct.pack('<ff', -1.0, 2.0), v(69, 2)],
    70: [struct.pack('<ff', 0.25, 0.125), v(70, 2)],
    72: [v(72, 0) & 0xFF, v(72, 1), struct.pack('<2I', 11, 12), v(72, 3), struct.pack('<I', 21)],
    74: [v(74, 0) & 0xFF, 1, v(74, 2), struct.pack('<I', 31), v(74, 4), struct.pack('<2I', 41, 42)],
    # A list without quantities goes out with quantity 1 for each item.
    75: [v(75, 0) & 0xFF, v(75, 1), struct.pack('<2I', 51, 52), bytes([3, 4]), v(75, 4), struct.pack('<I', 61),
         bytes([1])],
    76: [v(76, 0) & 0xFF, units('A fair price')],
    91: [struct.pack('<I', v(91, 0)), struct.pack('<8I', *range(300, 308))],
    190: [units('Maelis Durrow'), v(190, 1) & 0xFF],
}


def sent_expected(defn):
    """Field values of a scalar message: field k carries v(id, k), cut to its width."""
    if defn['id'] in SENT_SPECIAL:
        return SENT_SPECIAL[defn['id']]
    out = []
    for k, (kind, n) in enumerate(defn['fields']):
        if kind == 'int':
            out.append(v(defn['id'], k) & ((1 << 8 * n) - 1))
        elif kind == 'word' and n == 4:
            out.append(struct.pack('<I', v(defn['id'], k)))
        else:
            raise AssertionError('message %d: field %d needs its own expectation' % (defn['id'], k))
    return out


# ---- Server messages: the operation calls each must make ----------------------------------

OPS = {int(i): name for i, name in (line.split() for line in """
48 CharCliAccountNameCreate
49 CharCliAccountNameChange
50 CharCliAccountValuesSet
51 CharCliAnnouncement
52 partySetCalledTarget
53 CharCliAgentSetAttackTiming
54 CharCliAttribConfirm
55 CharCliAttribCreate
56 CharCliAttribSetPointsFree
57 CharCliAttribSetPointsTotal
58 CharCliAttribSetAll
59 CharCliAttribSet
60 CharCliScreenLabel
61 CharCliAgentRemove
62 BuffSourceAdd
63 BuffSourceRemove
64 BuffTargetAdd
65 BuffTargetAddTimed
66 BuffTargetExtendTimed
67 BuffTargetRemove
68 CharCliCinematicValues
69 CharCliViewValues
70 CharCliViewPosition
71 CharCliAgentMsg71
72 CharCliQuestAdd
73 CharCliQuestComplete
74 CharCliQuestSetCompletedBits
75 CharCliQuestSetDescription
76 CharCliQuestSetMarker
77 CharCliMissionNoticeA
79 CharCliQuestAddUnplaced
80 CharCliQuestMove
81 CharCliQuestRemove
82 CharCliQuestActivate
83 CharCliQuestSetObjectivesText
85 CharCliMonsterClassSet
86 CharCliMonsterClassSetComposite
87 CharCliPlayerSetName
88 CharCliPlayerSetCharacter
89 CharCliPlayerRemove
90 CharCliClientFlagsSet
91 CharCliControlledSetComboReaction
92 CharCliCodedTextAppend
93 CharCliChatLine
94 CharCliChatLineAgent
95 CharCliChatLineNamed
96 CharCliChatLinePlayer
99 CharCliSkillbarSetDisabled
100 CharCliSkillbarSetDisabledMask
101 CommandMoveToPoint
102 CharCliMarkedPositionSet
103 CharCliSkillbarSetActive
104 CharCliSkillbarClearActive
105 CharCliFileRequest
106 CharCliScreenEffect
107 CharCliMissionNoticeB
108 CharCliAgentEquip
109 CharCliAgentEquip
110 CharCliAgentEquip
111 CharCliFormationSet
112 CharCliHenchmanAdd
113 HeroActivate
114 HeroDataAdd
115 HeroDataAdd
116 HeroDeactivate
117 HeroDisable
118 HeroEnable
119 CharCliHeroOffer
120 CharCliHeroSetAppearance2
121 CharCliHintShow
122 CharCliHintHide
123 CharCliValue123Set
124 CharCliValue124Set
125 CharCliNpcDialogButton
127 CharCliDialogTextAppend
128 CharCliNpcDialogText
129 CharCliSkillPlacePrompt
130 CharCliOpenWindow
131 CharCliAccumAppend
132 CharCliAccumDeliver0
133 CharCliAccumDeliverPairs
134 avMannequinSetLook
135 avMannequinClear
136 avMannequinSetPlacement
137 CharCliMapInitData
138 CharCliMapInitBegin
139 CharCliMapExplore
140 CharCliMarkerSet
141 CharCliMarkerRemove
142 CharCliMarkerSetFirstValue
143 CharCliMarkerSetThirdValue
144 CharCliCompassDraw
145 CharCliCompassPoint
146 CharCliAgentEffectDisplaySet
147 CharCliCompletionSetAll
148 CharCliCompletionSet
149 CharCliMissionNoticeC
150 CharCliMedalNotice
151 CharCliRewardAdd
152 CharCliCompletionMark
153 CharCliAgentSetScale
154 CharCliAgentSetName
155 CharCliMoraleSet
156 CharCliAgentPoolSet
157 CharCliAgentSpeech
158 CharCliAgentValue
159 CharCliAgentValue
160 avPointerQueueAction
161 CharCliAgentFloatValue
162 CharCliAgentFloatValue
163 CharCliAgentMsg163
164 CharCliAgentText
165 CharCliAgentSetProfessionsView
166 CharCliAgentMsg166
167 CharCliSound3d
168 CharCliAgentPlayFile
169 CharCliAgentDisplayAdd
170 CharCliReportingInit
173 CharCliAgentSetClassOverride
174 CharCliControlledNameSet
175 ObserverSetValue
176 CharCliPlayerSetWatched
177 PetAdd
178 PetRemove
179 PetRename
180 CharCliPrefDataSet
181 CharCliProfessionsSetBits
183 CharCliServerEventNotice
184 CharCliOptionAdd
185 CharCliOptionClear
186 CharCliObjectiveAdd
187 CharCliObjectiveDone
188 CharCliObjectiveSetText
189 CharCliAgentLookRefresh
190 CharCliScoreValuesAppend
191 CharCliScoreSummary
192 CharCliScoreSetAllFromValues
193 CharCliScoreAddSliceFromValues
194 CharCliServiceOffer
195 CharCliServiceAgentSet
196 CharCliServiceOfferList
197 CharCliTransactionResult
198 CharCliServiceOfferValues
199 CharCliServiceOfferWords
200 CharCliServiceOfferWords
201 CharCliServiceOfferScaled
202 CharCliServiceSkillList
203 CharCliTransactionDone
204 CharCliServiceTradeQuote
205 CharCliUnlockItemValue
206 CharCliSkillAdrenalineGain
207 CharCliSkillAdrenalineReset
208 CharCliSkillAdrenalineSet
209 CharCliSkillAdrenalineSpend
210 CharCliSkillSetBits2
211 CharCliSkillCaptureLists
212 CharCliSkillCaptureEnd
214 CharCliAccumAppend
215 CharCliAccumAppend
216 CharCliSkillbarSetHotKey
217 CharCliSkillbarSync
218 CharCliSkillSetLearnedBits
219 CharCliSkillInventoryAdd
220 CharCliSkillInventorySetCount
221 CharCliSkillInventoryRemove
222 CharCliSealedDeckStart
223 CharCliAccumAppend
224 CharCliAccumDeliverBoth
225 CharCliSkillPendingRelease
226 CharCliSkillPendingRelease
227 SkillPendingAddOther
228 CharCliSkillRechargeStart
229 CharCliSkillRechargeEnd
230 CharCliSkillRechargeDisable
231 CharCliSkillRechargeTimed
232 CharCliStatsSet
233 CharCliFactionMax1Set
234 CharCliFactionMax3Set
235 CharCliFactionMax11Set
236 CharCliFactionMax5Set
237 CharCliStatAdd
238 CharCliVisSet
239 CharCliAgentServerFlagsSet
240 CharCliAgentServerFlagsSet
241 CharCliTeamTokenSet
242 CharCliTitleTierSet
243 CharCliPlayerSetDisplayTitle
244 CharCliTitleSetPoints
245 CharCliTitleSet
246 CharCliTradeQuoteReply
247 CharCliAgentForget
248 CharCliAccumAppend
249 CharCliCharFlagsSet
250 CharCliCharFlagSet
251 CharCliEffectMonitorSet
252 CharCliVote
""".split('\n') if line)}


def field_words(fields, values):
    """Each field's words as the spy flattens them: a number itself, a
    float or point by its 32-bit words, a text as its length and units, an
    array or group as its count and elements."""
    out = []
    for i, (kind, n) in enumerate(fields):
        value = values[i]
        if kind == 'int':
            out.append([value])
        elif kind == 'word':
            out.append(list(struct.unpack('<%dI' % (n // 4), value)))
        elif kind == 'string':
            out.append([len(value)] + value)
        elif kind == 'array':
            limit, size = n
            count = len(value) // size
            out.append([count] + list(struct.unpack('<%d%s' % (count, 'I' if size == 4 else 'B'), value)))
        elif kind == 'group':
            items = [w for item in value for f in field_words(fields[i + 1:], item) for w in f]
            out.append([len(value)] + items)
            break
    return out


def s16(word):
    """A signed 16-bit map unit widened with its sign, as the spy's 32-bit word."""
    low = word & 0xFFFF
    return (low - 0x10000 if low & 0x8000 else low) & 0xFFFFFFFF


def cat(*parts):
    return [w for p in parts for w in p]


def attrib_all(f):
    # Three rows of n = count / 3: ids, bases, values; a remainder is dropped.
    elems = f[1][1:]
    n = f[1][0] // 3
    return [('CharCliAttribSetAll', cat(f[0], [n], elems[:n], elems[n:2 * n], elems[2 * n:3 * n]))]


def player_character(f):
    # The class block: appearance, flags, the appearance's profession
    # (bits 20 to 23) and the secondary; the sixth field reaches nothing.
    appearance = f[2][0]
    block = [0, 0, 0, appearance, f[4][0], appearance >> 20 & 15, f[3][0], 0]
    return [('CharCliPlayerSetCharacter', cat(f[0], f[1], block, f[6]))]


def skillbar_sync(f):
    count = min(f[1][0], 8)
    copies = (f[2][1:1 + min(f[2][0], count)] + [0] * 8)[:count]
    return [('CharCliSkillbarSync', cat(f[0], [count], f[1][1:1 + count], copies, [1 if f[3][0] else 0]))]


SPECIAL = {
    58: attrib_all,
    85: lambda f: [('CharCliMonsterClassSet', cat(*f[:7], [0], f[7], f[8]))],
    88: player_character,
    94: lambda f: [('CharCliChatLineAgent', cat(f[0], f[2], f[1]))],
    95: lambda f: [('CharCliChatLineNamed', cat(f[1], f[2], f[0]))],
    97: lambda f: [('CharCliHeroSetAiMode', cat(*f)), ('CharCliPetSetAiMode', cat(*f))],
    98: lambda f: [('CharCliHeroSetTarget', cat(*f)), ('CharCliPetSetTarget', cat(*f))],
    108: lambda f: [('CharCliAgentEquip', cat(f[0], [0, 2], f[1], f[2]))],
    109: lambda f: [('CharCliAgentEquip', cat(f[0], [0, 9], *f[1:]))],
    110: lambda f: [('CharCliAgentEquip', cat(f[0], f[1], [1], f[2]))],
    131: lambda f: [('CharCliAccumAppend', cat([0], f[0]))],
    145: lambda f: [('CharCliCompassPoint', [s16(f[0][0]), s16(f[0][0] >> 16)] + f[1])],
    158: lambda f: [('CharCliAgentValue', cat(f[0], f[1], [0], f[2]))],
    161: lambda f: [('CharCliAgentFloatValue', cat(f[0], f[1], [0], f[2]))],
    163: lambda f: [('CharCliAgentMsg163', cat(*f[:6]))],  # the last byte reaches nothing
    171: lambda f: [('CharCliObserveAgent', f[0])] + ([('avSelectSetManual', f[0])] if f[1][0] else []),
    172: lambda f: [('CharCliObserveMarker', f[0]), ('avSelectSetManual', [0])],
    182: lambda f: [('CharCliProfessionsSet', cat(f[0], f[1], f[2], [1 if f[3][0] else 0])),
                   ('CharCliAttribRefresh', f[0])],
    191: lambda f: [('CharCliScoreSummary', cat(f[0], f[3], f[1], f[4], f[2]))],
    199: lambda f: [('CharCliServiceOfferWords', cat(f[0], [2], f[1], f[2]))],
    200: lambda f: [('CharCliServiceOfferWords', cat(f[0], [1], f[1]))],
    213: lambda f: [('CharCliSkillInventoryReplace', cat(*f)), ('SkillReplacedNotify', f[0])],
    214: lambda f: [('CharCliAccumAppend', cat([0], f[0]))],
    215: lambda f: [('CharCliAccumAppend', cat([1], f[0]))],
    217: skillbar_sync,
    239: lambda f: [('CharCliAgentServerFlagsSet', cat(f[0], f[1], [0]))],
    240: lambda f: [('CharCliAgentServerFlagsSet', cat(f[0], f[1], [1]))],
    248: lambda f: [('CharCliAccumAppend', cat([1], f[0]))],
}


def expected_calls(defn, values):
    f = field_words(defn['fields'], values)
    if defn['id'] in SPECIAL:
        return SPECIAL[defn['id']](f)
    return [(OPS[defn['id']], cat(*f))]


class CharProtocol(unittest.TestCase):
    def test_every_message_both_ways(self):
        rng = random.Random(101)
        recv_defs = char_defs('recv')
        send_defs = char_defs('send')
        self.assertEqual((len(recv_defs), len(send_defs)), (202, 86))
        instances = []
        for n, d in enumerate(recv_defs):
            values = random_values(d['fields'], rng)
            if d['id'] == 171:
                values[1] = 0 if n % 2 else 1
            instances.append((d, values, 1 if n % 6 == 0 else None))
        received = []

        def serve(link):
            link.greeting()
            link.accept_handshake()
            for _ in range(len(send_defs) - len(NEVER_SENT)):
                received.append(link.read_message())
            for d, values, split in instances:
                link.send_message(d, values, split)
            return True

        peer = Peer(GAME, serve)
        rc, lines = run_driver('charmsg', '127.0.0.1:%d' % peer.port)
        self.assertTrue(peer.join(), 'game server still running')
        self.assertEqual(peer.errors, [])
        self.assertEqual(rc, 0, lines)
        self.assertIn('closed', lines)

        # The client's messages: the 79 it sends, in order, field for field;
        # the seven others never.
        self.assertEqual([d['id'] for d, _ in received], [d['id'] for d in send_defs if d['id'] not in NEVER_SENT])
        for d, values in received:
            self.assertEqual(values, sent_expected(d), 'client message %d' % d['id'])

        # The server's messages: every operation call with the values sent.
        calls = []
        for line in lines:
            if line.startswith('op '):
                _, ident, name, hexwords = (line.split(' ') + [''])[:4]
                raw = bytes.fromhex(hexwords)
                calls.append((int(ident), name, list(struct.unpack('<%dI' % (len(raw) // 4), raw))))
        self.assertFalse([l for l in lines if l.startswith('msg ')], 'a character message passed its handlers')
        expected = []
        for d, values, _ in instances:
            expected += [(d['id'], name, w) for name, w in expected_calls(d, values)]
        self.assertEqual(len(calls), len(expected))
        for got, want in zip(calls, expected):
            self.assertEqual(got, want)


if __name__ == '__main__':
    unittest.main(verbosity=2)
