#!/usr/bin/env python3
"""Writes the chat filter's word list (net/const/constfilterchatdata.inc): a
trie of 10-byte entries, the root's children first, every node's children
consecutive and sorted.

The words are Vexholm's own: invented insults and nonsense built from
syllables, in Latin letters and digits, Cyrillic, a few accented letters,
hiragana, Hangul syllables and CJK ideographs, each with one action per
filter level (0 not at this level, 1 letters together, 2 even with blanks or
punctuation between them, 3 as 1 at the start of a word, 4 as 3 and a whole
word).  A few fixed words come first; the tests of the filter use them.

Deterministic: run it again only to change the list,

    python3 tools/gen-chat-filter.py          (writes the table)
    python3 tools/gen-chat-filter.py --check  (fails when the table is stale)

The list's shape (entries, root children, words, actions per level) is
asserted before anything is written.
"""

import hashlib
import os
import random
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "net", "const", "constfilterchatdata.inc")

ENTRIES = 2139
ROOT_CHILDREN = 172
WORDS = 682
MAX_LETTERS = 16
# Words per (level 1 action, level 2 action); level 3 always equals level 2.
PAIRS = {(1, 1): 324, (2, 2): 56, (3, 3): 21, (4, 4): 196, (1, 0): 1,
         (0, 1): 68, (0, 2): 5, (0, 3): 5, (0, 4): 6}
# What the filter's users rely on: per level, the words of each action 1..4.
LEVEL1 = [325, 56, 21, 196]
LEVEL2 = [392, 61, 26, 202]

# Fixed words: (word, level 1 action, level 2 action).
FIXED = [
    ("grobnak", 2, 2),           # spelled with blanks between the letters
    ("grob", 1, 1),              # a word that is also a prefix of one
    ("gr0bnak", 1, 1),           # a digit among the letters
    ("drub", 4, 4),              # whole words only
    ("murkle", 3, 3),            # at the start of a word
    ("skeevlit", 0, 1),          # levels 2 and 3 only
    ("snargle", 1, 0),           # level 1 only
    ("frotchgnashwitly", 1, 1),  # the longest a word may be
    ("\u0436\u043c\u044b\u0440\u043a", 1, 1),   # Cyrillic
    ("gr\u00fcdel", 1, 1),                      # an accented letter
    ("\u306c\u3064\u30fc\u3089", 1, 1),         # hiragana with the long-vowel mark
    ("\ubdc1\uc0ad", 1, 1),                     # Hangul syllables
    ("\u9f2f\u9f37", 1, 1),                     # ideographs
]

LATIN_ONSETS = ["b", "bl", "br", "d", "dr", "f", "fl", "fr", "g", "gl", "gn", "gr", "h", "k", "kl", "kr", "l",
                "m", "n", "p", "pl", "pr", "qu", "r", "s", "sk", "skr", "sl", "sn", "sp", "st", "str", "t",
                "th", "tr", "v", "w", "wr", "z", "zh", "x", "j", "y", "c", "ch", "o", "a", "e", "i", "u"]
LATIN_VOWELS = ["a", "e", "i", "o", "u", "oo", "ee", "ai", "ou", "y"]
LATIN_CODAS = ["b", "ck", "d", "g", "k", "l", "m", "n", "nk", "p", "rb", "rk", "rn", "sh", "t", "tch", "x",
               "z", "gg", "mp", "rg", "sk"]
LATIN_SUFFIXES = ["s", "er", "ers", "ish", "y", "ling", "kin", "wit", "ed", "le", "o"]

CYRILLIC = [chr(c) for c in range(0x0430, 0x0450) if c not in (0x044A, 0x044C)]
ACCENTED_FIRST = ["\u00e9", "\u00fc", "\u00f8", "\u00e0"]
ACCENTED_INNER = ["\u00e9", "\u00fc", "\u00f8", "\u00e0", "\u00f6", "\u00e4", "\u00f1", "\u00e7"]
# Hiragana without the small letters, so every word is also typed in
# katakana and half-width katakana.
HIRAGANA = [chr(c) for c in range(0x3042, 0x3094)
            if chr(c) not in "\u3043\u3045\u3047\u3049\u3063\u3083\u3085\u3087\u308e\u3090\u3091"]


def rng_for(name):
    seed = int.from_bytes(hashlib.sha256(("vexholm-chatfilter-" + name).encode()).digest()[:8], "little")
    return random.Random(seed)


def prefixes(words):
    return {w[:i] for w in words for i in range(1, len(w) + 1)}


