#include "files/rechtsklick/desktop_menue.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <system_error>

#include "core/atomic_file.h"

namespace quorvel::rechtsklick::desktop_menue {
namespace {

namespace fs = std::filesystem;

std::mutex mime_mutex;
std::optional<std::map<std::string, std::string>> mime_cache;

std::string klein(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::vector<fs::path> mime_ordner() {
  std::vector<fs::path> out{data_home() / "mime"};
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  std::string liste = dirs != nullptr && *dirs != '\0' ? dirs : "/usr/local/share:/usr/share";
  std::stringstream in(liste);
  std::string teil;
  while (std::getline(in, teil, ':')) {
    if (!teil.empty()) out.push_back(fs::path(teil) / "mime");
  }
  return out;
}

void globs_lesen(const fs::path& datei, std::map<std::string, std::string>& typen) {
  std::ifstream in(datei);
  std::string zeile;
  // weight:type:glob[:flags], sorted by weight: the first type of a glob wins.
  while (std::getline(in, zeile)) {
    if (zeile.empty() || zeile[0] == '#') continue;
    const auto a = zeile.find(':');
    const auto b = a == std::string::npos ? a : zeile.find(':', a + 1);
    if (b == std::string::npos) continue;
    const std::string typ = zeile.substr(a + 1, b - a - 1);
    std::string glob = zeile.substr(b + 1);
    glob = glob.substr(0, glob.find(':'));
    if (glob.size() < 3 || glob.compare(0, 2, "*.") != 0) continue;
    const std::string endung = glob.substr(1);
    if (endung.find_first_of("*?[]") != std::string::npos || klein(endung) != endung) continue;
    typen.emplace(endung, typ);
  }
}

// A value of type string: backslash, line breaks and tabs escaped.
std::string wert(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  }
  return out;
}

// Action names allow letters, digits and '-' only.
std::string aktions_name(const std::string& ziel) {
  std::string out;
  for (char c : ziel) out += std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
  return out;
}

std::string befehl(const std::vector<std::string>& teile, const std::string& ziel) {
  std::string out;
  for (const auto& t : teile) out += exec_argument(t) + " ";
  if (ziel == menue_plan::MEHR) return out + std::string(menue_plan::ARG_APP) + " %f";
  return out + std::string(menue_plan::ARG_NACH) + " " + exec_argument(ziel) + " %f";
}

bool ist_bild(const std::string& symbol) {
  const auto e = klein(fs::path(symbol).extension().string());
  return e == ".png" || e == ".svg" || e == ".xpm" || e == ".ico";
}

std::optional<std::string> lesen(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<fs::path> eigene_dateien(const fs::path& ordner) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (fs::directory_iterator it(ordner, ec), ende; !ec && it != ende; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.starts_with(PRAEFIX) && it->path().extension() == ".desktop") out.push_back(it->path());
  }
  return out;
}

void fehler_merken(Ergebnis& e, const std::string& schritt, const std::error_code& ec) {
  ++e.fehler;
  if (e.grund.empty()) e.grund = schritt + ": " + ec.message();
}

}  // namespace

fs::path data_home() {
  const char* x = std::getenv("XDG_DATA_HOME");
  if (x != nullptr && *x == '/') return x;
  const char* home = std::getenv("HOME");
  return fs::path(home != nullptr ? home : "/") / ".local" / "share";
}

std::map<std::string, std::string> mime_typen() {
  std::lock_guard l(mime_mutex);
  if (!mime_cache) {
    std::map<std::string, std::string> typen;
    for (const auto& o : mime_ordner()) globs_lesen(o / "globs2", typen);
    mime_cache = std::move(typen);
  }
  return *mime_cache;
}

void mime_typen_setzen(std::map<std::string, std::string> typen) {
  std::lock_guard l(mime_mutex);
  if (typen.empty()) {
    mime_cache.reset();
  } else {
    mime_cache = std::move(typen);
  }
}

std::string exec_argument(const std::string& arg) {
  std::string out = "\"";
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    if (c == '%') out += '%';
    out += c;
  }
  return out + "\"";
}

fs::path eintrag_pfad(const fs::path& home, const std::string& fmt) {
  return home / "applications" / (std::string(PRAEFIX) + aktions_name(fmt) + ".desktop");
}

std::string eintrag_text(const std::string& fmt, const std::vector<menue_plan::Eintrag>& eintraege,
                         const std::vector<std::string>& mimes, const std::vector<std::string>& teile,
                         const std::string& symbol, const std::string& titel, const std::string& stand) {
  std::string t = "[Desktop Entry]\nType=Application\nVersion=1.4\n";
  t += "Name=" + wert(titel) + "\n";
  t += "Comment=" + wert(titel) + " (" + wert(fmt) + ")\n";
  t += "NoDisplay=true\n";
  t += "Exec=" + wert(befehl(teile, std::string(menue_plan::MEHR))) + "\n";
  if (!symbol.empty() && ist_bild(symbol)) t += "Icon=" + wert(symbol) + "\n";
  t += "MimeType=";
  for (const auto& m : mimes) t += m + ";";
  t += "\nActions=";
  for (const auto& e : eintraege) t += aktions_name(e.ziel) + ";";
  t += "\n" + std::string(STAND_SCHLUESSEL) + "=" + stand + "\n";
  for (const auto& e : eintraege) {
    t += "\n[Desktop Action " + aktions_name(e.ziel) + "]\n";
    t += "Name=" + wert(e.text) + "\n";
    t += "Exec=" + wert(befehl(teile, e.ziel)) + "\n";
  }
  return t;
}

