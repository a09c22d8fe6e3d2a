#pragma once

#include <cstdint>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// The header record a recording session writes as sitzung.json at every
// header write: its keys in their fixed order, durations rounded as the
// file shows them, texts that are not set empty, never null.
namespace quorvel::sitzung {

struct AngabenStand {
  nlohmann::ordered_json mikro_pegel = nlohmann::ordered_json::object();
  std::string kennung;
  std::string zustand;  // "laeuft", "pause", "aufgenommen" or "fehler"
  std::string quelle;   // "mikro", "pc" or "beides"
  std::vector<std::string> spuren;
  std::string begonnen;
  std::int64_t abtastpunkte = 0;
  double stand_s = 0.0;
  std::string stand_um;
  std::map<std::string, int> quellen_neu;
  std::int64_t erkennung_rahmen = 0;
  std::vector<std::int64_t> pausen;
  std::map<std::string, std::string> geraete;
  std::vector<double> marken;
  std::string ziel_ordner;
  std::string qualitaet_gewaehlt;
  nlohmann::ordered_json bild_gewaehlt = "";  // a name or a number
  std::string bild_datei;
  std::string bild_fehler;
  std::string bild_hinweis;
  int bild_neustarts = 0;
  std::string owner_key;
};

nlohmann::ordered_json angaben(const AngabenStand& s);

// Local time with its UTC offset, to the second: 2026-03-01T10:00:00+01:00.
std::string lokal_iso(std::time_t t);

}  // namespace quorvel::sitzung
