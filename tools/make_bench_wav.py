#!/usr/bin/env python3
"""Writes assets/bench30.wav, the recording the machine benchmark transcribes:
exactly 30.000 s (480000 samples) of German speech at 16 kHz mono, 16 bit.

No recording of real German speech may be shipped from here, so the speech
is synthesised with espeak-ng (German voice) and resampled; the text repeats
until the 30 s are full, then the last sample is cut at exactly 480000.
"""
import array
import subprocess
import sys
import wave
from pathlib import Path

RATE = 16000
SAMPLES = 480000
TEXT = (
    "Guten Morgen. Ich diktiere diesen Text, damit das Programm messen kann, wie schnell "
    "dieser Rechner Sprache erkennt. Bitte schicken Sie mir bis Freitag die Unterlagen "
    "für das Projekt, und denken Sie an die Besprechung am Montag um zehn Uhr. "
    "Vielen Dank für Ihre Hilfe und freundliche Grüße aus dem Büro. "
)


def synthesise(text: str) -> tuple[list[float], int]:
    out = subprocess.run(["espeak-ng", "-v", "de", "-s", "150", "--stdout", text],
                         check=True, capture_output=True).stdout
    # espeak-ng streams its WAV with open lengths; the samples follow the
    # 44-byte header.
    rate = int.from_bytes(out[24:28], "little")
    pcm = array.array("h", out[44:44 + (len(out) - 44) // 2 * 2])
    if sys.byteorder != "little":
        pcm.byteswap()
    return [v / 32768.0 for v in pcm], rate


def resample(samples: list[float], rate: int) -> list[float]:
    """Linear interpolation onto the 16 kHz grid."""
    n = int(round(len(samples) * RATE / rate))
    out = []
    for i in range(n):
        x = i * rate / RATE
        j = int(x)
        if j + 1 >= len(samples):
            out.append(samples[-1])
            continue
        f = x - j
        out.append(samples[j] * (1.0 - f) + samples[j + 1] * f)
    return out


def main() -> None:
    default = Path(__file__).resolve().parent.parent / "assets" / "bench30.wav"
    target = Path(sys.argv[1]) if len(sys.argv) > 1 else default
    speech = resample(*synthesise(TEXT))
    audio = (speech * (SAMPLES // len(speech) + 1))[:SAMPLES]
    pcm = array.array("h", (max(-32768, min(32767, round(v * 32767.0))) for v in audio))
    if sys.byteorder != "little":
        pcm.byteswap()
    with wave.open(str(target), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(pcm.tobytes())


if __name__ == "__main__":
    main()
