#include "files/eingaenge/explorer_umwandeln/lauf.h"

#include <unistd.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "files/eingaenge/explorer_umwandeln/lauf_zustand.h"
#include "files/konverter/ausgabe.h"
#include "files/konverter/ausfuehrung.h"
#include "files/konverter/erkennung.h"
#include "files/konverter/fehler.h"
#include "files/rechtsklick/menue_texte.h"
#include "platform/path_shape.h"

namespace quorvel::eingaenge::explorer_umwandeln {
namespace {

namespace fs = std::filesystem;
namespace ws = konverter::warteschlange;

// Two requests name the same pair when the path names the same entry on
// this system and the target is the same.
std::string paar_schluessel(const std::string& pfad, const std::string& ziel) {
  std::string form;
  try {
    form = platform::vergleichsform(pfad);
  } catch (...) {
    form = pfad;
  }
  return form + '\n' + ziel;
}

bool ist_datei(const std::string& pfad) {
  std::error_code ec;
  return fs::is_regular_file(fs::path(pfad), ec);
}

bool gibt_es(const std::string& pfad) {
  std::error_code ec;
  return fs::exists(fs::path(pfad), ec);
}

}  // namespace

double monoton_s() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

konverter::ziele::Qualitaet qualitaet_aus(const nlohmann::json& daten) {
  using Q = konverter::ziele::Qualitaet;
  if (!daten.is_object()) return Q::AUSGEWOGEN;
  auto it = daten.find("konverter/qualitaet");
  if (it == daten.end() || !it->is_string()) return Q::AUSGEWOGEN;
  const auto& w = it->get_ref<const std::string&>();
  if (w == "beste") return Q::BESTE;
  if (w == "klein" || w == "kleinste") return Q::KLEINSTE;
  return Q::AUSGEWOGEN;
}

Lauf::Lauf(std::string sprache_, LaufOptionen opt) : sprache(std::move(sprache_)), z_(std::make_shared<Zustand>()) {
  z_->sprache = sprache;
  if (opt.qualitaet) z_->optionen.qualitaet = *opt.qualitaet;
  z_->aenderung = std::make_shared<std::function<void()>>(std::move(opt.bei_aenderung));
  z_->stillstand_s = opt.stillstand_s;
  z_->nachfrist_s = opt.nachfrist_s;
  z_->cpu_zeit = opt.cpu_zeit ? std::move(opt.cpu_zeit)
                              : [] { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; };
  // The queue last: its events may come as soon as it exists.
  std::weak_ptr<Zustand> schwach = z_;
  z_->ws = std::make_unique<ws::Warteschlange>(
      [schwach](const ws::Ereignis& e) {
        if (auto z = schwach.lock()) z->ereignis(e);
      },
      std::move(opt.umwandler));
}

Lauf::~Lauf() {
  z_->wache_stoppen();
  beenden();
}

std::string Lauf::text(const T& satz, std::string_view schluessel) const { return z_->text(satz, schluessel); }

std::string Lauf::Zustand::text(const T& satz, std::string_view schluessel) const {
  try {
    return rechtsklick::menue_texte::text_fuer(satz, sprache, schluessel);
  } catch (...) {
    return satz.text();
  }
}

std::string Lauf::ziel_name(std::string_view ziel) const {
  if (ziel == "klein") return text(T("konv.ziel.klein", "Kleiner machen"));
  if (const auto* d = konverter::ziele::def(ziel)) return text(T("konv.ziel." + d->id, d->name));
  return std::string(ziel);
}

void Lauf::Zustand::melden() {
  std::shared_ptr<std::function<void()>> fn;
  {
    std::lock_guard l(aenderung_m);
    fn = aenderung;
  }
  if (!fn || !*fn) return;
  try {
    (*fn)();
  } catch (...) {
    // the run's state is complete before anyone is told
  }
}

void Lauf::aenderung_setzen(std::function<void()> rueckruf) {
  {
    std::lock_guard l(z_->aenderung_m);
    z_->aenderung = std::make_shared<std::function<void()>>(std::move(rueckruf));
  }
  z_->melden();
}

bool Lauf::hinzu(const Anfrage& anfrage) {
  auto& z = *z_;
  if (z.abgebrochen.load()) return false;
  const bool ziel_gueltig = konverter::ziele::ist_format_ziel(anfrage.ziel);
  // The file system is asked before the lock is taken: a slow share must
  // not stall the worker's events or the window.
  std::vector<bool> datei(anfrage.dateien.size(), false);
  if (ziel_gueltig) {
    for (std::size_t i = 0; i < anfrage.dateien.size(); ++i) datei[i] = ist_datei(anfrage.dateien[i]);
  }
  // The output of each pair's last finished item, as it is now.
  std::map<std::string, std::string> ausgaben;
  {
    std::lock_guard l(z.sperre);
    for (const auto& nr : z.reihe) {
      const auto& p = z.posten.at(nr);
      if (p.status == "fertig" && !p.ausgabe.empty()) ausgaben[paar_schluessel(p.quelle, p.ziel)] = p.ausgabe;
    }
  }
  std::map<std::string, std::string> weg;
  for (const auto& [schluessel, ausgabe] : ausgaben) {
    if (!gibt_es(ausgabe)) weg.emplace(schluessel, ausgabe);
  }
  bool neu = false;
  {
    std::lock_guard l(z.sperre);
    if (z.abgebrochen.load()) return false;
    for (std::size_t i = 0; i < anfrage.dateien.size(); ++i) {
      const std::string& pfad = anfrage.dateien[i];
      const std::string schluessel = paar_schluessel(pfad, anfrage.ziel);
      std::vector<Posten*> gleiche;
      for (const auto& nr : z.reihe) {
        auto& p = z.posten.at(nr);
        if ((p.offen() || p.status == "fertig") && paar_schluessel(p.quelle, p.ziel) == schluessel) gleiche.push_back(&p);
      }
      if (!gleiche.empty()) {
        Posten* offen = nullptr;
        for (auto* p : gleiche) {
          if (p->offen()) {
            offen = p;
            break;
          }
        }
        if (offen) {
          offen->hinweis = z.text(T("Läuft schon."), "explorer_umw_laeuft_schon");
          continue;
        }
        // Converted again only when the output that was looked at is gone;
        // a pair that finished only after that look counts as still there.
        auto w = weg.find(schluessel);
        if (w == weg.end() || gleiche.back()->ausgabe != w->second) {
          gleiche.back()->hinweis = z.text(T("Schon umgewandelt."), "explorer_umw_schon_fertig");
          continue;
        }
      }
      konverter::ausfuehrung::Auftrag auftrag(fs::path(pfad), anfrage.ziel);
      auftrag.optionen = z.optionen;
      auftrag.namensart = "neben";
      Posten p;
      p.nr = auftrag.id;
      p.quelle = pfad;
      p.ziel = anfrage.ziel;
      z.posten.emplace(p.nr, p);
      z.reihe.push_back(p.nr);
      neu = true;
      auto& eingetragen = z.posten.at(auftrag.id);
      if (!ziel_gueltig) {
        eingetragen.status = "fehler";
        eingetragen.meldung = z.text(T("Dieses Ziel kennt Quorvel nicht."), "explorer_umw_ziel_unbekannt");
      } else if (!datei[i]) {
        eingetragen.status = "fehler";
        eingetragen.meldung = z.text(T("Die Datei gibt es nicht mehr."), "explorer_umw_fehlt");
      } else {
        try {
          z.ws->hinzufuegen(auftrag);
        } catch (const konverter::fehler::KonverterFehler& e) {
          auto& p2 = z.posten.at(auftrag.id);
          p2.status = "fehler";
          p2.meldung = z.text(e.meldung);
        } catch (const std::exception& e) {
          auto& p2 = z.posten.at(auftrag.id);
          p2.status = "fehler";
          p2.meldung = z.text(T(std::string(e.what())));
        }
      }
    }
    if (neu) z.wache_starten();
  }
  z.melden();
  return true;
}

std::string Lauf::Zustand::fehlertext(const ws::Ereignis& e) {
  std::string satz = text(e.meldung);
  auto ohne_ende = [](std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
  };
  if (e.meldung.k() != "konv.m.passtNichtZu") return satz;
  std::string quelle;
  {
    std::lock_guard l(sperre);
    if (auto it = posten.find(e.auftrag_id); it != posten.end()) quelle = it->second.quelle;
  }
  std::vector<std::string> namen;
  try {
    if (!quelle.empty()) {
      const auto erkannt = konverter::erkennung::erkenne(fs::path(quelle));
      konverter::ziele::ZieleOptionen zo;
      zo.nur_formate = true;
      for (const auto& ziel : konverter::ziele::ziele_fuer(erkannt, std::nullopt, zo)) {
        if (!ziel.verfuegbar) continue;
        namen.push_back(text(ziel.name));
        if (namen.size() == MAX_ALTERNATIVEN) break;
      }
    }
  } catch (...) {
    namen.clear();
  }
  if (!namen.empty()) {
    std::string s = ohne_ende(satz) + " ";
    for (std::size_t i = 0; i < namen.size(); ++i) s += (i ? ", " : "") + namen[i];
    return s + ".";
  }
  // Never a colon that announces nothing.
  std::string s = ohne_ende(satz);
  while (!s.empty() && s.back() == ':') s.pop_back();
  return ohne_ende(s) + ".";
}

void Lauf::Zustand::ereignis(const ws::Ereignis& e) {
  const std::string satz = e.art == "fehler" ? fehlertext(e) : std::string();
  {
    std::lock_guard l(sperre);
    auto it = posten.find(e.auftrag_id);
    if (it == posten.end() || !it->second.offen()) return;
    auto& p = it->second;
    if (e.art == "start") {
      p.status = "laeuft";
      p.seit = monoton_s();
    } else if (e.art == "fortschritt") {
      if (!(e.wert > p.fortschritt)) return;
      p.fortschritt = e.wert;
      p.seit = monoton_s();
    } else if (e.art == "fertig") {
      p.status = "fertig";
      p.fortschritt = 1.0;
      p.ausgabe = e.ergebnis && !e.ergebnis->ausgabe.empty() ? e.ergebnis->ausgabe.string() : std::string();
    } else if (e.art == "fehler") {
      p.status = "fehler";
      p.meldung = satz;
    } else if (e.art == "abgebrochen") {
      p.status = p.haengt ? "fehler" : "abgebrochen";
    } else {
      return;
    }
  }
  melden();
}

void Lauf::abbrechen() {
  {
    std::lock_guard l(z_->sperre);
    z_->abgebrochen = true;
  }
  z_->ws->alle_abbrechen();
  {
    std::lock_guard l(z_->sperre);
    for (auto& [nr, p] : z_->posten) {
      if (p.status == "wartet") p.status = "abgebrochen";
    }
  }
  z_->melden();
}

std::vector<Posten> Lauf::posten() const {
  std::lock_guard l(z_->sperre);
  std::vector<Posten> aus;
  aus.reserve(z_->reihe.size());
  for (const auto& nr : z_->reihe) aus.push_back(z_->posten.at(nr));
  return aus;
}

bool Lauf::fertig() const {
  std::lock_guard l(z_->sperre);
  if (z_->posten.empty()) return false;
  for (const auto& [nr, p] : z_->posten) {
    if (p.offen()) return false;
  }
  return true;
}

bool Lauf::abgebrochen() const { return z_->abgebrochen.load(); }

Zahlen Lauf::zahlen() const {
  const auto alle = posten();
  Zahlen n;
  double laufend = 0.0;
  for (const auto& p : alle) {
    if (p.status == "wartet") ++n.wartet;
    if (p.status == "laeuft") {
      ++n.laeuft;
      laufend += p.fortschritt;
    }
    if (p.status == "fertig") ++n.fertig;
    if (p.status == "fehler") ++n.fehler;
    if (p.status == "abgebrochen") ++n.abgebrochen;
  }
  n.gesamt = static_cast<int>(alle.size());
  n.anteil = n.gesamt == 0 ? 1.0 : (n.fertig + n.fehler + n.abgebrochen + laufend) / n.gesamt;
  return n;
}

nlohmann::ordered_json Lauf::bericht() const {
  nlohmann::ordered_json b;
  b["pid"] = static_cast<long long>(::getpid());
  b["posten"] = nlohmann::ordered_json::array();
  for (const auto& p : posten()) {
    b["posten"].push_back(nlohmann::ordered_json{
        {"quelle", p.quelle}, {"ziel", p.ziel}, {"status", p.status}, {"ausgabe", p.ausgabe}, {"meldung", p.meldung}});
  }
  return b;
}

void Lauf::beenden() noexcept {
  try {
    z_->ws->beenden(2.0);
  } catch (...) {
  }
  try {
    konverter::ausgabe::eigene_teile_loeschen();
  } catch (...) {
  }
}

}  // namespace quorvel::eingaenge::explorer_umwandeln