Ergebnis schreiben(const fs::path& home, const menue_plan::Plan& plan, const std::vector<std::string>& teile,
                   const std::string& symbol, const std::string& titel, const std::string& stand) noexcept {
  Ergebnis e;
  try {
    const auto typen = mime_typen();
    const fs::path ordner = home / "applications";
    std::error_code ec;
    fs::create_directories(ordner, ec);
    if (ec) {
      fehler_merken(e, "ordner", ec);
      return e;
    }
    std::set<fs::path> gewollt;
    for (const auto& [fmt, eintraege] : plan.gruppen) {
      std::vector<std::string> mimes;
      for (const auto& [endung, f] : plan.endungen) {
        if (f != fmt) continue;
        const auto it = typen.find(klein(endung));
        if (it != typen.end() && std::find(mimes.begin(), mimes.end(), it->second) == mimes.end()) mimes.push_back(it->second);
      }
      // Without a type no file manager would offer the entry.
      if (mimes.empty()) continue;
      const fs::path ziel = eintrag_pfad(home, fmt);
      gewollt.insert(ziel);
      const std::string text = eintrag_text(fmt, eintraege, mimes, teile, symbol, titel, stand);
      if (lesen(ziel) == text) {
        e.formate.insert(fmt);
        continue;
      }
      // The fixed partial name is safe: only the holder of the writers' lock
      // writes here.
      atomic_file::Options o;
      o.partial = fs::path(ziel.string() + ".neu");
      if (const auto fehler = atomic_file::replace(ziel, text, o)) {
        fehler_merken(e, "schreiben", fehler);
      } else {
        ++e.geschrieben;
        e.formate.insert(fmt);
      }
    }
    for (const auto& p : eigene_dateien(ordner)) {
      if (gewollt.count(p)) continue;
      if (fs::remove(p, ec)) ++e.geloescht;
      if (ec) fehler_merken(e, "loeschen", ec);
    }
  } catch (const std::exception&) {
    fehler_merken(e, "schreiben", std::make_error_code(std::errc::io_error));
  }
  return e;
}

Ergebnis entfernen(const fs::path& home) noexcept {
  Ergebnis e;
  try {
    std::error_code ec;
    for (const auto& p : eigene_dateien(home / "applications")) {
      if (fs::remove(p, ec)) ++e.geloescht;
      if (ec) fehler_merken(e, "loeschen", ec);
    }
  } catch (const std::exception&) {
    fehler_merken(e, "loeschen", std::make_error_code(std::errc::io_error));
  }
  return e;
}

std::optional<DateiStand> datei_stand(const fs::path& home, const std::string& fmt) {
  const auto text = lesen(eintrag_pfad(home, fmt));
  if (!text) return std::nullopt;
  DateiStand d;
  const std::string marke = std::string(STAND_SCHLUESSEL) + "=";
  std::stringstream in(*text);
  std::string zeile;
  bool exec_gelesen = false;
  while (std::getline(in, zeile)) {
    if (zeile.starts_with(marke)) d.stand = zeile.substr(marke.size());
    if (!exec_gelesen && zeile.starts_with("Exec=\"")) {
      exec_gelesen = true;
      // The first quoted argument, its escapes undone: the value's, then
      // the Exec line's, then the doubled per cent signs.
      std::string wert;
      for (std::size_t i = 5; i < zeile.size(); ++i) {
        if (zeile[i] == '\\' && i + 1 < zeile.size()) {
          const char n = zeile[++i];
          wert += n == 's' ? ' ' : n == 'n' ? '\n' : n == 't' ? '\t' : n == 'r' ? '\r' : n;
        } else {
          wert += zeile[i];
        }
      }
      std::string programm;
      for (std::size_t i = 1; i < wert.size() && wert[i] != '"'; ++i) {
        if (wert[i] == '\\' && i + 1 < wert.size()) ++i;
        if (wert[i] == '%' && i + 1 < wert.size() && wert[i + 1] == '%') ++i;
        programm += wert[i];
      }
      d.programm = programm;
    }
  }
  return d;
}

std::set<std::string> staende(const fs::path& home) {
  std::set<std::string> out;
  const std::string marke = std::string(STAND_SCHLUESSEL) + "=";
  for (const auto& p : eigene_dateien(home / "applications")) {
    const auto text = lesen(p);
    if (!text) continue;
    std::stringstream in(*text);
    std::string zeile;
    std::string stand;
    while (std::getline(in, zeile)) {
      if (zeile.starts_with(marke)) {
        stand = zeile.substr(marke.size());
        break;
      }
    }
    out.insert(stand);
  }
  return out;
}

}  // namespace quorvel::rechtsklick::desktop_menue
