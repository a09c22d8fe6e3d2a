// Writing the whole cascade: every value set or removed on every call; a
// failed group or extension is counted and the write goes on.
#include <cxxabi.h>

#include <cstdlib>
#include <memory>

#include "files/rechtsklick/desktop_menue.h"
#include "files/rechtsklick/explorer_menue.h"
#include "files/rechtsklick/explorer_menue_intern.h"
#include "files/rechtsklick/explorer_paket.h"
#include "files/rechtsklick/menue_texte.h"

namespace quorvel::rechtsklick::explorer_menue {

namespace intern {

std::string klein(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

logging::Channel& log() { return logging::get("quorvel.eingaenge"); }

std::string art(const std::exception& e) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status), std::free);
  std::string voll = status == 0 && name ? name.get() : typeid(e).name();
  const auto p = voll.rfind("::");
  return p == std::string::npos ? voll : voll.substr(p + 2);
}

std::optional<std::filesystem::path> nur_desktop(const std::shared_ptr<Registrierung>& reg, std::string_view wurzel,
                                                 const std::optional<std::filesystem::path>& ordner) {
  if (reg || system_registrierung()->wirksam()) return std::nullopt;
  return desktop_ziel(wurzel, ordner);
}

void paket_mitziehen(std::string_view wurzel, const std::optional<std::filesystem::path>& ordner,
                     const Mitziehen& was) noexcept {
  try {
    if (!ordner && !layout::ist_standard(wurzel)) return;
    const auto ziel = desktop_ziel(wurzel, ordner);
    if (ziel) {
      const auto e = was.an && was.plan != nullptr
                         ? desktop_menue::schreiben(*ziel, *was.plan, was.teile, was.symbol, was.titel, was.stand)
                         : desktop_menue::entfernen(*ziel);
      if (e.fehler > 0) log().warning("Rechtsklick: Dateimanager-Menü nicht nachgezogen ({})", e.grund);
    }
    if (was.an && was.plan != nullptr) {
      const std::string mehr =
          menue_texte::text_fuer(konverter::texte::T("explorer_umw_mehr", "Weitere Ziele in Quorvel"), was.sprache,
                                 "explorer_umw_mehr");
      explorer_paket::bereitstellen(*was.plan, was.basis, was.symbol, was.titel, mehr, true, ordner);
    } else {
      explorer_paket::ausschalten(ordner);
    }
  } catch (const std::exception& e) {
    try {
      log().warning("Rechtsklick: Windows-11-Menü nicht nachgezogen ({})", e.what());
    } catch (...) {
    }
  } catch (...) {
  }
}

}  // namespace intern

std::optional<std::filesystem::path> desktop_ziel(std::string_view wurzel,
                                                  const std::optional<std::filesystem::path>& ordner) {
  if (ordner) return ordner;
  if (!layout::ist_standard(wurzel)) return std::nullopt;
  return desktop_menue::data_home();
}

