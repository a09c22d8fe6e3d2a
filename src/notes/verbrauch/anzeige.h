#pragma once

#include "notes/verbrauch/werte.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The ready-made display data of the usage page's top: the status line, the
// five tiles with their traffic-light levels and the split by part. They only
// read the samples their caller took from the ring under its lock.
namespace quorvel::sprachnotizen::verbrauch {

// One box of the status line or one tile.
struct Anzeige {
  std::string name;
  double zahl = -1.0;  // -1.0 absent; MiB for memory, percent otherwise
  bool speicher = false;
  bool ganz = false;
  int stufe = -1;  // 0 green, 1 orange, 2 red, -1 no value
  std::string tipp;
  std::string beschreibung;
};

// One part of the feature in the split of one quantity.
struct Anteil {
  std::string name;
  std::string hinweis;
  std::string wert;
  double anteil = 0.0;
  bool aktiv = true;
};

struct TeileWahl {
  bool titel_lokal = true;
  bool erkennung_groq = false;
};

int stufe(int g, std::optional<double> wert, std::optional<std::int64_t> ram_gesamt);
std::string wert_text(int g, std::optional<double> v);

// RAM, CPU and GPU from the last up to three samples, oldest first.
std::vector<Anzeige> oben(const std::vector<Probe>& letzte);
// One tile per quantity of GROESSEN from the newest sample (none: nothing yet).
std::vector<Anzeige> kacheln(const Probe* neueste);
// One row per part of TEILE.
std::vector<Anteil> teile(const Probe* neueste, int g, const TeileWahl& wahl = {});

namespace intern {
Anzeige wert(int g, const std::string& name, std::optional<double> v, std::optional<std::int64_t> rg,
             const std::string& tipp);
}  // namespace intern

}  // namespace quorvel::sprachnotizen::verbrauch
