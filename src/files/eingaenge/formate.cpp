#include "files/eingaenge/formate.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "core/text/utf.h"
#include "files/konverter/erkennung.h"
#include "files/rechtsklick/menue_plan.h"

namespace quorvel::eingaenge::formate {
namespace {

namespace fs = std::filesystem;
using platform::PathRules;
using konverter::erkennung::Typ;

constexpr std::string_view TEMP_ENDUNGEN[] = {".tmp", ".part", ".crdownload", ".download", ".partial", ".temp",
                                              ".opdownload"};
constexpr std::string_view TEMP_PRAEFIXE[] = {"~$", ".~", "._"};

std::string klein(std::string_view s) {
  std::string k(s);
  std::transform(k.begin(), k.end(), k.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return k;
}

std::string_view letzter_teil(std::string_view p) {
  const auto schnitt = p.find_last_of("\\/");
  if (schnitt != std::string_view::npos) p.remove_prefix(schnitt + 1);
  if (p.size() >= 2 && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0]))) p.remove_prefix(2);
  return p;
}

std::string endung(std::string_view name) {
  while (!name.empty() && name.front() == '.') name.remove_prefix(1);
  const auto punkt = name.rfind('.');
  return punkt == std::string_view::npos ? std::string() : klein(name.substr(punkt));
}

std::vector<std::string> endungen(bool nur_medien) {
  const auto gesperrt = gesperrte_formate();
  std::set<std::string> alle;
  for (const auto& f : konverter::erkennung::FORMATE()) {
    if (f.typ == Typ::UNBEKANNT || gesperrt.count(f.key)) continue;
    if (nur_medien && f.typ != Typ::AUDIO && f.typ != Typ::VIDEO) continue;
    for (const auto& e : f.endungen) alle.insert(klein(e));
  }
  return {alle.begin(), alle.end()};
}

bool drin(const std::vector<std::string>& liste, const std::string& e) {
  return !e.empty() && std::binary_search(liste.begin(), liste.end(), e);
}

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string prozent_dekodiert(std::string_view s) {
  std::string roh;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
      roh += static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2]));
      i += 2;
    } else {
      roh += s[i];
    }
  }
  // Invalid sequences become the replacement character.
  return text::to_utf8(text::from_utf8(roh));
}

// Separators joined, "." dropped, ".." taking back the component before it
// (never above the root); a relative path stays relative.
std::string normalisiert(std::string_view p, PathRules regeln) {
  const char sep = regeln == PathRules::Windows ? '\\' : '/';
  std::string s(p);
  if (regeln == PathRules::Windows) std::replace(s.begin(), s.end(), '/', '\\');
  std::string wurzel;
  std::size_t a = 0;
  if (regeln == PathRules::Windows) {
    if (s.size() >= 2 && s[1] == ':') {
      wurzel = s.substr(0, 2);
      a = 2;
      if (a < s.size() && s[a] == '\\') wurzel += '\\', ++a;
    } else if (s.starts_with("\\\\")) {
      // A share's server and name are the root.
      std::size_t n = 2, teile = 0;
      while (n < s.size() && teile < 2) {
        const auto e = s.find('\\', n);
        n = e == std::string::npos ? s.size() : e + 1;
        ++teile;
      }
      wurzel = s.substr(0, n);
      if (!wurzel.ends_with('\\')) wurzel += '\\';
      a = n;
    } else if (s.starts_with('\\')) {
      wurzel = "\\";
      a = 1;
    }
  } else if (s.starts_with('/')) {
    wurzel = "/";
    a = 1;
  }
  std::vector<std::string> teile;
  while (a <= s.size()) {
    auto e = s.find(sep, a);
    if (e == std::string::npos) e = s.size();
    const std::string t = s.substr(a, e - a);
    if (t == "..") {
      if (!teile.empty() && teile.back() != "..") {
        teile.pop_back();
      } else if (wurzel.empty()) {
        teile.push_back(t);
      }
    } else if (!t.empty() && t != ".") {
      teile.push_back(t);
    }
    a = e + 1;
  }
  std::string aus = wurzel;
  for (std::size_t i = 0; i < teile.size(); ++i) aus += (i ? std::string(1, sep) : std::string()) + teile[i];
  return aus.empty() ? std::string(".") : aus;
}

std::string text_von(const Eintrag& e) {
  if (e.text) return *e.text;
  if (e.lokale_datei) return *e.lokale_datei;
  return std::string();
}

}  // namespace

bool heic_lesbar() {
  // The image stack of this build has no HEIF reader; the menu plan says the
  // same, and the probe is asked once.
  static const bool lesbar = !rechtsklick::menue_plan::gesperrte_formate().count("heic");
  return lesbar;
}