def latin_stem(rng, syllables):
    out = ""
    for _ in range(syllables):
        out += rng.choice(LATIN_ONSETS) + rng.choice(LATIN_VOWELS)
    return out + rng.choice(LATIN_CODAS)


def make_words():
    rng = rng_for("words")
    words = {w: (a, b) for w, a, b in FIXED}
    order = [w for w, _, _ in FIXED]

    def add(word, category):
        if word in words or not 1 <= len(word) <= MAX_LETTERS:
            return False
        words[word] = category
        order.append(word)
        return True

    # First letters: 26 Latin, 4 digits, 12 Cyrillic, 4 accented, 30 hiragana,
    # 46 Hangul and 50 ideographs.
    fixed_firsts = {w[0] for w, _, _ in FIXED}

    def choose(letters, n):
        have = sorted(f for f in fixed_firsts if f in letters)
        return sorted(have + rng.sample([c for c in letters if c not in have], n - len(have)))

    firsts = {
        "latin": [chr(c) for c in range(ord("a"), ord("z") + 1)],
        "digit": ["0", "1", "4", "7"],
        "cyrillic": choose(CYRILLIC, 12),
        "accented": ACCENTED_FIRST,
        "hiragana": choose(HIRAGANA, 30),
        "hangul": choose([chr(c) for c in range(0xAC00, 0xD7A4)], 46),
        "cjk": choose([chr(c) for c in range(0x4E00, 0x9FA6)], 50),
    }
    for f in fixed_firsts:
        assert any(f in v for v in firsts.values()), "fixed word starts outside the chosen letters: %r" % f
    quota = {"digit": 8, "cyrillic": 30, "accented": 10, "hiragana": 60, "hangul": 72, "cjk": 82}

    def count(category):
        return sum(1 for w in order if words[w] == category)

    for category, wanted in quota.items():
        letters = firsts[category]
        n = 0
        while count(category) < wanted:
            first = letters[n % len(letters)] if n < len(letters) else rng.choice(letters)
            n += 1
            if category == "digit":
                word = first + latin_stem(rng, 1)
            elif category == "cyrillic":
                word = first + "".join(rng.choice(CYRILLIC) for _ in range(rng.randint(3, 6)))
            elif category == "accented":
                word = first + latin_stem(rng, 1) + rng.choice(ACCENTED_INNER) + rng.choice(LATIN_CODAS)
            elif category == "hiragana":
                word = first + "".join(rng.choice(HIRAGANA) for _ in range(rng.randint(2, 3)))
            elif category == "hangul":
                word = first + "".join(chr(rng.randrange(0xAC00, 0xD7A4)) for _ in range(rng.randint(1, 2)))
            else:
                # Some single ideographs; most in pairs or threes.
                length = rng.choice([0, 1, 1, 1, 2])
                word = first + "".join(chr(rng.randrange(0x4E00, 0x9FA6)) for _ in range(length))
            add(word, category)

    # Latin words: stems of every first letter and their forms.
    latin_total = WORDS - len(order)
    letters = firsts["latin"]
    n = 0
    while len(order) < WORDS:
        first = letters[n % len(letters)] if n < len(letters) else rng.choice(letters)
        n += 1
        stem = first + rng.choice(LATIN_VOWELS) + rng.choice(LATIN_CODAS) + latin_stem(rng, 1)
        if len(stem) < 6:
            continue
        if add(stem, "latin"):
            for suffix in rng.sample(LATIN_SUFFIXES, rng.randint(1, 4)):
                if len(order) >= WORDS:
                    break
                add(stem + suffix, "latin")
    assert len(order) == WORDS, (len(order), latin_total)

    # Bring the trie to its size by lengthening or shortening Latin words
    # that end in a leaf.
    fixed = {w for w, _, _ in FIXED}
    node_count = len(prefixes(words))
    if os.environ.get("CHATFILTER_DEBUG"):
        print("nodes before fitting:", node_count, file=sys.stderr)
    while node_count != ENTRIES:
        pre = prefixes(words)
        inner = {p[:-1] for p in pre}
        leaves = sorted(w for w in words if words[w] == "latin" and w not in fixed and w not in inner)
        w = rng.choice(leaves)
        if node_count < ENTRIES:
            longer = w + rng.choice("abdegiklmnoprstuz")
            if len(longer) > MAX_LETTERS or longer in words:
                continue
            new = longer
        else:
            shorter = w[:-1]
            if len(shorter) < 4 or shorter in words:
                continue
            new = shorter
        words[new] = words.pop(w)
        order[order.index(w)] = new
        node_count = len(prefixes(words))
    return order, words


