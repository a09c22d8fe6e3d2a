#!/usr/bin/env python3
"""Writes the program's recording tones (start and end tone of each theme and
the soft error tone) as short 16-bit mono WAV files into assets/sounds.

The tones are synthesised here, so they are our own and the same on every
run: python3 tools/make_tones.py [target folder]
"""
import math
import os
import struct
import sys
import wave

RATE = 44100


def envelope(i, n, attack, decay):
    t = i / RATE
    rise = min(1.0, t / attack) if attack > 0 else 1.0
    return rise * math.exp(-t / decay) * (1.0 - i / n) ** 0.5


def tone(parts, seconds, attack=0.004, decay=0.08, level=0.5):
    """parts: (start Hz, end Hz, weight, offset s) glides summed together."""
    n = int(RATE * seconds)
    out = []
    phases = [0.0] * len(parts)
    for i in range(n):
        t = i / RATE
        value = 0.0
        for k, (f0, f1, weight, offset) in enumerate(parts):
            if t < offset:
                continue
            local = (t - offset) / max(1e-9, seconds - offset)
            freq = f0 + (f1 - f0) * local
            phases[k] += 2.0 * math.pi * freq / RATE
            value += weight * math.sin(phases[k]) * envelope(i - int(offset * RATE), n, attack, decay)
        out.append(max(-1.0, min(1.0, value * level)))
    return out


def chime(notes, seconds, decay):
    """Notes one after the other, each with its own bell-like decay."""
    parts = [(f, f, 1.0, off) for f, off in notes] + [(2 * f, 2 * f, 0.25, off) for f, off in notes]
    return tone(parts, seconds, decay=decay, level=0.35)


THEMES = {
    "softsine": (lambda: tone([(520, 700, 1.0, 0)], 0.18, attack=0.02, decay=0.1),
                 lambda: tone([(700, 520, 1.0, 0)], 0.18, attack=0.02, decay=0.1)),
    "warmmarimba": (lambda: tone([(392, 392, 1.0, 0), (1568, 1568, 0.3, 0)], 0.25, decay=0.06),
                    lambda: tone([(294, 294, 1.0, 0), (1176, 1176, 0.3, 0)], 0.25, decay=0.06)),
    "bubble": (lambda: tone([(300, 900, 1.0, 0)], 0.12, attack=0.002, decay=0.05),
               lambda: tone([(900, 300, 1.0, 0)], 0.12, attack=0.002, decay=0.05)),
    "twochime": (lambda: chime([(660, 0.0), (880, 0.09)], 0.32, 0.12),
                 lambda: chime([(880, 0.0), (660, 0.09)], 0.32, 0.12)),
    "pop": (lambda: tone([(180, 620, 1.0, 0)], 0.07, attack=0.001, decay=0.02, level=0.6),
            lambda: tone([(620, 180, 1.0, 0)], 0.07, attack=0.001, decay=0.02, level=0.6)),
    "softping": (lambda: tone([(1320, 1320, 1.0, 0)], 0.22, attack=0.002, decay=0.07, level=0.3),
                 lambda: tone([(990, 990, 1.0, 0)], 0.22, attack=0.002, decay=0.07, level=0.3)),
    "dewdrop": (lambda: tone([(1400, 2000, 1.0, 0)], 0.1, attack=0.002, decay=0.035, level=0.4),
                lambda: tone([(2000, 1100, 1.0, 0)], 0.1, attack=0.002, decay=0.035, level=0.4)),
    "knock": (lambda: tone([(160, 120, 1.0, 0), (320, 240, 0.4, 0)], 0.09, attack=0.001, decay=0.018, level=0.7),
              lambda: tone([(130, 90, 1.0, 0), (260, 180, 0.4, 0)], 0.09, attack=0.001, decay=0.018, level=0.7)),
}

ERROR_TONE = ("fehler-sanft.wav", lambda: tone([(440, 440, 1.0, 0), (330, 330, 1.0, 0.14)], 0.34,
                                               attack=0.01, decay=0.12, level=0.25))


def write(path, samples):
    with wave.open(path, "wb") as f:
        f.setnchannels(1)
        f.setsampwidth(2)
        f.setframerate(RATE)
        f.writeframes(b"".join(struct.pack("<h", int(round(s * 32767))) for s in samples))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "assets", "sounds")
    os.makedirs(target, exist_ok=True)
    for theme, (start, end) in THEMES.items():
        write(os.path.join(target, theme + "-start.wav"), start())
        write(os.path.join(target, theme + "-end.wav"), end())
    write(os.path.join(target, ERROR_TONE[0]), ERROR_TONE[1]())


if __name__ == "__main__":
    main()
