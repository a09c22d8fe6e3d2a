#include "files/konverter/ziele_verstehen.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <stdexcept>

namespace quorvel::konverter::ziele_verstehen {
namespace {

using Karte = std::map<std::string, std::shared_ptr<const VerstehenZiel>>;

// Writers take the lock and publish a new map; readers take the snapshot
// without it, so a check or a target's work may use the registry itself.
std::mutex& schloss() {
  static std::mutex m;
  return m;
}
std::atomic<std::shared_ptr<const Karte>>& ziele() {
  static std::atomic<std::shared_ptr<const Karte>> karte{std::make_shared<const Karte>()};
  return karte;
}

bool leerraum(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

texte::T passt_nicht() { return texte::T("konv.m.passtNicht", "Dieses Ziel passt nicht zu dieser Datei."); }

}  // namespace

void registriere(VerstehenZiel ziel) {
  if (ziel.id.empty() || leerraum(ziel.id.front()) || leerraum(ziel.id.back())) {
    throw std::invalid_argument("Ziel braucht eine Kennung");
  }
  auto neu = std::make_shared<const VerstehenZiel>(std::move(ziel));
  std::lock_guard lock(schloss());
  auto karte = std::make_shared<Karte>(*ziele().load());
  (*karte)[neu->id] = std::move(neu);
  ziele().store(std::move(karte));
}

bool entferne(const std::string& id) {
  std::lock_guard lock(schloss());
  auto karte = std::make_shared<Karte>(*ziele().load());
  const bool da = karte->erase(id) != 0;
  if (da) ziele().store(std::move(karte));
  return da;
}

std::vector<std::shared_ptr<const VerstehenZiel>> alle() {
  const auto karte = ziele().load();
  std::vector<std::shared_ptr<const VerstehenZiel>> liste;
  for (const auto& [id, z] : *karte) liste.push_back(z);
  std::stable_sort(liste.begin(), liste.end(), [](const auto& a, const auto& b) {
    return a->ordnung != b->ordnung ? a->ordnung < b->ordnung : a->id < b->id;
  });
  return liste;
}

std::shared_ptr<const VerstehenZiel> finde(const std::string& id) {
  const auto karte = ziele().load();
  const auto it = karte->find(id);
  return it == karte->end() ? nullptr : it->second;
}

bool ist_verstehen(const std::string& id) { return finde(id) != nullptr; }

std::vector<ziele::Ziel> ziele_fuer_erkannt(const erkennung::Erkannt& e) {
  std::vector<ziele::Ziel> frei, belegt;
  for (const auto& z : alle()) {
    if (!z->typen.count(e.typ)) continue;
    Pruefung p;
    try {
      if (z->pruefe) p = z->pruefe(e);
    } catch (...) {
      p = Pruefung{false, texte::T("konv.m.pruefungFehlt", "Das lässt sich gerade nicht prüfen."), {}};
    }
    ziele::Ziel ziel;
    ziel.id = z->id;
    ziel.name = z->name;
    ziel.endung = z->endung;
    ziel.ausgabe_typ = e.typ;
    ziel.verfuegbar = p.ok;
    ziel.grund = p.grund;
    ziel.hinweis = !p.hinweis.empty() ? p.hinweis : z->hinweis;
    ziel.gruppe = std::string(VERSTEHEN);
    (p.ok ? frei : belegt).push_back(std::move(ziel));
  }
  frei.insert(frei.end(), belegt.begin(), belegt.end());
  return frei;
}

VerstehenErgebnis ausfuehren(const std::string& ziel_id, const VerstehenAuftrag& auftrag,
                             const ausfuehrung::Fortschritt& melde, const fehler::Abbruch& abbruch) {
  const auto ziel = finde(ziel_id);
  if (!ziel) throw fehler::KonverterFehler(passt_nicht(), "", "K-ZIEL");
  std::optional<VerstehenErgebnis> ergebnis;
  if (ziel->ausfuehren) ergebnis = ziel->ausfuehren(auftrag, melde, abbruch);
  if (!ergebnis) {
    throw fehler::KonverterFehler(fehler::satz_fuer("K-UNBEKANNT"), "Ziel " + ziel_id + " lieferte nichts",
                                  "K-ZIEL-ERGEBNIS");
  }
  return std::move(*ergebnis);
}

}  // namespace quorvel::konverter::ziele_verstehen
