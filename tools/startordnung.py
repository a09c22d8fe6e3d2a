#!/usr/bin/env python3
"""Writes src/app/anlauf/startordnung.txt, the functions of the program
module that a start runs, which lld lays out side by side at the front of
the module's code (--symbol-ordering-file).

The kernel maps a module's code in blocks around each page it runs, so code
that a start touches here and there keeps most of the module's pages
resident for the whole run; laid out together it keeps only its own. The
list only orders the layout: a name that is gone is passed over, a function
missing from it lies where it always did, so a stale list costs memory,
never correctness. Run it again after larger changes:

    tools/startordnung.py --build build

It starts build/bin/Quorvel-Daza under callgrind twice, offscreen, in fresh
data folders, without a model: once as a first start (the set-up window,
the state the idle memory bench measures) and once past the set-up (the
main window). Each time it waits
until the start has settled (three seconds in a row without work) and half
a minute more (the timers of a program at rest), takes the functions that
ran and writes their names with the cold part GCC splits off each (name.cold:
the branches a start rarely takes, the landing pads of an exception it
throws among them), which the link gathers at the front of .text.unlikely.

A name several objects define locally orders all of its copies: those are
the small clones GCC makes of header functions in each object
(basic_string's constructor .constprop.0, a map's _M_erase .isra.0), and the
objects' static initialisers and start code run nearly every copy. Left out
of the list, each copy keeps its object's block of the module resident."""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True

KOPF = """\
# The functions of bin/quorvel_programm.so that a start runs (offscreen, in
# fresh data folders, without a model; the first start and one past the
# set-up) and their cold parts, one mangled name a line: the link
# lays them out at the front of the module's code. Written by
# tools/startordnung.py; a stale line is passed over.
"""

DATENORDNER = ("HOME", "APPDATA", "LOCALAPPDATA", "PROGRAMDATA", "USERPROFILE", "XDG_CONFIG_HOME",
               "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME")


def rechenzeit(pid):
    """Processor ticks the process used so far; None once it is gone."""
    try:
        with open(f"/proc/{pid}/stat", encoding="ascii") as f:
            felder = f.read().rsplit(")", 1)[1].split()
        return int(felder[11]) + int(felder[12])
    except (OSError, IndexError, ValueError):
        return None


def aufzeichnen(programm, ausgabe, hoechstens, nachlauf, eingerichtet):
    wurzel = tempfile.mkdtemp(prefix="quorvel-startordnung-")
    umgebung = dict(os.environ, QT_QPA_PLATFORM="offscreen", QUORVEL_SCHREIBSPERRE="1",
                    QUORVEL_SINGLE_PORT=str(50000 + os.getpid() % 10000))
    for name in DATENORDNER:
        os.makedirs(os.path.join(wurzel, name))
        umgebung[name] = os.path.join(wurzel, name)
    if eingerichtet:
        os.makedirs(os.path.join(wurzel, "APPDATA", "Quorvel"))
        with open(os.path.join(wurzel, "APPDATA", "Quorvel", "config.json"), "w", encoding="utf-8") as f:
            f.write('{"onboarded": true}')
    lauf = subprocess.Popen(["valgrind", "--tool=callgrind", "--demangle=no", "--dump-line=no",
                             "--compress-strings=no", "--compress-pos=no", f"--callgrind-out-file={ausgabe}",
                             programm], env=umgebung, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        zuletzt, ruhig = rechenzeit(lauf.pid), 0
        ende = time.monotonic() + hoechstens
        while ruhig < 3 and time.monotonic() < ende:
            time.sleep(1)
            jetzt = rechenzeit(lauf.pid)
            if jetzt is None:
                raise SystemExit("the program ended during its start")
            ruhig = ruhig + 1 if jetzt - zuletzt < 5 else 0
            zuletzt = jetzt
        time.sleep(nachlauf)
        subprocess.run(["callgrind_control", "--dump", str(lauf.pid)], check=True, stdout=subprocess.DEVNULL)
    finally:
        lauf.send_signal(signal.SIGKILL)
        lauf.wait()
        shutil.rmtree(wurzel, ignore_errors=True)


def gelaufen(aufzeichnungen, modul):
    """Names of the module's functions with any cost in the recordings."""
    namen = set()
    for datei in aufzeichnungen:
        objekt = ""
        with open(datei, encoding="utf-8", errors="replace") as f:
            for zeile in f:
                if zeile.startswith("ob="):
                    objekt = zeile[3:].strip()
                elif zeile.startswith("fn=") and os.path.basename(objekt) == modul:
                    # "'2" marks a recursion level of the same function.
                    namen.add(zeile[3:].strip().split("'")[0])
    return namen


def funktionen(modul_pfad):
    """The names of the module's functions."""
    namen = set()
    aus = subprocess.run(["nm", "--defined-only", modul_pfad], check=True, capture_output=True, text=True).stdout
    for zeile in aus.splitlines():
        teile = zeile.split()
        if len(teile) == 3 and teile[1] in "tTwW":
            namen.add(teile[2])
    return namen


def reihe(gelaufene, vorhanden):
    """The lines of the list: each function that ran, and its cold part where
    the module has one."""
    namen = set(gelaufene) & vorhanden
    return namen | {name + ".cold" for name in namen if name + ".cold" in vorhanden}


def main():
    teil = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    teil.add_argument("--build", default="build", help="the build folder (default: build)")
    teil.add_argument("--ausgabe", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src",
                                                          "app", "anlauf", "startordnung.txt"))
    teil.add_argument("--hoechstens", type=int, default=600, help="seconds the start may take under callgrind")
    teil.add_argument("--nachlauf", type=int, default=30, help="seconds recorded at rest after the start")
    args = teil.parse_args()
    programm = os.path.join(args.build, "bin", "Quorvel-Daza")
    modul_pfad = os.path.join(args.build, "bin", "quorvel_programm.so")
    with tempfile.TemporaryDirectory(prefix="quorvel-startordnung-") as ordner:
        for eingerichtet in (False, True):
            ausgabe = os.path.join(ordner, f"callgrind.out.{int(eingerichtet)}")
            aufzeichnen(programm, ausgabe, args.hoechstens, args.nachlauf, eingerichtet)
        aufzeichnungen = [os.path.join(ordner, n) for n in os.listdir(ordner) if n.startswith("callgrind.out")]
        namen = reihe(gelaufen(aufzeichnungen, os.path.basename(modul_pfad)), funktionen(modul_pfad))
    if not namen:
        raise SystemExit("no function of the module ran: was the program built?")
    with open(args.ausgabe, "w", encoding="utf-8") as f:
        f.write(KOPF)
        f.writelines(name + "\n" for name in sorted(namen))
    print(f"{len(namen)} functions and cold parts written to {os.path.normpath(args.ausgabe)}")


if __name__ == "__main__":
    main()
