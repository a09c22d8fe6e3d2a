#!/usr/bin/python3
# A stand-in for the Piper program, started as the real one is
# ("-m <voice> --json-input --output_dir <dir>"): it reads one JSON object a
# line and speaks its "text" through espeak-ng into a WAV in the output
# folder, then prints that file's path. The voice file says how it behaves:
# "gut", "stumm" (answers nothing), "kaputt" (ends at once), "fremd" (names
# a WAV outside the output folder first).
import json
import os
import subprocess
import sys


def main() -> int:
    args = sys.argv[1:]
    stimme = args[args.index("-m") + 1]
    ordner = args[args.index("--output_dir") + 1]
    if "--json-input" not in args:
        return 2
    with open(stimme, encoding="utf-8") as f:
        art = f.read().strip() or "gut"
    if art == "kaputt":
        print("Unable to load voice", flush=True)
        return 1
    protokoll = os.environ.get("QUORVEL_FAKE_PIPER_PROTOKOLL")
    n = 0
    for zeile in sys.stdin:
        if protokoll:
            with open(protokoll, "a", encoding="ascii") as p:
                p.write(zeile)
        text = json.loads(zeile)["text"]
        if art == "stumm":
            continue
        n += 1
        ziel = os.path.join(ordner, f"{n}.wav")
        subprocess.run(["espeak-ng", "-v", "de", "-w", ziel, text], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if art == "fremd":
            print(os.path.join(os.path.dirname(ordner), "anders", f"{n}.wav"), flush=True)
        print("[piper] fertig", flush=True)
        print(ziel, flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
