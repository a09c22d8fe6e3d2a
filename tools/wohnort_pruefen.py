#!/usr/bin/env python3
"""Fails where code does not live where its folder says: a file of one
src/app folder that defines members of a class declared in another src/app
folder, a file whose namespace is not the one its folder names, and a
src/app folder that names no namespace here.

kreise_pruefen.py runs these checks with its own; on its own:
    wohnort_pruefen.py --quellen SOURCE_DIR"""
import argparse
import os
import re
import sys

# The folders whose namespace follows the folder's name; a folder below one
# of them may nest its own namespace inside (startseite/raster). Every folder
# of the program is listed, so a new one has to say where its names live.
# The engine wiring says app_engines: quorvel::engines is the dictation's.
NAMENSRAEUME = {
    "src/app/anlauf": "quorvel::anlauf",
    "src/app/controller": "quorvel::controller",
    "src/app/diktat": "quorvel::diktat",
    "src/app/engines": "quorvel::app_engines",
    "src/app/fenster": "quorvel::fenster",
    "src/app/start": "quorvel::start",
    "src/app/verdrahtung": "quorvel::verdrahtung",
    "src/ui/startseite": "quorvel::startseite",
}

# The folders of the program, each holding the members of the classes it
# declares.
KLASSEN_WURZEL = "src/app"

QUELLEN = (".h", ".hpp", ".cpp", ".cc")

KLASSE = re.compile(
    r"^[ \t]*(?:template\s*<[^;{}]*>\s*)?(?:class|struct)\s+(?:\[\[[^\]]*\]\]\s*)?"
    r"(?:[A-Z_][A-Z0-9_]*\s+)?([A-Za-z_]\w*)\s*(?:final\s*)?(?::(?!:)[^;{]*)?\{",
    re.M)
# A definition starts a line: a namespace's body is not indented here, a
# call or a use inside a body is.
MITGLIED = re.compile(
    r"^(?=\S)(?!using\b|return\b|typedef\b|namespace\b|friend\b)"
    r"(?:template\s*<[^;{}]*>\s*)?[^;{}()=#\n]*?"
    r"\b([A-Za-z_]\w*)::(~?[A-Za-z_]\w*|operator\s*[^\s(]+)\s*(?:\(|=|\{|;)",
    re.M)
VERSCHACHTELT = re.compile(r"^(?:class|struct|union|enum(?:\s+class)?)\s+([A-Za-z_]\w*)::\w+", re.M)
NAMENSRAUM = re.compile(r"\bnamespace\s+([A-Za-z_][\w:]*)\s*\{")
VORAUS = re.compile(r"^\s*(?:(?:class|struct|union|enum(?:\s+class)?)\s+\w+(?:\s*:\s*[\w:]+)?\s*;\s*)*$")


def ohne_kommentare(text):
    """Comments, string and character literals and preprocessor lines
    blanked, line breaks kept, so positions still give line numbers."""
    aus, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            aus.append("\n" * text.count("\n", i, j))
            i = j
        elif c == "R" and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            auf = text.find("(", i + 2)
            ende = text.find(")" + text[i + 2:auf] + '"', auf)
            j = n if auf < 0 or ende < 0 else ende + auf - i
            aus.append('""' + "\n" * text.count("\n", i, j))
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            aus.append(c + c)
            i = j + 1
        elif c == "#" and (i == 0 or text[i - 1] == "\n"):
            j = i
            while True:
                k = text.find("\n", j)
                if k < 0:
                    j = n
                    break
                if text[k - 1] != "\\":
                    j = k
                    break
                aus.append("\n")
                j = k + 1
            i = j
        else:
            aus.append(c)
            i += 1
    return "".join(aus)


def dateien(wurzel):
    for ordner, unter, namen in os.walk(wurzel):
        unter.sort()
        for name in sorted(namen):
            if name.endswith(QUELLEN):
                yield os.path.join(ordner, name)


def zeile(text, stelle):
    return text.count("\n", 0, stelle) + 1