std::set<std::string> gesperrte_formate() {
  if (heic_lesbar()) return {};
  return {"heic"};
}

std::vector<std::string> alle_endungen() { return endungen(false); }
std::vector<std::string> medien_endungen() { return endungen(true); }

bool ist_temporaer(std::string_view name) {
  const std::string n = klein(letzter_teil(name));
  for (auto e : TEMP_ENDUNGEN) {
    if (n.ends_with(e)) return true;
  }
  for (auto p : TEMP_PRAEFIXE) {
    if (n.starts_with(p)) return true;
  }
  return false;
}

bool ist_unterstuetzt(std::string_view pfad) {
  const auto name = letzter_teil(pfad);
  return !ist_temporaer(name) && drin(alle_endungen(), endung(name));
}

bool ist_medium(std::string_view pfad) {
  const auto name = letzter_teil(pfad);
  return !ist_temporaer(name) && drin(medien_endungen(), endung(name));
}

std::optional<std::string> pfad_aus(const Eintrag& eintrag, PathRules regeln) {
  if (eintrag.lokale_datei) {
    if (eintrag.lokale_datei->empty()) return std::nullopt;
    return *eintrag.lokale_datei;
  }
  if (!eintrag.text) return std::nullopt;
  std::string_view t = *eintrag.text;
  while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front()))) t.remove_prefix(1);
  while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.remove_suffix(1);
  if (t.empty()) return std::nullopt;
  if (klein(t.substr(0, 5)) == "file:") {
    std::string_view rest = t.substr(5);
    std::string_view host;
    if (rest.starts_with("//")) {
      rest.remove_prefix(2);
      const auto e = rest.find_first_of("/?#");
      host = rest.substr(0, e == std::string_view::npos ? rest.size() : e);
      rest.remove_prefix(host.size());
    }
    const auto ende = rest.find_first_of("?#");
    if (ende != std::string_view::npos) rest = rest.substr(0, ende);
    std::string pfad = prozent_dekodiert(rest);
    if (host.find('[') != std::string_view::npos) return std::nullopt;
    if (!host.empty() && klein(host) != "localhost") {
      if (regeln != PathRules::Windows) return std::nullopt;
      std::replace(pfad.begin(), pfad.end(), '/', '\\');
      return "\\\\" + std::string(host) + pfad;
    }
    if (regeln == PathRules::Windows && pfad.size() > 2 && pfad[0] == '/' && pfad[2] == ':') pfad.erase(0, 1);
    if (pfad.empty()) return std::nullopt;
    return normalisiert(pfad, regeln);
  }
  if (t.find("://") != std::string_view::npos) return std::nullopt;
  return normalisiert(t, regeln);
}

std::pair<std::vector<std::string>, std::vector<Abgelehnt>> sortiere(const std::vector<Eintrag>& eintraege,
                                                                     const SortierOptionen& opt) {
  std::vector<std::string> gut;
  std::vector<Abgelehnt> schlecht;
  std::set<std::string> gesehen;
  for (const auto& e : eintraege) {
    const auto p = pfad_aus(e, opt.regeln);
    if (!p) {
      schlecht.push_back({text_von(e), "fehlt"});
      continue;
    }
    std::string voll, schluessel;
    try {
      voll = platform::volle_form(*p, opt.regeln, opt.ordner);
      // Under the POSIX rules "a" and "A" are two files: only the Windows
      // rules fold the case.
      schluessel = platform::vergleichsform(voll, opt.regeln);
    } catch (...) {
      schlecht.push_back({*p, "fehlt"});
      continue;
    }
    if (!gesehen.insert(schluessel).second) continue;
    if (opt.pruefe_platte) {
      std::error_code ec;
      const auto st = fs::status(voll, ec);
      if (!ec && fs::is_directory(st)) {
        schlecht.push_back({voll, "ordner"});
        continue;
      }
      if (ec || !fs::is_regular_file(st)) {
        schlecht.push_back({voll, "fehlt"});
        continue;
      }
    }
    if (!(opt.nur_medien ? ist_medium(voll) : ist_unterstuetzt(voll))) {
      schlecht.push_back({voll, "unbekannt"});
      continue;
    }
    if (opt.pruefe_platte) {
      std::error_code ec;
      const auto groesse = fs::file_size(voll, ec);
      if (ec) {
        schlecht.push_back({voll, "fehlt"});
        continue;
      }
      if (groesse == 0) {
        schlecht.push_back({voll, "leer"});
        continue;
      }
    }
    gut.push_back(std::move(voll));
  }
  return {std::move(gut), std::move(schlecht)};
}

}  // namespace quorvel::eingaenge::formate
