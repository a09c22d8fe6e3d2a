#include "files/abschrift/lauf/lauf.h"

#include "core/file_ops.h"
#include "core/gerundet.h"
#include "core/logging.h"
#include "files/abschrift/dekodieren.h"
#include "files/abschrift/lauf/sperre.h"
#include "files/abschrift/namen.h"
#include "files/abschrift/sitzung_datei.h"
#include "files/abschrift/werte.h"
#include "sessions/sitzung/angaben.h"
#include "sessions/sitzung/ordner_sperre.h"

#include <cxxabi.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <typeinfo>

namespace quorvel::abschrift::lauf {

namespace {

namespace sd = sitzung_datei;
using fehler::AbschriftFehler;
using fehler::KonverterAbbruch;
using werte::einzeln;
using werte::feld;

logging::Channel& log() { return logging::get("quorvel.abschrift"); }

std::string art_von(const std::exception& e) {
  int status = 0;
  char* name = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
  std::string s = status == 0 && name ? name : typeid(e).name();
  std::free(name);
  return s;
}

double zahl_oder_null(const Json& j, const char* feld) {
  if (!j.is_object() || !j.contains(feld) || !j[feld].is_number()) return 0.0;
  return j[feld].get<double>();
}




T satz_erkennung() {
  return T("abschrift.m.erkennung", "Die Spracherkennung ist gerade nicht bereit. Versuche es gleich noch einmal.");
}

bool gesetzt(const fehler::AbbruchArg& abbruch) {
  try {
    fehler::pruefe_abbruch(abbruch);
    return false;
  } catch (const KonverterAbbruch&) {
    return true;
  }
}

struct Nachlauf {
  std::mutex m;
  std::vector<std::shared_ptr<Erkennungslauf>> laeufer;
};
Nachlauf& nachlauf() {
  static Nachlauf n;
  return n;
}

class Lauf {
 public:
  Lauf(std::vector<fs::path> pfade, fs::path ordner, std::string kennung, bool verlauf, const Optionen& o)
      : pfade_(std::move(pfade)), ordner_(std::move(ordner)), kennung_(std::move(kennung)), verlauf_(verlauf), o_(o) {}

  // A state write that never fails the run.
  void zustand(const char* z, Json mehr = Json::object()) {
    Json a = Json::object({{"zustand", z}});
    for (auto& [k, v] : mehr.items()) a[k] = v;
    try {
      sd::aendere(ordner_, Json::object({{"abschrift", a}}));
    } catch (const std::exception& e) {
      log().warning("Zustand {} nicht geschrieben ({})", z, art_von(e));
    }
  }

