// What the registry really holds for the menu: a missing, half-written or
// orphaned menu shows as what it is, whatever the settings wish.
#include <map>
#include <system_error>

#include "files/rechtsklick/desktop_menue.h"
#include "files/rechtsklick/explorer_menue.h"
#include "files/rechtsklick/explorer_menue_intern.h"

namespace quorvel::rechtsklick::explorer_menue {
namespace {

std::optional<std::string> als_text(const std::optional<RegWert>& w) {
  if (!w) return std::nullopt;
  if (const auto* s = std::get_if<std::string>(&*w)) return *s;
  if (const auto* n = std::get_if<std::uint32_t>(&*w)) return std::to_string(*n);
  return std::string();
}

}  // namespace

std::vector<std::string> zerlege_einfach(std::string_view befehl) {
  std::vector<std::string> out;
  std::string teil;
  bool in_zitat = false, hat_teil = false;
  for (char c : befehl) {
    if (c == '"') {
      in_zitat = !in_zitat;
      hat_teil = true;
    } else if (c == ' ' && !in_zitat) {
      if (hat_teil) out.push_back(std::move(teil));
      teil.clear();
      hat_teil = false;
    } else {
      teil += c;
      hat_teil = true;
    }
  }
  if (hat_teil) out.push_back(std::move(teil));
  return out;
}

bool programm_da(const std::vector<std::string>& teile) {
  if (teile.empty()) return false;
  std::error_code ec;
  return std::filesystem::is_regular_file(teile.front(), ec);
}

std::vector<std::string> befehle_der_gruppe(Registrierung& w, std::string_view wurzel, std::string_view fmt) {
  std::vector<std::string> out;
  const std::string shell = layout::menue_pfad(wurzel, fmt) + "\\shell";
  for (const auto& e : kinder(w, shell)) {
    const auto befehl = als_text(lies_wert(w, shell + "\\" + e + "\\command", ""));
    if (befehl && !befehl->empty()) out.push_back(*befehl);
  }
  return out;
}

Zustand zustand(const ZustandOptionen& opt) {
  auto reg = opt.reg ? opt.reg : system_registrierung();
  auto& w = *reg;
  const auto zerlege = opt.zerlege ? opt.zerlege : Zerleger(&zerlege_einfach);
  Zustand z;
  const auto gesperrt = menue_plan::gesperrte_formate();
  std::vector<std::string> liste;
  for (const auto& e : opt.endungen.value_or(menue_plan::endungen_standard())) {
    if (menue_plan::format_fuer_endung(intern::klein(e), gesperrt)) liste.push_back(e);
  }
  if (const auto home = intern::nur_desktop(opt.reg, opt.wurzel, opt.paket_ordner)) {
    // One entry per format; an extension without a known file type cannot
    // be offered there and is not expected.
    const auto typen = desktop_menue::mime_typen();
    std::set<std::string> programme;
    for (const auto& endung : liste) {
      if (!typen.count(intern::klein(endung))) continue;
      ++z.erwartet;
      const auto fmt = menue_plan::format_fuer_endung(intern::klein(endung), gesperrt);
      const auto datei = desktop_menue::datei_stand(*home, *fmt);
      if (!datei) continue;
      ++z.eingetragen;
      z.staende.insert(datei->stand);
      programme.insert(datei->programm);
    }
    z.ziel_vorhanden = !programme.empty();
    for (const auto& p : programme) z.ziel_vorhanden = z.ziel_vorhanden && programm_da({p});
    return z;
  }
  z.erwartet = static_cast<int>(liste.size());
  std::set<std::string> befehle;
  std::map<std::string, std::vector<std::string>> gelesen;
  const std::string praefix = std::string(layout::MENUE) + "\\";
  for (const auto& endung : liste) {
    const std::string verb = layout::pfad(opt.wurzel, endung);
    const auto unter = als_text(lies_wert(w, verb, "ExtendedSubCommandsKey"));
    const auto stand = als_text(lies_wert(w, verb, std::string(layout::STAND_WERT)));
    if (!unter || unter->empty()) {
      const auto befehl = als_text(lies_wert(w, verb + "\\command", ""));
      if (befehl && !befehl->empty() && stand) {
        ++z.eingetragen;
        befehle.insert(*befehl);
        z.staende.insert(*stand);
      }
      continue;
    }
    if (!unter->starts_with(praefix)) continue;
    const std::string fmt = unter->substr(praefix.size());
    auto it = gelesen.find(fmt);
    if (it == gelesen.end()) it = gelesen.emplace(fmt, befehle_der_gruppe(w, opt.wurzel, fmt)).first;
    if (it->second.empty()) continue;
    ++z.eingetragen;
    befehle.insert(it->second.begin(), it->second.end());
    z.staende.insert(stand.value_or(""));
  }
  if (!befehle.empty()) {
    z.ziel_vorhanden = true;
    for (const auto& b : befehle) {
      if (!programm_da(zerlege(b))) {
        z.ziel_vorhanden = false;
        break;
      }
    }
  }
  return z;
}

}  // namespace quorvel::rechtsklick::explorer_menue