Befund einschalten(std::string_view basis, const Einschalten& opt) {
  layout::schutz(opt.wurzel);
  auto reg = opt.reg ? opt.reg : system_registrierung();
  auto& w = *reg;
  Befund b;
  if (basis.empty()) return {.ok = false, .geschrieben = 0, .geloescht = 0, .fehler = 0, .grund = "kein_befehl"};
  menue_plan::Plan plan;
  if (opt.plan) {
    plan = *opt.plan;
  } else {
    try {
      plan = menue_plan::plan_bauen(opt.sprache, {.endungen = opt.endungen, .faehig = opt.faehig, .gesperrt = std::nullopt});
    } catch (const std::exception& e) {
      intern::log().warning("Rechtsklick: Plan nicht baubar ({})", e.what());
      return {.ok = false, .geschrieben = 0, .geloescht = 0, .fehler = 1, .grund = "kein_plan"};
    }
  }
  if (plan.endungen.empty()) return {.ok = false, .geschrieben = 0, .geloescht = 0, .fehler = 0, .grund = "kein_befehl"};
  const std::string titel = opt.titel.empty() ? menue_texte::titel_fuer(opt.sprache) : opt.titel;
  const std::string stand = layout::fingerabdruck(plan, basis, opt.symbol, titel);
  const std::string icon = opt.symbol.empty() ? std::string() : "\"" + opt.symbol + "\",0";
  std::set<std::string> gruppen_ok, geschrieben;
  const auto teile = opt.teile ? *opt.teile : zerlege_einfach(basis);
  const intern::Mitziehen mitziehen{.plan = &plan, .basis = std::string(basis), .teile = teile, .symbol = opt.symbol,
                                    .titel = titel, .stand = stand, .sprache = opt.sprache, .an = true};
  if (const auto home = intern::nur_desktop(opt.reg, opt.wurzel, opt.paket_ordner)) {
    const auto e = desktop_menue::schreiben(*home, plan, teile, opt.symbol, titel, stand);
    for (const auto& [endung, fmt] : plan.endungen) b.geschrieben += e.formate.count(fmt) ? 1 : 0;
    b.geloescht = e.geloescht;
    b.fehler = e.fehler;
    if (e.fehler > 0) intern::log().warning("Rechtsklick: Dateimanager-Menü nicht geschrieben ({})", e.grund);
    b.ok = b.fehler == 0;
    intern::paket_mitziehen(opt.wurzel, opt.paket_ordner, mitziehen);
    return b;
  }

  for (const auto& [fmt, eintraege] : plan.gruppen) {
    if (menue_plan::ist_direkt(eintraege)) {
      gruppen_ok.insert(fmt);
      continue;
    }
    try {
      for (const auto& e : eintraege) {
        const std::string k = layout::menue_pfad(opt.wurzel, fmt) + "\\shell\\" + e.schluessel;
        w.anlegen(k);
        w.setzen(k, "MUIVerb", e.text);
        w.setzen(k, "MultiSelectModel", std::string("Player"));
        if (e.trenner_davor) {
          w.setzen(k, "CommandFlags", layout::TRENNER_DAVOR);
        } else {
          wert_weg(w, k, "CommandFlags");
        }
        if (!icon.empty() && e.ziel == menue_plan::MEHR) {
          w.setzen(k, "Icon", icon);
        } else {
          wert_weg(w, k, "Icon");
        }
        w.anlegen(k + "\\command");
        w.setzen(k + "\\command", "", menue_plan::befehl_fuer(basis, e.ziel));
      }
      gruppen_ok.insert(fmt);
    } catch (const RegFehler& f) {
      ++b.fehler;
      intern::log().warning("Rechtsklick: Untermenü {} nicht geschrieben ({})", fmt, f.what());
    }
  }

  for (const auto& [endung, fmt] : plan.endungen) {
    if (!gruppen_ok.count(fmt)) continue;
    const auto* g = plan.gruppe(fmt);
    const bool direkt = menue_plan::ist_direkt(g ? *g : std::vector<menue_plan::Eintrag>{});
    try {
      const std::string k = layout::pfad(opt.wurzel, endung);
      w.anlegen(k);
      w.setzen(k, "MUIVerb", titel);
      w.setzen(k, "MultiSelectModel", std::string("Player"));
      if (direkt) {
        wert_weg(w, k, "ExtendedSubCommandsKey");
      } else {
        w.setzen(k, "ExtendedSubCommandsKey", std::string(layout::MENUE) + "\\" + fmt);
      }
      w.setzen(k, std::string(layout::STAND_WERT), stand);
      if (!icon.empty()) {
        w.setzen(k, "Icon", icon);
      } else {
        wert_weg(w, k, "Icon");
      }
      if (direkt) {
        w.anlegen(k + "\\command");
        w.setzen(k + "\\command", "", menue_plan::befehl_fuer(basis, menue_plan::MEHR));
      } else {
        loesche_baum(w, k + "\\command");
      }
      geschrieben.insert(intern::klein(endung));
      ++b.geschrieben;
    } catch (const RegFehler& f) {
      ++b.fehler;
      intern::log().warning("Rechtsklick: {} nicht geschrieben ({})", endung, f.what());
    }
  }

  try {
    b.geloescht += veraltetes_entfernen(w, opt.wurzel, plan, geschrieben, gruppen_ok);
  } catch (const RegFehler& f) {
    ++b.fehler;
    intern::log().warning("Rechtsklick: Veraltetes nicht entfernt ({})", f.what());
  }
  b.ok = b.fehler == 0;
  layout::melde_aenderung(opt.wurzel);
  intern::paket_mitziehen(opt.wurzel, opt.paket_ordner, mitziehen);
  return b;
}

}  // namespace quorvel::rechtsklick::explorer_menue