  AbschriftErgebnis operator()() {
    const fs::path wav = ordner_ / sd::TON_DATEI;
    fehler::pruefe_abbruch(o_.abbruch);
    zustand("laeuft", {{"fehler", ""}, {"code", ""}, {"aktiv_um", jetzt()}});
    letztes_leben_ = uhr();
    const Json kopf = sd::lies(ordner_).value_or(Json::object());
    bool abgeschnitten = feld(feld(kopf, "abschrift"), "abgeschnitten") == true;
    double dauer = 0.0;

    if (fs::is_regular_file(wav) && feld(kopf, "erkennung_datei") == wav.string() &&
        zahl_oder_null(kopf, "dauer_s") != 0.0) {
      dauer = zahl_oder_null(kopf, "dauer_s");
      melde_an(o_.melde, ANTEIL_TON, &PHASE_TON());
    } else {
      melde_an(o_.melde, 0.0, &PHASE_TON());
      dekodieren::Optionen d;
      d.abbruch = o_.abbruch;
      d.fortschritt = [this](double w) {
        melde_an(o_.melde, ANTEIL_TON * w);
        lebenszeichen();
      };
      const Json r = dekodieren::dekodiere_in_wav(pfade_, wav, d);
      dauer = r["dauer_s"].get<double>();
      abgeschnitten = r["abgeschnitten"].get<bool>();
      Json felder = Json::object();
      felder["dauer_s"] = dauer;
      felder["abtastpunkte"] = r["rahmen"];
      felder["rate"] = dekodieren::RATE;
      felder["aufnahme_rate"] = dekodieren::RATE;
      felder["erkennung_datei"] = wav.string();
      felder["erkennung_rahmen"] = r["rahmen"];
      if (verlauf_) {
        Json teile = feld(kopf, "teile").is_array() && !kopf["teile"].empty() ? kopf["teile"] : Json::array();
        if (teile.empty()) {
          for (std::size_t i = 0; i < r["teile"].size(); ++i) teile.push_back(Json::object());
        }
        for (std::size_t i = 0; i < teile.size() && i < r["teile"].size(); ++i) {
          if (!teile[i].is_object()) continue;
          for (const char* k : {"dauer_s", "versatz_s", "abgeschnitten"}) teile[i][k] = r["teile"][i][k];
        }
        felder["teile"] = teile;
        felder["datei"] = wav.string();
      }
      felder["abschrift"] = Json::object({{"abgeschnitten", abgeschnitten}});
      sd::aendere(ordner_, felder);
    }
    melde_an(o_.melde, ANTEIL_TON, &PHASE_PLAN());
    fehler::pruefe_abbruch(o_.abbruch);

    std::shared_ptr<Erkennungslauf> erk;
    if (o_.erkennung_fabrik) {
      erk = o_.erkennung_fabrik(wav, ordner_);
      if (o_.weg.setze_halt) {
        o_.weg.setze_halt([w = std::weak_ptr<Erkennungslauf>(erk)] {
          const auto e = w.lock();
          return !e || e->soll_halten();
        });
      }
    } else {
      erk = sitzungs_erkennung(wav, ordner_, o_.weg, o_);
    }
    erk->vorbereiten([this](double) { lebenszeichen(); }, [this] { return gesetzt(o_.abbruch); });
    fehler::pruefe_abbruch(o_.abbruch);
    melde_an(o_.melde, ANTEIL_PLAN, &PHASE_MODELL());
    if (feld(erk->stand(), "zustand") != "fertig") erk->start();

    schleife(erk);

    const Json stellen = erk->fehler_stellen();
    const auto abschnitte = static_cast<std::size_t>(zahl_oder_null(erk->stand(), "abschnitte"));
    if (stellen.is_array() && !stellen.empty() && abschnitte > 0 && stellen.size() >= abschnitte) {
      std::error_code ec;
      fs::remove_all(ordner_ / sd::ERK_ORDNER, ec);
      throw AbschriftFehler(satz_erkennung(), "alle Abschnitte misslungen", "A-ERKENNUNG");
    }
    return schliesse_ab(dauer, abgeschnitten);
  }

 private:
  double jetzt() const {
    if (o_.wanduhr) return o_.wanduhr();
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  }
  double uhr() const {
    if (o_.uhr) return o_.uhr();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  }
  // During decoding and planning: a long file must not look abandoned.
  void lebenszeichen() {
    if (uhr() - letztes_leben_ < STAND_TAKT_S) return;
    letztes_leben_ = uhr();
    zustand("laeuft", {{"aktiv_um", jetzt()}});
  }

  void schleife(const std::shared_ptr<Erkennungslauf>& zeiger) {
    Erkennungslauf& erk = *zeiger;
    double letztes = 0.0;
    bool noch_einmal_frei = true;
    try {
      for (;;) {
        const bool beendet = erk.warte(o_.takt_s);
        const Json st = erk.stand();
        const double anteil = std::min(1.0, zahl_oder_null(st, "anteil"));
        std::optional<double> rest;
        if (feld(st, "rest_s").is_number()) rest = st["rest_s"].get<double>();
        const T phase = feld(st, "wartet_auf_diktat") == true ? PHASE_DIKTAT()
                        : zahl_oder_null(st, "fertig") != 0.0  ? rest_text(rest)
                                                                : PHASE_MODELL();
        melde_an(o_.melde, ANTEIL_PLAN + (1.0 - ANTEIL_PLAN) * anteil, &phase);
        if (!beendet && uhr() - letztes >= STAND_TAKT_S) {
          letztes = uhr();
          zustand("laeuft", {{"rest_s", rest ? Json(*rest) : Json(nullptr)},
                             {"anteil", zahl::gerundet(anteil, 4)},
                             {"aktiv_um", jetzt()}});
        }
        fehler::pruefe_abbruch(o_.abbruch);
        if (!beendet) continue;
        const std::string z = erk.zustand();
        if (z == "fertig") {
          const Json stellen = erk.fehler_stellen();
          if (noch_einmal_frei && stellen.is_array() && !stellen.empty()) {
            noch_einmal_frei = false;
            if (erk.noch_einmal() != 0) continue;
          }
          return;
        }
        if (z == "fehler") throw AbschriftFehler(satz_erkennung(), erk.fehler(), "A-ERKENNUNG");
        erk.start();
      }
    } catch (...) {
      // What is finished stays on disk; the thread gets a bounded wait.
      try {
        erk.pause();
        if (!erk.warte(10.0)) {
          std::lock_guard g(nachlauf().m);
          nachlauf().laeufer.push_back(zeiger);
        }
      } catch (const std::exception& e) {
        log().warning("Erkennung nicht angehalten ({})", art_von(e));
      }
      throw;
    }
  }

