#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "files/konverter/erkennung.h"
#include "files/konverter/ziele.h"

// What the right-click cascade offers: which extensions get it, which
// format each stands for, and each format's entries with their subkey
// names, labels, separators and commands. Pure computation: no file, no
// registry, no interface.
namespace quorvel::rechtsklick::menue_plan {

inline constexpr std::string_view MEHR = "mehr";
inline constexpr std::size_t MAX_EINTRAEGE = 12;
inline constexpr std::string_view ARG_NACH = "--umwandeln-nach";
inline constexpr std::string_view ARG_APP = "--umwandeln";

struct Eintrag {
  std::string schluessel;  // "01_mp4" ... "11_x", "99_mehr"
  std::string ziel;
  std::string text;
  bool trenner_davor = false;
  bool operator==(const Eintrag&) const = default;
};

// Both in the order the extensions came: extension to format key, and
// format key to its entries (built once, by the format's first extension).
struct Plan {
  std::vector<std::pair<std::string, std::string>> endungen;
  std::vector<std::pair<std::string, std::vector<Eintrag>>> gruppen;
  const std::vector<Eintrag>* gruppe(std::string_view format) const;
};

struct PlanOptionen {
  std::optional<std::vector<std::string>> endungen;  // none: endungen_standard
  std::optional<konverter::ziele::Faehigkeiten> faehig;
  std::optional<std::set<std::string>> gesperrt;  // none: gesperrte_formate
};

// The formats this installation cannot read: HEIC has no decoder here.
std::set<std::string> gesperrte_formate();
// Every extension of a known kind and an unblocked format, sorted, once.
std::vector<std::string> endungen_standard(const std::optional<std::set<std::string>>& gesperrt = std::nullopt);
std::optional<std::string> format_fuer_endung(std::string_view endung, const std::set<std::string>& gesperrt);
konverter::erkennung::Erkannt muster(const std::string& format);
std::vector<konverter::ziele::Ziel> ziele_fuer_format(const std::string& format,
                                                      const std::optional<konverter::ziele::Faehigkeiten>& faehig);
Plan plan_bauen(std::optional<std::string_view> sprache, const PlanOptionen& opt = {});
// One entry that is "more": the extension gets that command directly.
bool ist_direkt(const std::vector<Eintrag>& eintraege);
std::string befehl_fuer(std::string_view basis, std::string_view ziel);

}  // namespace quorvel::rechtsklick::menue_plan
