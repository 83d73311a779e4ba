#!/usr/bin/python3
"""An independent model of the auto-observe rotation, written from its
definition: replays the sessions test_ui leaves in <folder>/sessions.txt
and checks every pick the client made, with its cursor and history length,
against the model's.

The rotation keeps the keys not yet taken in this pass (pending), the keys
taken, in the order taken (history), a cursor into the history, the key
taken last (current) and the excluded keys (the games of collapsed groups).

- update(eligible): pending loses every key not eligible (walked from the
  back, each removed slot taking the last key); history loses them too,
  keeping its order, and the cursor moves down by one for each removed key
  that stood before it; each eligible key, in the given order, that is in
  neither list is appended to pending; pending is shuffled.
- pick(): the first key of pending that is not excluded leaves pending (its
  slot takes the last key), joins the history, becomes current and is the
  answer.  Otherwise, with an empty history, 0.  Otherwise, n being the
  history's length, one reshuffle is allowed when n > 1 and cursor < n - 1;
  then repeat: at cursor 0 use the reshuffle when it is left (cursor = n - 1,
  the history shuffled), else step the cursor down; the history's key at the
  cursor is the answer when it is neither current nor excluded (it becomes
  current); with no reshuffle left and the cursor at 0 the answer is 0.
- shuffle(keys): for i from count - 1 down to 0, swap keys i and
  random() mod count.
- random(): the multiply-with-carry generator of the runtime, seeded with
  (w, z) (a seed of 0 takes the default; a state that reaches 0 takes it
  again): z = 36969 (z & 0xFFFF) + (z >> 16), w = 18000 (w & 0xFFFF) +
  (w >> 16), the value (z << 16) + w, all modulo 2^32.

Lines of sessions.txt: "session W Z" starts a fresh rotation and generator;
"update K..." and "exclude K..." are the calls; "pick KEY CURSOR HISTORY" is
a pick and what the client's rotation held after it.
Usage: obrotation_model.py <folder>"""
import os
import sys

MASK = 0xFFFFFFFF
DEFAULT_W, DEFAULT_Z = 521288629, 362436069


class Generator:
    def __init__(self, w, z):
        self.w = w or DEFAULT_W
        self.z = z or DEFAULT_Z

    def next(self):
        self.z = (36969 * (self.z & 0xFFFF) + (self.z >> 16)) & MASK or DEFAULT_Z
        self.w = (18000 * (self.w & 0xFFFF) + (self.w >> 16)) & MASK or DEFAULT_W
        return ((self.z << 16) + self.w) & MASK


class Rotation:
    def __init__(self, generator):
        self.random = generator
        self.pending, self.history, self.excluded = [], [], set()
        self.cursor, self.current = 0, 0

    def shuffle(self, keys):
        for i in range(len(keys) - 1, -1, -1):
            j = self.random.next() % len(keys)
            keys[i], keys[j] = keys[j], keys[i]

    def update(self, eligible):
        allowed = set(eligible)
        for i in range(len(self.pending) - 1, -1, -1):
            if self.pending[i] not in allowed:
                self.pending[i] = self.pending[-1]
                self.pending.pop()
        kept = [key for key in self.history if key in allowed]
        self.cursor -= sum(1 for key in self.history[:self.cursor] if key not in allowed)
        self.history = kept
        for key in eligible:
            if key not in self.pending and key not in self.history:
                self.pending.append(key)
        self.shuffle(self.pending)

    def pick(self):
        for i, key in enumerate(self.pending):
            if key not in self.excluded:
                self.pending[i] = self.pending[-1]
                self.pending.pop()
                self.history.append(key)
                self.current = key
                return key
        n = len(self.history)
        if not n:
            return 0
        reshuffle = n > 1 and self.cursor < n - 1
        while True:
            if self.cursor == 0:
                if reshuffle:
                    reshuffle = False
                    self.cursor = n - 1
                    self.shuffle(self.history)
            else:
                self.cursor -= 1
            candidate = self.history[self.cursor]
            if candidate != self.current and candidate not in self.excluded:
                self.current = candidate
                return candidate
            if not reshuffle and self.cursor == 0:
                return 0


def main():
    folder = sys.argv[1]
    lines = open(os.path.join(folder, "sessions.txt")).read().splitlines()
    rotation, sessions, picks, failures = None, 0, 0, 0
    for number, line in enumerate(lines, 1):
        f = line.split()
        if not f:
            continue
        if f[0] == "session":
            rotation = Rotation(Generator(int(f[1]), int(f[2])))
            sessions += 1
        elif rotation is None:
            continue  # the rest of a session that parted from the model
        elif f[0] == "update":
            rotation.update([int(k) for k in f[1:]])
        elif f[0] == "exclude":
            rotation.excluded = set(int(k) for k in f[1:])
        elif f[0] == "pick":
            key = rotation.pick()
            picks += 1
            client = tuple(int(x) for x in f[1:4])
            model = (key, rotation.cursor, len(rotation.history))
            if model[1] > model[2]:
                print("line %d: the model's cursor %d is past its history of %d" % (number, model[1], model[2]))
                failures += 1
            if client != model:
                print("line %d: the client picked %d (cursor %d, history %d); the model %d (cursor %d, history %d)"
                      % ((number,) + client + model))
                failures += 1
                rotation = None
    print("%d sessions, %d picks, %d failed" % (sessions, picks, failures))
    return 1 if failures or not picks else 0


if __name__ == "__main__":
    sys.exit(main())
