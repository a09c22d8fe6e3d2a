#!/usr/bin/env python3
"""Fails on a cycle in the link graph of our own targets and on any two
top-level folders of src/ that include each other: an area builds on the
areas below it, never the other way round. It also runs wohnort_pruefen.py:
a name lives where its folder says."""
import argparse
import collections
import os
import re
import sys

# The source tree may be read-only and stays clean: no byte-code beside it.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wohnort_pruefen  # noqa: E402

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def kreise(kanten):
    """Strongly connected components with more than one member (Tarjan)."""
    index, tief, stapel, auf, aus = {}, {}, [], set(), []
    zaehler = [0]
    sys.setrecursionlimit(10000)

    def besuche(v):
        index[v] = tief[v] = zaehler[0]
        zaehler[0] += 1
        stapel.append(v)
        auf.add(v)
        for w in kanten.get(v, ()):
            if w not in index:
                besuche(w)
                tief[v] = min(tief[v], tief[w])
            elif w in auf:
                tief[v] = min(tief[v], index[w])
        if tief[v] == index[v]:
            teil = []
            while True:
                w = stapel.pop()
                auf.discard(w)
                teil.append(w)
                if w == v:
                    break
            if len(teil) > 1 or v in kanten.get(v, ()):
                aus.append(sorted(teil))

    for v in list(kanten):
        if v not in index:
            besuche(v)
    return aus


def ziel_kreise(graph_datei):
    kanten = collections.defaultdict(set)
    with open(graph_datei, encoding="utf-8") as f:
        for zeile in f:
            if "->" in zeile:
                a, b = (t.strip() for t in zeile.split("->", 1))
                kanten[a].add(b)
    return kreise(kanten)


def ordner_paare(quellen):
    wurzel = os.path.join(quellen, "src")
    bereiche = {d for d in os.listdir(wurzel) if os.path.isdir(os.path.join(wurzel, d))}
    belege = collections.defaultdict(list)
    for ordner, _, dateien in os.walk(wurzel):
        for name in dateien:
            if not name.endswith((".h", ".hpp", ".cpp", ".cc")):
                continue
            pfad = os.path.join(ordner, name)
            rel = os.path.relpath(pfad, wurzel)
            von = rel.split(os.sep)[0]
            with open(pfad, encoding="utf-8", errors="replace") as f:
                for zeile in f:
                    m = INCLUDE.match(zeile)
                    if not m:
                        continue
                    nach = m.group(1).split("/")[0]
                    if nach != von and nach in bereiche:
                        belege[(von, nach)].append(rel)
    paare = []
    for (von, nach), wo in sorted(belege.items()):
        if von < nach and (nach, von) in belege:
            paare.append((von, nach, wo[0], belege[(nach, von)][0]))
    return paare


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--quellen", required=True, help="the source tree")
    p.add_argument("--graph", help="ziel_graph.txt of a configured build folder")
    a = p.parse_args()
    fehler = 0
    if a.graph:
        for teil in ziel_kreise(a.graph):
            print("targets in a cycle: " + " -> ".join(teil))
            fehler += 1
    for von, nach, beleg1, beleg2 in ordner_paare(a.quellen):
        print(f"src/{von} and src/{nach} include each other: {beleg1}, {beleg2}")
        fehler += 1
    for zeile in wohnort_pruefen.pruefe(a.quellen):
        print(zeile)
        fehler += 1
    if fehler:
        return 1
    print("no cycles, every name in its folder")
    return 0


if __name__ == "__main__":
    sys.exit(main())
