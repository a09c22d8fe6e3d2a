#include "dictation/nachbearbeitung_modell/einstufung.h"

#include <system_error>

#include "dictation/nachbearbeitung_modell/dateien.h"
#include "dictation/nachbearbeitung_modell/dauer.h"
#include "dictation/nachbearbeitung_modell/haeppchen.h"
#include "dictation/textrules/muster.h"
#include "platform/cpu_info.h"
#include "platform/disk_space.h"
#include "platform/memory_status.h"
#include "platform/presence.h"

namespace quorvel::nachbearbeitung_modell {

namespace {

using Json = nlohmann::ordered_json;

constexpr double GIB = 1073741824.0;

std::string als_text(const Json& cfg, const char* key) {
  if (!cfg.is_object() || !cfg.contains(key) || cfg[key].is_null()) return {};
  return textrules::u8(textrules::als_text(cfg[key]));
}

Json gruppen_wert(const Json& cl, const char* key, const Json& standard) {
  return cl.is_object() && cl.contains(key) ? cl[key] : standard;
}

std::string platz_satz(const Sprosse& sp) {
  return std::to_string((sp.datei_bytes() + PLATZ_RESERVE) / 1048576) + " MB Platz";
}

// The checks a rung can never get past, shared by both questions in the
// order they are asked.
std::string prozessor_fehlt(const Sprosse& sp, const Umgebung& u) {
  return sp.braucht_avx2 && !u.avx2 ? "ein neuerer Prozessor" : "";
}

std::string speicher_fehlt(const Sprosse& sp, const Umgebung& u) {
  if (u.ram_frei_gb > 0.0 && u.ram_frei_gb < sp.ram_frei_min) {
    return _komma(sp.ram_frei_min, 1) + " GB freier Arbeitsspeicher";
  }
  return {};
}

std::string platz_fehlt(const Sprosse& sp, const Umgebung& u) {
  if (u.platz_frei > 0 && u.platz_frei < sp.datei_bytes() + PLATZ_RESERVE) return platz_satz(sp);
  return {};
}

std::string hoeher_satz(const std::optional<double>& s, const std::optional<double>& s_hoch) {
  if (!s_hoch) return {};
  const std::string vorn = "Eine Stufe hoeher kannst du trotzdem waehlen; sie ";
  if (!s) return vorn + "braucht hier rund " + _komma(*s_hoch) + " Sekunden je Diktat.";
  if (_komma(*s) == _komma(*s_hoch)) return vorn + "kostet hier nicht mehr Zeit.";
  return vorn + "braucht hier rund " + _komma(*s_hoch) + " Sekunden statt " + _komma(*s) + ".";
}

std::string warnung_fuer(const Sprosse& getragen, const Umgebung& u) {
  if (u.am_netz == false) {
    return "Dieses Geraet laeuft auf Akku. Jede Nachbesserung rechnet bei jedem Diktat mit und verkuerzt die "
           "Akkulaufzeit.";
  }
  if (getragen.braucht_modell() && u.ram_frei_gb > 0.0 && u.ram_frei_gb < getragen.ram_frei_min + 0.5) {
    return "Im Moment sind nur " + _komma(u.ram_frei_gb) +
           " GB Arbeitsspeicher frei. Schliesse grosse Programme, sonst faengt Windows an, Teile davon auf die "
           "Festplatte auszulagern - und dann wird alles langsam, nicht nur die Nachbesserung.";
  }
  if (u.t_fenster_s > T_FENSTER_HINWEIS) {
    return "Dieser Rechner braucht schon fuer die Spracherkennung rund " + _komma(u.t_fenster_s, 0) +
           " Sekunden je Diktat. Die Nachbesserung kommt dazu.";
  }
  return {};
}

}  // namespace

Umgebung umgebung_lesen(const Json& cfg, bool messen) {
  Umgebung u;
  // One reading of the processor table serves the cores and the feature.
  platform::CpuFacts cpu;
  try {
    cpu = platform::cpu_facts();
  } catch (...) {
  }
  try {
    u.ram_gb = static_cast<double>(platform::total_physical_memory()) / GIB;
    try {
      u.ram_frei_gb = static_cast<double>(platform::available_physical_memory()) / GIB;
    } catch (const std::exception&) {
      u.ram_frei_gb = 0.0;
    }
    u.phys_kerne = cpu.physical_cores > 0 ? cpu.physical_cores : cpu.logical_cores;
  } catch (...) {
  }
  try {
    // The one answer every part of the program gets: the desktop's power
    // service where it runs, the kernel's supplies otherwise.
    const auto strom = platform::GetSystemPowerStatus();
    u.am_netz = strom.ok() && strom.value.on_battery ? std::optional<bool>(!*strom.value.on_battery) : std::nullopt;
  } catch (...) {
    u.am_netz = std::nullopt;
  }
  u.avx2 = cpu.avx2;
  try {
    std::error_code fehler;
    const auto frei = platform::free_bytes(_modell_ordner(), fehler);
    u.platz_frei = fehler ? 0 : static_cast<std::int64_t>(frei);
  } catch (...) {
    u.platz_frei = 0;
  }
  u.gemm_gflops = als_zahl(cfg, "sprosse_gemm_gflops");
  if (u.gemm_gflops <= 0.0 && messen) u.gemm_gflops = gemm_gflops();
  u.bench_status = als_text(cfg, "bench_status");
  u.t_fenster_s = als_zahl(cfg, "t_fenster_s");
  return u;
}

double gemm_bei_bedarf(const Json& cfg, const Schreibe& schreibe) {
  const double alt = als_zahl(cfg, "sprosse_gemm_gflops");
  const std::string jetzt = als_text(cfg, "hw_fingerprint");
  if (alt > 0.0 && als_text(cfg, "sprosse_gemm_hw") == jetzt) return alt;
  const double neu = gemm_gflops();
  if (neu > 0.0) {
    schreibe("sprosse_gemm_gflops", neu);
    schreibe("sprosse_gemm_hw", jetzt);
  }
  return neu;
}

std::string _traegt(const Sprosse& sp, const Umgebung& u) {
  if (!sp.braucht_modell()) return {};
  if (auto fehlt = prozessor_fehlt(sp, u); !fehlt.empty()) return fehlt;
  if (u.gemm_gflops < sp.gemm_ab) return "mehr Rechenleistung";
  if (auto fehlt = speicher_fehlt(sp, u); !fehlt.empty()) return fehlt;
  if (u.phys_kerne > 0 && u.phys_kerne < sp.kerne_min) return std::to_string(sp.kerne_min) + " Rechenkerne";
  return platz_fehlt(sp, u);
}

std::string _unmoeglich(const Sprosse& sp, const Umgebung& u) {
  if (!sp.braucht_modell()) return {};
  if (auto fehlt = prozessor_fehlt(sp, u); !fehlt.empty()) return fehlt;
  if (auto fehlt = speicher_fehlt(sp, u); !fehlt.empty()) return fehlt;
  return platz_fehlt(sp, u);
}

const Sprosse& hoechste_sprosse(const Umgebung& u) {
  const Sprosse& oberste = SPROSSEN.back();
  if (u.gemm_gflops >= oberste.gemm_ab || u.vram_frei_gb >= VRAM_SPROSSE7_GB) {
    // Speed is settled by now; the other needs still count.
    Sprosse ohne_tempo = oberste;
    ohne_tempo.gemm_ab = 0.0;
    if (_traegt(ohne_tempo, u).empty()) return oberste;
  }
  for (auto it = SPROSSEN.rbegin() + 1; it != SPROSSEN.rend(); ++it) {
    if (_traegt(*it, u).empty()) return *it;
  }
  return SPROSSEN.front();
}

const Sprosse& hoechste_wahl(const Umgebung& u) {
  const Sprosse& getragen = hoechste_sprosse(u);
  // One rung above, never more: the time roughly doubles per rung.
  const Sprosse* naechste = sprosse(getragen.nummer + 1);
  return naechste != nullptr && _unmoeglich(*naechste, u).empty() ? *naechste : getragen;
}

Einstufung einstufung(const Json& cfg, const Umgebung* umgebung) {
  const Umgebung u = umgebung != nullptr ? *umgebung : umgebung_lesen(cfg);
  const bool gemessen = u.gemm_gflops > 0.0;
  const Sprosse& getragen = hoechste_sprosse(u);
  std::vector<std::string> gruende;
  if (gemessen) {
    gruende.push_back("Quorvel hat die Rechenleistung dieses Prozessors gemessen: " + _komma(u.gemm_gflops, 0) +
                      " Milliarden Rechenschritte je Sekunde.");
  } else {
    gruende.emplace_back(
        "Quorvel konnte die Rechenleistung dieses Rechners nicht messen. Solange das so ist, laeuft die "
        "Nachbesserung nach Regeln - die braucht keine Messung und kostet nichts.");
  }
  const auto s = dauer_s(getragen, BEZUGSWOERTER, u.gemm_gflops);
  if (s) {
    gruende.push_back("Hier braucht das rund " + _komma(*s) + " Sekunden je Diktat von " +
                      std::to_string(BEZUGSWOERTER) + " Woertern.");
  }
  std::string fehlt;
  if (const Sprosse* hoeher = sprosse(getragen.nummer + 1)) {
    fehlt = _traegt(*hoeher, u);
    if (fehlt.empty()) fehlt = "mehr Rechenleistung";
  }
  const Sprosse& wahl = hoechste_wahl(u);
  if (wahl.nummer > getragen.nummer) {
    if (auto satz = hoeher_satz(s, dauer_s(wahl, BEZUGSWOERTER, u.gemm_gflops)); !satz.empty()) {
      gruende.push_back(std::move(satz));
    }
  }
  return {.sprosse = &getragen,
          .gruende = std::move(gruende),
          .fehlt_fuer_hoeher = std::move(fehlt),
          .warnung = warnung_fuer(getragen, u),
          .gemm = u.gemm_gflops,
          .gemessen = gemessen,
          .wahl_bis = wahl.nummer};
}

const Sprosse& sprosse_von(const Json& cl, const Einstufung* einst) {
  // Who switches the cleanup off wants the raw text.
  if (!textrules::wahr(gruppen_wert(cl, "enabled", true)) ||
      !textrules::wahr(gruppen_wert(cl, "nachbearbeitung", true))) {
    return SPROSSEN.front();
  }
  const Sprosse& getragen = einst != nullptr ? *einst->sprosse : SPROSSEN.front();
  const std::string wahl = normiert(gruppen_wert(cl, "sprosse", AUTOMATISCH));
  const Sprosse* ziel = &getragen;
  if (!wahl.empty() && wahl != AUTOMATISCH) {
    if (const Sprosse* benannt = sprosse(Json(wahl))) ziel = benannt;
  }
  const int grenze = hoechste_wahl_nummer(einst);
  if (ziel->nummer > grenze) {
    const Sprosse* gekappt = sprosse(grenze);
    ziel = gekappt != nullptr ? gekappt : &getragen;
  }
  // The choice may have come with a synchronised account onto a machine
  // where nobody agreed to a download.
  if (ziel->braucht_modell() && !textrules::wahr(gruppen_wert(cl, "sprosse_bestaetigt", false))) {
    return SPROSSEN.front();
  }
  // No rung is reported as running whose file cannot exist.
  if (!ziel->freigegeben()) return SPROSSEN.front();
  return *ziel;
}

Json zeichen_stand(const Json& cl, const Einstufung* einst) {
  const Sprosse& laeuft = sprosse_von(cl, einst);
  const int grenze = hoechste_wahl_nummer(einst);
  Json stufen = Json::array();
  Json waehlbar = Json::array();
  Json grund = Json::object();
  for (const int n : SICHTBARE_SPROSSEN) {
    const Sprosse* sp = sprosse(n);
    if (sp == nullptr) continue;
    stufen.push_back(n);
    if (!sp->freigegeben()) {
      grund[std::to_string(n)] = GRUND_OFFEN;
    } else if (n > grenze) {
      grund[std::to_string(n)] = GRUND_SCHWACH;
    } else {
      waehlbar.push_back(n);
    }
  }
  std::string wahl = normiert(gruppen_wert(cl, "sprosse", AUTOMATISCH));
  if (wahl.empty()) wahl = AUTOMATISCH;
  const bool gesperrt = waehlbar.size() < 2;
  Json stand = Json::object();
  stand["stufen"] = std::move(stufen);
  stand["laeuft"] = sichtbare_sprosse(laeuft.nummer);
  stand["wahl"] = wahl;
  stand["waehlbar"] = std::move(waehlbar);
  stand["grund"] = std::move(grund);
  stand["gesperrt"] = gesperrt;
  return stand;
}

}  // namespace quorvel::nachbearbeitung_modell
