#include "files/rechtsklick/menue_plan.h"

#include <algorithm>
#include <cstdio>

#include "files/rechtsklick/menue_texte.h"

namespace quorvel::rechtsklick::menue_plan {
namespace {

using konverter::erkennung::Erkannt;
using konverter::erkennung::Typ;

std::string klein(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

const std::vector<Eintrag>* Plan::gruppe(std::string_view format) const {
  for (const auto& [f, e] : gruppen) {
    if (f == format) return &e;
  }
  return nullptr;
}

std::set<std::string> gesperrte_formate() { return {"heic"}; }

std::vector<std::string> endungen_standard(const std::optional<std::set<std::string>>& gesperrt) {
  const auto sperre = gesperrt.value_or(gesperrte_formate());
  std::set<std::string> alle;
  for (const auto& f : konverter::erkennung::FORMATE()) {
    if (f.typ == Typ::UNBEKANNT || sperre.count(f.key)) continue;
    alle.insert(f.endungen.begin(), f.endungen.end());
  }
  return {alle.begin(), alle.end()};
}

std::optional<std::string> format_fuer_endung(std::string_view endung, const std::set<std::string>& gesperrt) {
  std::vector<const konverter::erkennung::Format*> treffer;
  for (const auto& f : konverter::erkennung::FORMATE()) {
    if (f.typ == Typ::UNBEKANNT || gesperrt.count(f.key)) continue;
    if (std::find(f.endungen.begin(), f.endungen.end(), endung) != f.endungen.end()) treffer.push_back(&f);
  }
  if (treffer.empty()) return std::nullopt;
  for (const auto* f : treffer) {
    if (f->endungen.front() == endung) return f->key;
  }
  return treffer.front()->key;
}

Erkannt muster(const std::string& format) {
  const auto* f = konverter::erkennung::format(format);
  Erkannt e("muster" + f->endungen.front(), f->typ, f->key, f->name);
  e.groesse = 10485760;
  const bool film = f->typ == Typ::VIDEO, bild = f->typ == Typ::BILD, ton = f->typ == Typ::AUDIO;
  e.hat_bild = film || bild;
  e.hat_ton = film || ton;
  if (film || ton) e.dauer = 60.0;
  if (film || bild) {
    e.breite = 1920;
    e.hoehe = 1080;
  }
  return e;
}

std::vector<konverter::ziele::Ziel> ziele_fuer_format(const std::string& format,
                                                      const std::optional<konverter::ziele::Faehigkeiten>& faehig) {
  std::vector<konverter::ziele::Ziel> out;
  for (auto& z : konverter::ziele::ziele_fuer(muster(format), faehig, {.nur_formate = true, .sichtbar = true})) {
    if (z.verfuegbar) out.push_back(std::move(z));
  }
  return out;
}

Plan plan_bauen(std::optional<std::string_view> sprache, const PlanOptionen& opt) {
  Plan plan;
  const auto gesperrt = opt.gesperrt.value_or(gesperrte_formate());
  const auto endungen = opt.endungen.value_or(endungen_standard(gesperrt));
  for (const std::string& endung : endungen) {
    const auto format = format_fuer_endung(klein(endung), gesperrt);
    if (!format) continue;
    plan.endungen.emplace_back(endung, *format);
    if (plan.gruppe(*format) != nullptr) continue;
    std::vector<Eintrag> eintraege;
    for (const auto& z : ziele_fuer_format(*format, opt.faehig)) {
      if (eintraege.size() == MAX_EINTRAEGE - 1) break;
      char nr[8];
      std::snprintf(nr, sizeof nr, "%02zu_", eintraege.size() + 1);
      eintraege.push_back({nr + z.id, z.id, menue_texte::text_fuer(z.name, sprache), z.id == "klein" && !eintraege.empty()});
    }
    const bool trenner = !eintraege.empty();
    eintraege.push_back({"99_" + std::string(MEHR), std::string(MEHR),
                         menue_texte::text_fuer(konverter::texte::T("explorer_umw_mehr", "Weitere Ziele in Quorvel"), sprache),
                         trenner});
    plan.gruppen.emplace_back(*format, std::move(eintraege));
  }
  return plan;
}

bool ist_direkt(const std::vector<Eintrag>& eintraege) { return eintraege.size() == 1 && eintraege[0].ziel == MEHR; }

std::string befehl_fuer(std::string_view basis, std::string_view ziel) {
  if (ziel == MEHR) return std::string(basis) + " " + std::string(ARG_APP) + " \"%1\"";
  return std::string(basis) + " " + std::string(ARG_NACH) + " " + std::string(ziel) + " \"%1\"";
}

}  // namespace quorvel::rechtsklick::menue_plan