  AbschriftErgebnis schliesse_ab(double dauer, bool abgeschnitten) {
    Json erg = sd::lies_ergebnis(ordner_).value_or(Json::object({{"saetze", Json::array()}}));
    std::vector<double> versaetze;
    if (verlauf_) {
      const Json kopf = sd::lies(ordner_).value_or(Json::object());
      if (feld(kopf, "teile").is_array()) {
        for (const Json& t : kopf["teile"]) versaetze.push_back(zahl_oder_null(t, "versatz_s"));
      }
    }
    Json neu = Json::array();
    if (feld(erg, "saetze").is_array()) {
      for (const Json& e : erg["saetze"]) {
        std::string text = feld(e, "text").is_string() ? einzeln(e["text"].get<std::string>()) : std::string();
        if (o_.nachbearbeite && !text.empty()) {
          try {
            text = einzeln(o_.nachbearbeite(text).value_or(""));
          } catch (const std::exception& x) {
            log().warning("Wörterbuch hat geworfen ({})", art_von(x));
          }
        }
        if (text.empty()) continue;
        Json s = Json::object();
        s["spur"] = sd::SPUR;
        s["start_s"] = zahl_oder_null(e, "start_s");
        s["ende_s"] = zahl_oder_null(e, "ende_s");
        s["text"] = text;
        if (!versaetze.empty()) {
          int teil = 0;
          for (std::size_t i = 0; i < versaetze.size(); ++i) {
            if (versaetze[i] <= s["start_s"].get<double>() + 0.001) teil = static_cast<int>(i);
          }
          s["teil"] = teil;
        }
        if (feld(e, "sprecher").is_string() && !e["sprecher"].get<std::string>().empty()) s["sprecher"] = e["sprecher"];
        neu.push_back(std::move(s));
      }
    }
    erg["saetze"] = neu;
    erg["woerterbuch"] = static_cast<bool>(o_.nachbearbeite);
    {
      // The speaker store writes the same file; the folder's lock keeps
      // either from losing the other's sentences.
      const sitzung::OrdnerSperre sperre(ordner_);
      fs::create_directories(ordner_ / sd::ERK_ORDNER);
      sd::ersetze(ordner_ / sd::ERK_ORDNER / sd::ERK_ERGEBNIS, sd::als_datei(erg));
    }
    const int stellen = static_cast<int>(zahl_oder_null(erg, "fehler_stellen"));
    const int saetze = static_cast<int>(neu.size());
    sd::aendere(ordner_, Json::object({{"abschrift", Json::object({{"zustand", "fertig"},
                                                                    {"saetze", saetze},
                                                                    {"fehler_stellen", stellen},
                                                                    {"rest_s", 0},
                                                                    {"anteil", 1.0},
                                                                    {"fertig_um", sitzung::lokal_iso(static_cast<std::time_t>(jetzt()))}})}}));
    melde_an(o_.melde, 1.0, &PHASE_FERTIG());
    AbschriftErgebnis r{ordner_, kennung_, dauer, saetze, stellen, false, {}};
    if (stellen > 0) {
      r.hinweise.emplace_back("abschrift.h.stellen", "An {n} Stellen konnte kein Text erkannt werden.",
                              nutzersatz::Werte{{"n", std::int64_t{stellen}}});
    }
    if (abgeschnitten) {
      r.hinweise.emplace_back("abschrift.h.abgeschnitten", "Die Datei bricht vorzeitig ab, abgeschrieben ist, was da war.");
    }
    if (saetze == 0) r.hinweise.emplace_back("abschrift.h.keinText", "In dieser Datei wurde keine Sprache erkannt.");
    return r;
  }

