#!/usr/bin/env python3
"""The checker that keeps names in their folders: each case is a small
source tree of its own and the findings it must give (a file and the words
its line carries), or none."""
import os
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import wohnort_pruefen  # noqa: E402

KLASSE = """#pragma once
namespace quorvel::controller {
class Controller : public Basis {
 public:
  void a();
  struct Abschluss;
};
}  // namespace quorvel::controller
"""

DIKTAT_H = """#pragma once
namespace quorvel::fenster {
class Balken;
}  // namespace quorvel::fenster

namespace quorvel::diktat {
template <class T>
class Gesperrt {
  T wert;
};
struct Lauf {
  int ersatz() const;
};
}  // namespace quorvel::diktat
"""

# (name, {path: text}, [(path, words in the finding)])
FAELLE = [
    ("a member defined in another folder",
     {"src/app/diktat/weg.cpp": "namespace quorvel::diktat {\n}\nvoid Controller::a() {\n}\n"},
     [("src/app/diktat/weg.cpp:3", "Controller")]),
    ("a nested class defined in another folder",
     {"src/app/diktat/abschluss.h": "struct Controller::Abschluss {\n  int x;\n};\n"},
     [("src/app/diktat/abschluss.h:1", "Controller")]),
    ("a member of the dictation's run defined by the controller",
     {"src/app/controller/lauf.cpp": "namespace quorvel::controller {\nint diktat::Lauf::ersatz() const { return 1; }\n}\n"},
     [("src/app/controller/lauf.cpp:2", "Lauf")]),
    ("a member in its own folder",
     {"src/app/controller/a.cpp": "namespace quorvel::controller {\nvoid Controller::a() {}\n}\n"},
     []),
    ("calls, signal pointers, nested types and comments name a class without defining it",
     {"src/app/controller/b.cpp": (
         "namespace quorvel::controller {\n"
         "void Controller::a() {\n"
         "  connect(b, &Hauptbruecke::geaendert, this, &Controller::a);\n"
         "  Hauptbruecke::Anfang anfang;\n"
         "  Hauptbruecke::statisch();\n"
         "}\n"
         "// Hauptbruecke::fruehere(); lived here once\n"
         "/*\nHauptbruecke::auch(int) {\n*/\n"
         "const char* t = \"Hauptbruecke::wort(\";\n"
         "}  // namespace quorvel::controller\n"),
      "src/app/fenster/hauptbruecke.h": "namespace quorvel::fenster {\nclass Hauptbruecke : public QObject {\n};\n}\n"},
     []),
    ("a namespace that is not the folder's",
     {"src/app/diktat/c.cpp": "namespace quorvel::start {\nint x;\n}  // namespace quorvel::start\n"},
     [("src/app/diktat/c.cpp:1", "quorvel::start")]),
    ("a nested namespace and a subfolder's own, and a foreign block that only forward-declares",
     {"src/app/diktat/d.h": "namespace quorvel::audio {\nclass Aufnahme;\nstruct Ton;\n}\n"
                            "namespace quorvel::diktat::mikrofon {\nint y;\n}\n",
      "src/ui/startseite/raster/r.cpp": "namespace quorvel::startseite::raster {\nint z;\n}\n"},
     []),
    ("every folder of the program in its own namespace",
     {"src/app/fenster/f.h": "namespace quorvel::fenster {\nint f;\n}\n",
      "src/app/engines/e.h": "namespace quorvel::app_engines {\nint e;\n}\n",
      "src/app/verdrahtung/v.h": "namespace quorvel::verdrahtung::nachbarn {\nint v;\n}\n",
      "src/app/start/s.h": "namespace quorvel::start::zustellung {\nint s;\n}\n",
      "src/app/modul.cpp": "int main() {}\n"},
     []),
    ("the start's namespace in the other folders, and the dictation's engines in the program's",
     {"src/app/fenster/g.h": "namespace quorvel::start {\nclass Hauptbruecke {\n};\n}\n",
      "src/app/controller/h.cpp": "namespace quorvel::start {\nint h;\n}\n",
      "src/app/verdrahtung/w.cpp": "namespace quorvel::start::nachbarn {\nint w;\n}\n",
      "src/app/engines/i.cpp": "namespace quorvel::engines {\nint i;\n}\n"},
     [("src/app/controller/h.cpp:1", "quorvel::controller"), ("src/app/engines/i.cpp:1", "quorvel::app_engines"),
      ("src/app/fenster/g.h:1", "quorvel::fenster"), ("src/app/verdrahtung/w.cpp:1", "quorvel::verdrahtung")]),
    ("a start module beside the start's namespace",
     {"src/app/start/sitzungsende.h": "namespace quorvel::sitzungsende {\nvoid j();\n}\n"},
     [("src/app/start/sitzungsende.h:1", "quorvel::start")]),
    ("a new folder of the program that the table does not name",
     {"src/app/neu/k.cpp": "namespace quorvel::neu {\nint k;\n}\n"},
     [("src/app/neu", "table")]),
    ("a foreign block that defines more than declarations",
     {"src/app/diktat/e.h": "namespace quorvel::audio {\nclass Aufnahme;\ninline int f() { return 1; }\n}\n"},
     [("src/app/diktat/e.h:1", "quorvel::audio")]),
]


def baum(wurzel, dateien):
    grund = {"src/app/controller/controller.h": KLASSE, "src/app/diktat/diktatlauf.h": DIKTAT_H}
    for rel, text in {**grund, **dateien}.items():
        pfad = os.path.join(wurzel, rel)
        os.makedirs(os.path.dirname(pfad), exist_ok=True)
        with open(pfad, "w", encoding="utf-8") as f:
            f.write(text)


class WohnortPruefen(unittest.TestCase):
    def test_faelle(self):
        for name, dateien, erwartet in FAELLE:
            with self.subTest(name), tempfile.TemporaryDirectory() as wurzel:
                baum(wurzel, dateien)
                funde = wohnort_pruefen.pruefe(wurzel)
                self.assertEqual(len(funde), len(erwartet), funde)
                for fund, (ort, wort) in zip(sorted(funde), sorted(erwartet)):
                    self.assertTrue(fund.startswith(ort + ":"), fund)
                    self.assertIn(wort, fund)


if __name__ == "__main__":
    unittest.main()
