#include "sessions/sitzung/angaben.h"

#include <cstdio>
#include <cstdlib>

#include "core/gerundet.h"
#include "sessions/besitzer_kennung.h"
#include "sessions/sitzung/mischung.h"
#include "sessions/sitzung/ordner.h"

namespace quorvel::sitzung {

nlohmann::ordered_json angaben(const AngabenStand& s) {
  nlohmann::ordered_json a;
  a["mikro_pegel"] = s.mikro_pegel.is_object() ? s.mikro_pegel : nlohmann::ordered_json::object();
  a["version"] = 1;
  a["kennung"] = s.kennung;
  a["zustand"] = s.zustand;
  a["quelle"] = s.quelle;
  a["spuren"] = s.spuren;
  a["begonnen"] = s.begonnen;
  a["ton"] = 2;
  a["rate"] = RATE;
  a["aufnahme_rate"] = RATE;
  nlohmann::ordered_json kanaele = nlohmann::ordered_json::object();
  for (const auto& spur : s.spuren) kanaele[spur] = spur == SPUR_DESKTOP ? 2 : 1;
  a["kanaele"] = kanaele;
  a["abtastpunkte"] = s.abtastpunkte;
  a["dauer_s"] = zahl::gerundet(static_cast<double>(s.abtastpunkte) / RATE, 3);
  a["stand_s"] = zahl::gerundet(s.stand_s, 1);
  a["stand_um"] = s.stand_um;
  nlohmann::ordered_json neu = nlohmann::ordered_json::object();
  for (const auto& [spur, n] : s.quellen_neu)
    if (n > 0) neu[spur] = n;
  a["quellen_neu"] = neu;
  a["erkennung_rahmen"] = s.erkennung_rahmen;
  a["pausen"] = s.pausen;
  nlohmann::ordered_json geraete = nlohmann::ordered_json::object();
  for (const auto& [spur, name] : s.geraete) geraete[spur] = name;
  a["geraete"] = geraete;
  nlohmann::ordered_json marken = nlohmann::ordered_json::array();
  for (double m : s.marken) marken.push_back(zahl::gerundet(m, 1));
  a["marken"] = marken;
  a["ziel_ordner"] = s.ziel_ordner;
  a["qualitaet_gewaehlt"] =
      s.qualitaet_gewaehlt == "beste" || s.qualitaet_gewaehlt == "kompakt" ? s.qualitaet_gewaehlt : std::string();
  a["bild_gewaehlt"] = s.bild_gewaehlt.is_string() || s.bild_gewaehlt.is_number_integer() ? s.bild_gewaehlt
                                                                                           : nlohmann::ordered_json("");
  a["bild_datei"] = s.bild_datei;
  a["bild_fehler"] = s.bild_fehler;
  a["bild_hinweis"] = s.bild_hinweis;
  a["bild_neustarts"] = s.bild_neustarts;
  a["besitzer"] = besitzer_kennung(s.owner_key);
  return a;
}

std::string lokal_iso(std::time_t t) {
  std::tm lokal{};
  localtime_r(&t, &lokal);
  char zeit[32];
  std::strftime(zeit, sizeof zeit, "%Y-%m-%dT%H:%M:%S", &lokal);
  const long versatz = lokal.tm_gmtoff;
  const long v = std::labs(versatz);
  char rest[16];
  std::snprintf(rest, sizeof rest, "%c%02d:%02d", versatz < 0 ? '-' : '+', static_cast<int>(v / 3600 % 100),
                static_cast<int>(v % 3600 / 60));
  return std::string(zeit) + rest;
}

}  // namespace quorvel::sitzung
