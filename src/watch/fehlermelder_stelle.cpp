#include "watch/fehlermelder.h"

#include <algorithm>
#include <cctype>
#include <mutex>

namespace quorvel::fehlermelder {
namespace {

std::mutex& ordner_mutex() {
  static std::mutex m;
  return m;
}

std::string& ordner() {
  static std::string o = QUORVEL_SOURCE_ROOT "/";
  return o;
}

bool ist_eigen(const std::string& datei) {
  std::lock_guard lock(ordner_mutex());
  return datei.starts_with(ordner());
}

std::string bezeichner(std::string_view s) {
  std::string out;
  for (char c : s) out += std::isalnum(static_cast<unsigned char>(c)) || c == '_' ? c : '_';
  return out;
}

// Index of the first `ziel` outside template or parameter brackets, from
// the front (or the last one, with `letztes`).
std::size_t aussen(std::string_view s, std::string_view ziel, bool letztes) {
  std::size_t treffer = std::string_view::npos;
  int tiefe = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (tiefe == 0 && s.substr(i, ziel.size()) == ziel) {
      treffer = i;
      if (!letztes) return i;
    }
    if (s[i] == '<' || s[i] == '(') ++tiefe;
    if ((s[i] == '>' || s[i] == ')') && tiefe > 0) --tiefe;
  }
  return treffer;
}

// "quorvel::qtwache::melde(std::string_view, int)" gives "melde".
std::string kurzname(std::string_view name) {
  std::string ohne_anonym(name);
  for (std::size_t p; (p = ohne_anonym.find("(anonymous namespace)::")) != std::string::npos;) {
    ohne_anonym.erase(p, 23);
  }
  std::string_view f = ohne_anonym;
  f = f.substr(0, aussen(f, "(", false));
  if (auto p = aussen(f, "::", true); p != std::string_view::npos) f = f.substr(p + 2);
  f = f.substr(0, aussen(f, "<", false));
  std::string out;
  bool gross = false;
  for (char c : bezeichner(f)) {
    if (c == '_') {
      gross = !out.empty();
      continue;
    }
    out += gross ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    gross = false;
  }
  return out.substr(0, 30);
}

}  // namespace

void set_eigener_ordner(std::string o) {
  std::lock_guard lock(ordner_mutex());
  ordner() = std::move(o);
  if (!ordner().ends_with('/')) ordner() += '/';
}

std::string stelle(std::string_view datei, std::string_view funktion, int zeile) {
  std::string pfad(datei);
  std::replace(pfad.begin(), pfad.end(), '\\', '/');
  if (!ist_eigen(pfad)) return {};
  std::string stamm = std::filesystem::path(pfad).stem().string();
  return bezeichner(stamm).substr(0, 24) + "." + kurzname(funktion) + ":" + std::to_string(zeile);
}

}  // namespace quorvel::fehlermelder
