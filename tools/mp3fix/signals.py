"""Test signals for the decoder fixtures: sweep, noise, transients, mix."""
import math
import random
import struct
import sys
import wave


def sample(kind, t, i, ch, rnd):
    if kind == "sweep":
        f = 60.0 + 9000.0 * t  # rising tone, a little apart on the right
        return 0.6 * math.sin(2 * math.pi * f * t * (1.0 + 0.03 * ch))
    if kind == "noise":
        return rnd.uniform(-0.5, 0.5)
    if kind == "transients":
        # clicks every 70 ms over silence: short blocks
        phase = (t % 0.07)
        return 0.9 * math.exp(-phase * 400.0) * math.sin(2 * math.pi * 1500 * phase) if phase < 0.02 else 0.0
    # mix: a chord with a tone only on the left, so joint stereo has a side
    v = 0.25 * math.sin(2 * math.pi * 220 * t) + 0.2 * math.sin(2 * math.pi * 1760 * t)
    if ch == 0:
        v += 0.2 * math.sin(2 * math.pi * 660 * t)
    return v + rnd.uniform(-0.03, 0.03)


def main():
    kind, rate, channels, secs, path = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4]), sys.argv[5]
    rnd = random.Random(7)
    frames = int(rate * secs)
    data = bytearray()
    for i in range(frames):
        t = i / rate
        for ch in range(channels):
            v = max(-1.0, min(1.0, sample(kind, t, i, ch, rnd)))
            data += struct.pack("<h", int(round(v * 32000)))
    with wave.open(path, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(bytes(data))


main()
