#!/usr/bin/python3
"""Measures again, with numpy, the scenes test_sound leaves in its
sound-scenes folder: what the mixer rendered on its capture output, and what
Wine's sound card (the test's ALSA configuration) received from the automatic
output and from "winmm".  The reference is source.wav, the 1 kHz sine the
scenes play; every level is relative to its RMS.
Usage: check-capture.py <folder>"""
import os
import struct
import sys

import numpy as np


def read_wav(path):
    """(rate, samples as float64 [frames, channels]) of a 16-bit PCM WAV file.
    The data chunk's length is trusted only as far as the file goes: a
    capture may still carry the length written when it was opened."""
    data = open(path, "rb").read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError("not a WAV file")
    at, fmt = 12, None
    while at + 8 <= len(data):
        tag, size = data[at:at + 4], struct.unpack_from("<I", data, at + 4)[0]
        body = at + 8
        if tag == b"fmt ":
            fmt = struct.unpack_from("<HHIIHH", data, body)
        elif tag == b"data":
            if not fmt or fmt[0] != 1 or fmt[5] != 16:
                raise ValueError("not 16-bit PCM")
            channels = fmt[1]
            end = min(len(data), body + size) if size else len(data)
            end -= (end - body) % (2 * channels)
            pcm = np.frombuffer(data[body:end], dtype="<i2").astype(np.float64)
            return fmt[2], pcm.reshape(-1, channels)
        at = body + size + (size & 1)
    raise ValueError("no data chunk")


def rms(x):
    return float(np.sqrt(np.mean(np.square(x))))


def db(x, reference):
    return 20.0 * np.log10(rms(x) / reference) if rms(x) > 0 else float("-inf")


def peak_hz(x, rate):
    """The strongest frequency: a Hann-windowed spectrum zero-padded to
    0.05 Hz bins, refined by a parabola through the peak's neighbours."""
    n = 1 << int(np.ceil(np.log2(rate * 20)))
    spectrum = np.abs(np.fft.rfft(x * np.hanning(len(x)), n))
    k = int(np.argmax(spectrum[1:-1])) + 1
    a, b, c = np.log(spectrum[k - 1:k + 2] + 1e-300)
    return (k + 0.5 * (a - c) / (a - 2 * b + c)) * rate / n


def sine_fit(x, hertz, rate):
    """Least-squares fit of a sine at `hertz`: (amplitude, residual)."""
    t = np.arange(len(x)) / rate
    basis = np.stack([np.sin(2 * np.pi * hertz * t), np.cos(2 * np.pi * hertz * t)], axis=1)
    coef = np.linalg.lstsq(basis, x, rcond=None)[0]
    return float(np.hypot(*coef)), x - basis @ coef


results = []


def check(name, value, want, tolerance, unit):
    ok = bool(abs(value - want) <= tolerance)
    results.append(ok)
    print("%-34s %10.3f %-3s (want %g +- %g)%s" % (name, value, unit, want, tolerance, "" if ok else "  FAILED"))


def expect(name, ok, text):
    results.append(bool(ok))
    print("%-34s %s%s" % (name, text, "" if ok else "  FAILED"))


def main():
    folder = sys.argv[1]

    def scene(name):
        return read_wav(os.path.join(folder, name))

    rate, source = scene("source.wav")
    source = source[:, 0]
    reference = rms(source)
    amplitude = sine_fit(source, 1000.0, rate)[0]

    # A sine at -602 cB.
    _, x = scene("level.wav")
    for side, label in ((0, "left"), (1, "right")):
        check("level -602 cB, %s" % label, db(x[:, side], reference), -6.02, 0.05, "dB")

    # Full pan: the whole sine on one side, nothing on the other.
    for name, loud in (("pan-left.wav", 0), ("pan-right.wav", 1)):
        _, x = scene(name)
        check("%s, loud side" % name[:-4], db(x[:, loud], reference), 0.0, 0.05, "dB")
        expect("%s, quiet side" % name[:-4], not np.any(x[:, 1 - loud]),
               "%d samples not silent" % np.count_nonzero(x[:, 1 - loud]))

    # Pitch 2: the 1 kHz sine comes out at 2 kHz.
    _, x = scene("pitch2.wav")
    check("pitch 2, peak", peak_hz(x[:, 0], rate), 2000.0, 1.0, "Hz")

    # 3D roll-off: four times the minimum distance is a quarter of the level.
    _, near = scene("rolloff-1x.wav")
    _, far = scene("rolloff-4x.wav")
    check("3D at 4x the minimum distance", db(far[:, 0], rms(near[:, 0])), -12.0, 0.1, "dB")
    check("3D straight ahead, right - left", db(far[:, 1], rms(far[:, 0])), 0.0, 0.01, "dB")

    # A loop of ten periods at 24 kHz: one unbroken 1 kHz sine at 48 kHz, the
    # seams no worse than the interpolation anywhere else.
    _, x = scene("loop.wav")
    fitted, residual = sine_fit(x[:, 0], 1000.0, rate)
    check("loop, amplitude", 20 * np.log10(fitted / amplitude), 0.0, 0.1, "dB")
    worst = float(np.max(np.abs(residual))) / amplitude
    check("loop, largest error", 100 * worst, 0.0, 1.0, "%")

    # Wine's sound card: the sine at unity gain, from the first sound on past
    # a quarter second (the outputs start with silence).
    for name in ("output-auto.wav", "output-winmm.wav"):
        card_rate, x = scene(name)
        left = x[:, 0]
        start = int(np.argmax(np.abs(left) >= 32768e-3)) + card_rate // 4
        steady = left[start:start + card_rate // 2]
        if len(steady) < card_rate // 2:
            expect(name, False, "%d frames, too short" % len(left))
            continue
        check("%s, level" % name[:-4], db(steady, reference), 0.0, 0.5, "dB")
        check("%s, frequency" % name[:-4], peak_hz(steady, card_rate), 1000.0, 1.0, "Hz")

    failed = results.count(False)
    print("%d passed, %d failed" % (len(results) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
