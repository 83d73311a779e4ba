#!/usr/bin/env python3
"""The rig's formulas in double precision: the figures gmcam_rig_test.cpp
holds the camera to.  Run it to print them again."""
import math

NEAR_PITCH, FAR_PITCH = math.radians(-22.5), math.radians(30)
NEAR, FAR = 25.0, 900.0


def pitch_curve(d):
    b = (d + 1 - NEAR) ** 0.35
    e = (FAR + 1 - NEAR) ** 0.35
    t = 0 if d <= NEAR else 1 if b >= e else (b - 1) / (e - 1)
    return NEAR_PITCH + (FAR_PITCH - NEAR_PITCH) * t


def wheel(distance, notches):
    return min(max(distance - notches * 93.75, NEAR), FAR)


def zoom_drag(distance, dy):
    scale = min(max((distance - 25) / 375, 0.2), 1) if dy > 0 else 1
    return -dy * 750 * scale


def rate_step(rate, dt):
    return rate + min(max(dt, 0), 1) * (6.0 - rate)


if __name__ == "__main__":
    for d in (0, 25, 26, 60, 150, 400, 700, 899, 900, 2000):
        print(f"pitch({d}) = {pitch_curve(d):.7f}")
    print(f"wheel(400, +2) = {wheel(400, 2)}, wheel(400, +5) = {wheel(400, 5)}")
    print(f"zoom drag at 100, dy +1 = {zoom_drag(100, 1)}")
    print(f"rate 0.7 after 0.5 s = {rate_step(0.7, 0.5)}")
    print(f"pitch 0.5 + 1 = {min(max(0.5 + 1, -0.9424779), 0.9424779)}")