def fremde_mitglieder(quellen):
    """(file, line, class, folders declaring it) for each member defined
    outside the folder that declares its class."""
    wurzel = os.path.join(quellen, KLASSEN_WURZEL)
    if not os.path.isdir(wurzel):
        return []
    texte, deklariert = {}, {}
    for pfad in dateien(wurzel):
        rel = os.path.relpath(pfad, quellen).replace(os.sep, "/")
        ordner = rel[len(KLASSEN_WURZEL) + 1:].split("/")[0]
        with open(pfad, encoding="utf-8", errors="replace") as f:
            text = ohne_kommentare(f.read())
        texte[rel] = (ordner, text)
        if rel.endswith((".h", ".hpp")):
            for m in KLASSE.finditer(text):
                deklariert.setdefault(m.group(1), set()).add(ordner)
    funde = []
    for rel, (ordner, text) in sorted(texte.items()):
        for muster in (MITGLIED, VERSCHACHTELT):
            for m in muster.finditer(text):
                klasse = m.group(1)
                wo = deklariert.get(klasse)
                # A name declared in the file's own folder may be another
                # class of the same name; nothing here can tell them apart.
                if wo and ordner not in wo:
                    funde.append((rel, zeile(text, m.start()), klasse, tuple(sorted(wo))))
    return sorted(set(funde))


def namensraum_fuer(rel):
    for ordner, raum in NAMENSRAEUME.items():
        if rel.startswith(ordner + "/"):
            return ordner, raum
    return None, None


def block_ende(text, auf):
    tiefe = 0
    for i in range(auf, len(text)):
        if text[i] == "{":
            tiefe += 1
        elif text[i] == "}":
            tiefe -= 1
            if tiefe == 0:
                return i
    return len(text)


def fremde_namensraeume(quellen):
    """(file, line, namespace, expected) for each outermost named namespace
    of a listed folder's file that is not the folder's own. A block that only
    forward-declares another module's classes is allowed."""
    funde = []
    for ordner, raum in NAMENSRAEUME.items():
        wurzel = os.path.join(quellen, ordner)
        if not os.path.isdir(wurzel):
            continue
        for pfad in dateien(wurzel):
            rel = os.path.relpath(pfad, quellen).replace(os.sep, "/")
            with open(pfad, encoding="utf-8", errors="replace") as f:
                text = ohne_kommentare(f.read())
            i = 0
            while True:
                m = NAMENSRAUM.search(text, i)
                if not m:
                    break
                auf = m.end() - 1
                ende = block_ende(text, auf)
                name = m.group(1)
                eigen = name == raum or name.startswith(raum + "::")
                if not eigen and not VORAUS.match(text[auf + 1:ende]):
                    funde.append((rel, zeile(text, m.start()), name, raum))
                i = ende + 1
    return funde


def ungelistete_ordner(quellen):
    """The folders of the program that the namespace table does not name."""
    wurzel = os.path.join(quellen, KLASSEN_WURZEL)
    if not os.path.isdir(wurzel):
        return []
    return sorted(f"{KLASSEN_WURZEL}/{name}" for name in os.listdir(wurzel)
                  if os.path.isdir(os.path.join(wurzel, name)) and f"{KLASSEN_WURZEL}/{name}" not in NAMENSRAEUME)


def pruefe(quellen):
    """The lines to report; empty when everything lives where it should."""
    aus, je_datei = [], {}
    for ordner in ungelistete_ordner(quellen):
        aus.append(f"{ordner}: a folder of the program without its namespace in wohnort_pruefen.py's table")
    for rel, nr, klasse, wo in fremde_mitglieder(quellen):
        je_datei.setdefault((rel, klasse, wo), []).append(nr)
    for (rel, klasse, wo), zeilen in sorted(je_datei.items()):
        ziele = ", ".join(f"{KLASSEN_WURZEL}/{o}" for o in wo)
        aus.append(f"{rel}:{min(zeilen)}: defines {len(zeilen)} member(s) of {klasse}, which {ziele} declares;"
                   " they belong there")
    for rel, nr, name, raum in fremde_namensraeume(quellen):
        aus.append(f"{rel}:{nr}: namespace {name}, but its folder's is {raum}")
    return aus


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--quellen", required=True, help="the source tree")
    a = p.parse_args()
    fehler = pruefe(a.quellen)
    for f in fehler:
        print(f)
    if fehler:
        return 1
    print("every name lives in its folder")
    return 0


if __name__ == "__main__":
    sys.exit(main())