  std::vector<fs::path> pfade_;
  fs::path ordner_;
  std::string kennung_;
  bool verlauf_;
  const Optionen& o_;
  double letztes_leben_ = 0.0;
};

}  // namespace

std::size_t beende_nachlaeufer(double frist_s) {
  std::vector<std::shared_ptr<Erkennungslauf>> alle;
  {
    std::lock_guard g(nachlauf().m);
    alle.swap(nachlauf().laeufer);
  }
  std::size_t laufen = 0;
  for (const auto& e : alle) {
    try {
      if (!e->warte(frist_s)) ++laufen;
    } catch (const std::exception& x) {
      log().warning("Erkennung nicht beendet ({})", art_von(x));
    }
  }
  return laufen;
}

AbschriftErgebnis schreibe_ab(const std::vector<fs::path>& quellen, const fs::path& basis, const std::string& besitzer,
                              const Optionen& o) {
  if (quellen.empty()) throw AbschriftFehler(T("abschrift.m.keineDatei", "Es ist keine Datei ausgewählt."), {}, "A-LEER");
  if (quellen.size() > 1 && !o.verlauf) {
    throw std::invalid_argument("mehrere Dateien nur als gemeinsamer Verlauf (verlauf=True)");
  }
  for (std::size_t i = 0; i < quellen.size(); ++i) {
    std::error_code ec;
    if (!fs::is_regular_file(quellen[i], ec)) {
      // The cause goes to the log, which never names a file: its number only.
      throw AbschriftFehler(T("abschrift.m.fehlt", "Die Datei gibt es nicht mehr. Wurde sie verschoben oder gelöscht?"),
                            "Quelle " + std::to_string(i + 1), "A-DATEI-FEHLT");
    }
  }
  if (besitzer.empty()) {
    throw AbschriftFehler(T("abschrift.m.keinKonto",
                            "Melde dich an, damit die Abschrift in deiner Bibliothek abgelegt werden kann."),
                          {}, "A-KONTO");
  }
  const bool verlauf = o.verlauf && quellen.size() >= 2;
  const auto reihe = namen::sortiere(quellen);
  std::vector<fs::path> pfade;
  for (const auto& r : reihe) pfade.push_back(r.pfad);
  const std::string kennung = sd::kennung_fuer(pfade, verlauf, besitzer);
  const fs::path ordner = basis / kennung;
  const LaufSperre sperre(ordner, kennung, o.abbruch);

  auto kopf = sd::lies(ordner);
  if (kopf && !sd::ist_datei_sitzung(*kopf)) kopf.reset();
  if (kopf && feld(feld(*kopf, "abschrift"), "zustand") == "fertig") {
    if (const auto erg = sd::lies_ergebnis(ordner); erg && zahl_oder_null(*erg, "fehler_stellen") == 0.0) {
      melde_an(o.melde, 1.0, &PHASE_FERTIG());
      const Json& saetze = feld(*erg, "saetze");
      return {ordner, kennung, zahl_oder_null(*kopf, "dauer_s"),
              saetze.is_array() ? static_cast<int>(saetze.size()) : 0, 0, true, {}};
    }
  }
  if (!kopf) {
    const std::string erster = pfade.front().stem().string();
    sd::NeueAngaben n;
    n.besitzer = besitzer;
    n.begonnen = namen::als_time_t(reihe.front().zeit);
    n.verlauf = verlauf;
    n.titel = !o.titel.empty() ? o.titel
              : verlauf        ? erster + " (+" + std::to_string(pfade.size() - 1) + ")"
                               : erster;
    Json teile = Json::array();
    for (const auto& r : reihe) {
      teile.push_back(Json::object({{"pfad", r.pfad.string()},
                                    {"name", r.pfad.filename().string()},
                                    {"beginn", sitzung::lokal_iso(namen::als_time_t(r.zeit))}}));
    }
    n.teile = teile;
    Json neu = sd::neue_angaben(kennung, pfade, n);
    if (!verlauf && neu["original"]["art"] == "video") neu["video"] = pfade.front().string();
    sd::schreibe(ordner, neu);
  }

  Lauf lauf(pfade, ordner, kennung, verlauf, o);
  try {
    return lauf();
  } catch (const KonverterAbbruch&) {
    lauf.zustand("abgebrochen");
    throw;
  } catch (const AbschriftFehler& f) {
    lauf.zustand("fehler", {{"fehler", f.meldung.text()}, {"code", f.code}});
    throw;
  } catch (const std::exception& e) {
    log().error("Abschrift gescheitert ({})", art_von(e));
    lauf.zustand("fehler", {{"fehler", art_von(e) + ": " + e.what()}});
    // The error's own text may name a file: the cause for the log keeps its
    // kind and code only.
    std::string technisch = art_von(e);
    if (const auto* s = dynamic_cast<const std::system_error*>(&e)) technisch += " " + std::to_string(s->code().value());
    throw AbschriftFehler(T("abschrift.m.unbekannt", "Die Abschrift hat nicht geklappt. Die Originaldatei ist unverändert."),
                          technisch, "A-UNBEKANNT", std::current_exception());
  }
}

}  // namespace quorvel::abschrift::lauf