def assign_actions(order, words):
    """(level 1, level 2) actions of every word."""
    rng = rng_for("actions")
    pairs = dict(PAIRS)
    actions = {}
    for w, a, b in FIXED:
        actions[w] = (a, b)
        pairs[(a, b)] -= 1
    rest = [w for w in order if w not in actions]
    # Start-of-word and whole-word rules go to scripts written with blanks
    # between words.
    spaced = [w for w in rest if words[w] in ("latin", "digit", "cyrillic", "accented")]
    rng.shuffle(spaced)
    for pair in [(3, 3), (4, 4), (0, 3), (0, 4)]:
        for _ in range(pairs[pair]):
            actions[spaced.pop()] = pair
        pairs[pair] = 0
    pool = [pair for pair, n in sorted(pairs.items()) for _ in range(n)]
    rng.shuffle(pool)
    remaining = [w for w in rest if w not in actions]
    assert len(pool) == len(remaining)
    for w, pair in zip(remaining, pool):
        actions[w] = pair
    return actions


def build_table(actions):
    """The entries in breadth-first order: (char, first child, child count, levels)."""
    trie = {}
    for word, (a, b) in actions.items():
        node = trie
        for i, ch in enumerate(word):
            child = node.setdefault(ch, {"children": {}, "levels": (0, 0, 0)})
            if i == len(word) - 1:
                child["levels"] = (a, b, b)
            node = child["children"]
    entries = []
    queue = []
    for ch in sorted(trie):
        entries.append([ord(ch), 0, 0, trie[ch]["levels"]])
        queue.append((len(entries) - 1, trie[ch]))
    head = 0
    while head < len(queue):
        index, node = queue[head]
        head += 1
        children = node["children"]
        if children:
            entries[index][1] = len(entries)
            entries[index][2] = len(children)
            for ch in sorted(children):
                entries.append([ord(ch), 0, 0, children[ch]["levels"]])
                queue.append((len(entries) - 1, children[ch]))
    return entries


def check(entries, actions):
    assert len(entries) == ENTRIES, len(entries)
    assert len(actions) == WORDS
    assert all(1 <= len(w) <= MAX_LETTERS for w in actions)
    root = [e for e in entries[:ROOT_CHILDREN]]
    assert len({e[0] for e in root}) == ROOT_CHILDREN
    assert all(e[0] != 0 and e[0] <= 0xFFFF for e in entries)
    for level, wanted in ((0, LEVEL1), (1, LEVEL2), (2, LEVEL2)):
        counts = [sum(1 for e in entries if e[3][level] == a) for a in (1, 2, 3, 4)]
        assert counts == wanted, (level, counts)
    assert sum(1 for a in actions.values() if a[0]) == 598
    assert sum(1 for a in actions.values() if a[1]) == 681
    for e in entries:
        kids = entries[e[1]:e[1] + e[2]]
        assert [k[0] for k in kids] == sorted({k[0] for k in kids})
        assert e[1] + e[2] <= ENTRIES
    # The table's words are in the form the filter compares: lower case,
    # no blank or punctuation, hiragana rather than katakana.
    for w in actions:
        for ch in w:
            c = ord(ch)
            assert not ("A" <= ch <= "Z"), w
            assert not (0x20 <= c <= 0x2F or 0x3A <= c <= 0x40 or 0x5B <= c <= 0x60 or 0x7B <= c <= 0xBF), w
            assert not (0x3000 <= c <= 0x301F or 0x2010 <= c <= 0x2670 or 0x30A1 <= c <= 0x30F6), w
            assert not (0xFF01 <= c <= 0xFF9F), w


def render(entries, actions, order):
    lines = ["// Generated by tools/gen-chat-filter.py: the chat filter's words, do not edit by hand.",
             "// {character, first child, child count, {level 1, level 2, level 3}, 0}"]
    for i in range(0, len(entries), 4):
        row = " ".join("{0x%04X, %4u, %3u, {%u, %u, %u}, 0}," % (e[0], e[1], e[2], *e[3])
                       for e in entries[i:i + 4])
        lines.append(row)
    return "\n".join(lines) + "\n"


def main():
    order, words = make_words()
    actions = assign_actions(order, words)
    entries = build_table(actions)
    check(entries, actions)
    text = render(entries, actions, order)
    if "--check" in sys.argv:
        with open(OUT, encoding="utf-8") as f:
            if f.read() != text:
                sys.exit("gen-chat-filter: %s is stale; run tools/gen-chat-filter.py" % os.path.relpath(OUT, ROOT))
        return
    with open(OUT, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)
    if "--words" in sys.argv:
        for w in order:
            print(w, *actions[w])


if __name__ == "__main__":
    main()
