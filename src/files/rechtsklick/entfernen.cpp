// Taking the cascade away: our keys only, and after them only the parents
// that our deletion emptied; in doubt a key stays.
#include <algorithm>
#include <typeinfo>

#include "core/logging.h"
#include "files/rechtsklick/desktop_menue.h"
#include "files/rechtsklick/explorer_menue.h"
#include "files/rechtsklick/explorer_menue_intern.h"

namespace quorvel::rechtsklick::explorer_menue {

std::vector<std::string> kinder(Registrierung& w, const std::string& pfad) {
  std::vector<std::string> out;
  try {
    w.oeffnen(pfad);
    for (std::uint32_t i = 0;; ++i) {
      auto name = w.kind(pfad, i);
      if (!name) break;
      out.push_back(std::move(*name));
    }
  } catch (const RegFehler&) {
  }
  return out;
}

std::optional<RegWert> lies_wert(Registrierung& w, const std::string& pfad, const std::string& name) {
  try {
    return w.lesen(pfad, name);
  } catch (const RegFehler&) {
    return std::nullopt;
  }
}

void wert_weg(Registrierung& w, const std::string& pfad, const std::string& name) {
  try {
    w.wert_loeschen(pfad, name);
  } catch (const RegFehler&) {
  }
}

bool ist_leer(Registrierung& w, const std::string& pfad) {
  try {
    w.oeffnen(pfad);
    const auto [k, v] = w.anzahl(pfad);
    return k == 0 && v == 0;
  } catch (const RegFehler&) {
    return false;
  }
}

bool loesche_baum(Registrierung& w, const std::string& pfad) {
  try {
    w.oeffnen(pfad);
  } catch (const RegFehler& e) {
    if (e.fehlt()) return false;
    throw;
  }
  // All names first: deleting would shift the indices.
  std::vector<std::string> namen;
  try {
    for (std::uint32_t i = 0;; ++i) {
      auto name = w.kind(pfad, i);
      if (!name) break;
      namen.push_back(std::move(*name));
    }
  } catch (const RegFehler&) {
  }
  for (const auto& n : namen) loesche_baum(w, pfad + "\\" + n);
  try {
    w.schluessel_loeschen(pfad);
  } catch (const RegFehler& e) {
    if (!e.fehlt()) throw;
  }
  return true;
}

bool loesche_verb_mit_eltern(Registrierung& w, std::string_view wurzel, std::string_view endung) {
  if (!loesche_baum(w, layout::pfad(wurzel, endung))) return false;
  const std::string endung_pfad = std::string(wurzel) + "\\" + std::string(layout::ZWEIG) + "\\" + std::string(endung);
  for (const std::string& eltern : {endung_pfad + "\\shell", endung_pfad}) {
    if (!ist_leer(w, eltern)) break;
    try {
      w.schluessel_loeschen(eltern);
    } catch (const RegFehler&) {
      break;
    }
  }
  return true;
}

int veraltetes_entfernen(Registrierung& w, std::string_view wurzel, const menue_plan::Plan& plan,
                         const std::set<std::string>& geschrieben, const std::set<std::string>& gruppen_ok) {
  int n = 0;
  const std::string zweig = std::string(wurzel) + "\\" + std::string(layout::ZWEIG);
  for (const auto& name : kinder(w, zweig)) {
    if (name.empty() || name[0] != '.' || geschrieben.count(intern::klein(name))) continue;
    if (loesche_verb_mit_eltern(w, wurzel, name)) ++n;
  }
  std::set<std::string> benutzt;
  for (const auto& fmt : gruppen_ok) {
    const auto* g = plan.gruppe(fmt);
    if (!menue_plan::ist_direkt(g ? *g : std::vector<menue_plan::Eintrag>{})) benutzt.insert(fmt);
  }
  const std::string baum = layout::menue_pfad(wurzel);
  for (const auto& fmt : kinder(w, baum)) {
    const std::string gruppe = baum + "\\" + fmt;
    if (!benutzt.count(fmt)) {
      loesche_baum(w, gruppe);
      continue;
    }
    const auto* g = plan.gruppe(fmt);
    const std::vector<menue_plan::Eintrag> eintraege = g ? *g : std::vector<menue_plan::Eintrag>{};
    for (const auto& e : kinder(w, gruppe + "\\shell")) {
      const bool bleibt = std::any_of(eintraege.begin(), eintraege.end(),
                                      [&](const menue_plan::Eintrag& x) { return x.schluessel == e; });
      if (!bleibt) loesche_baum(w, gruppe + "\\shell\\" + e);
    }
  }
  return n;
}

Befund ausschalten(const Ausschalten& opt) {
  layout::schutz(opt.wurzel);
  auto reg = opt.reg ? opt.reg : system_registrierung();
  auto& w = *reg;
  Befund b;
  if (const auto home = intern::nur_desktop(opt.reg, opt.wurzel, opt.paket_ordner)) {
    const auto e = desktop_menue::entfernen(*home);
    b.geloescht = e.geloescht;
    b.fehler = e.fehler;
    if (e.fehler > 0) intern::log().warning("Rechtsklick: Dateimanager-Menü nicht gelöscht ({})", e.grund);
    b.ok = b.fehler == 0;
    intern::paket_mitziehen(opt.wurzel, opt.paket_ordner, {});
    return b;
  }
  std::vector<std::string> namen = opt.endungen.value_or(menue_plan::endungen_standard());
  std::set<std::string> bekannt;
  for (const auto& n : namen) bekannt.insert(intern::klein(n));
  for (const auto& name : kinder(w, opt.wurzel + "\\" + std::string(layout::ZWEIG))) {
    if (name.empty() || name[0] != '.') continue;
    if (bekannt.insert(intern::klein(name)).second) namen.push_back(name);
  }
  for (const auto& name : namen) {
    try {
      if (loesche_verb_mit_eltern(w, opt.wurzel, name)) ++b.geloescht;
    } catch (const RegFehler& e) {
      ++b.fehler;
      intern::log().warning("Rechtsklick: {} nicht gelöscht ({})", name, e.what());
    }
  }
  try {
    loesche_baum(w, layout::menue_pfad(opt.wurzel));
  } catch (const RegFehler& e) {
    ++b.fehler;
    intern::log().warning("Rechtsklick: Untermenüs nicht gelöscht ({})", e.what());
  }
  b.ok = b.fehler == 0;
  if (b.geloescht > 0) layout::melde_aenderung(opt.wurzel);
  intern::paket_mitziehen(opt.wurzel, opt.paket_ordner, {});
  return b;
}

Befund aufraeumen(std::string_view wurzel, RegPtr reg) noexcept {
  try {
    return ausschalten({.wurzel = std::string(wurzel), .endungen = std::nullopt, .reg = std::move(reg), .paket_ordner = std::nullopt});
  } catch (const std::exception& e) {
    Befund b;
    b.ok = false;
    b.fehler = 1;
    b.grund = intern::art(e) + ": " + e.what();
    return b;
  } catch (...) {
    return {.ok = false, .geschrieben = 0, .geloescht = 0, .fehler = 1, .grund = "unknown: "};
  }
}

}  // namespace quorvel::rechtsklick::explorer_menue
