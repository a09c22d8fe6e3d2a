#include "watch/fehlermelder.h"
#include "watch/fehlerhinweis.h"

#include "core/call_stack.h"

#include <cxxabi.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <mutex>
#include <vector>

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

std::string kurzname(std::string_view name) { return teil(funktionsname(name), 30); }

// The error objects reported already. Holding them keeps each identity
// unique: a freed object's address could otherwise come back for a new one.
struct Gemeldet {
  static constexpr std::size_t GRENZE = 500;
  std::mutex mutex;
  std::vector<std::exception_ptr> fehler;
};

Gemeldet& gemeldet() {
  static Gemeldet g;
  return g;
}

const void* identitaet(const std::exception_ptr& fehler) {
  try {
    std::rethrow_exception(fehler);
  } catch (const std::exception& e) {
    return &e;
  } catch (...) {
    // Objects of other types are told apart by their exception pointer.
    return nullptr;
  }
}

// True when `fehler` was not reported before; records it either way.
bool erstmals(const std::exception_ptr& fehler) {
  const void* neu = identitaet(fehler);
  Gemeldet& g = gemeldet();
  std::lock_guard lock(g.mutex);
  for (const auto& alt : g.fehler) {
    if (alt == fehler || (neu && identitaet(alt) == neu)) return false;
  }
  if (g.fehler.size() > Gemeldet::GRENZE) g.fehler.clear();
  g.fehler.push_back(fehler);
  return true;
}

std::string klasse(const std::exception_ptr& fehler) {
  try {
    std::rethrow_exception(fehler);
  } catch (...) {
    const std::type_info* typ = abi::__cxa_current_exception_type();
    std::string name = typ ? kurzname(call_stack::demangle(typ->name())) : std::string();
    return name.empty() ? "Fehler" : name;
  }
}

}  // namespace

bool melden_ausnahme_kurz(std::string_view code, std::exception_ptr fehler) noexcept {
  try {
    if (!fehler || !erstmals(fehler)) return false;
    std::string ohne_strich;
    for (char c : code) {
      if (c != '-') ohne_strich += c;
    }
    return melden("ausnahme:" + teil(ohne_strich, 8) + ":" + klasse(fehler));
  } catch (...) {
    return false;
  }
}

std::string teil(std::string_view text, std::size_t laenge) {
  std::string out;
  bool erstes = true;
  std::size_t a = 0;
  while (a <= text.size()) {
    std::size_t e = std::min(text.find('_', a), text.size());
    std::string stueck(text.substr(a, e - a));
    a = e + 1;
    if (stueck.empty()) continue;
    if (!erstes) stueck[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(stueck[0])));
    erstes = false;
    for (char c : stueck) {
      if (std::isalnum(static_cast<unsigned char>(c)) && static_cast<unsigned char>(c) < 0x80) out += c;
    }
  }
  return out.substr(0, laenge);
}

std::string funktionsname(std::string_view name) {
  std::string ohne_anonym(name);
  for (std::size_t p; (p = ohne_anonym.find("(anonymous namespace)::")) != std::string::npos;) {
    ohne_anonym.erase(p, 23);
  }
  // The compiler's ABI tags ("parse[abi:cxx11]") are no part of the name.
  for (std::size_t p; (p = ohne_anonym.find("[abi:")) != std::string::npos;) {
    const std::size_t e = ohne_anonym.find(']', p);
    ohne_anonym.erase(p, e == std::string::npos ? std::string::npos : e - p + 1);
  }
  std::string_view f = ohne_anonym;
  f = f.substr(0, aussen(f, "(", false));
  if (auto p = aussen(f, "::", true); p != std::string_view::npos) f = f.substr(p + 2);
  f = f.substr(0, aussen(f, "<", false));
  std::string ohne_blanks;
  for (char c : f)
    if (c != ' ') ohne_blanks += c;
  return ohne_blanks;
}

bool eigene_datei(std::string_view datei) {
  std::string pfad(datei);
  std::replace(pfad.begin(), pfad.end(), '\\', '/');
  // A compiler cache that rewrites paths leaves the debug records with file
  // names relative to the build folder; those are read from there. Other
  // libraries' records are relative to their own build folders
  // ("../sysdeps/unix/sysv/linux/libc_sigaction.c"), and the build folder lies
  // in the source tree, so such a name lands inside it as text only: a
  // relative name is ours only when that file is really there.
  if (!pfad.empty() && pfad.front() != '/' && !(pfad.size() > 1 && pfad[1] == ':')) {
    pfad = (std::filesystem::path(QUORVEL_BUILD_ROOT) / pfad).lexically_normal().generic_string();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(pfad, ec)) return false;
  }
  return ist_eigen(pfad);
}

void set_eigener_ordner(std::string o) {
  std::lock_guard lock(ordner_mutex());
  ordner() = std::move(o);
  if (!ordner().ends_with('/')) ordner() += '/';
}

std::string stelle(std::string_view datei, std::string_view funktion, int zeile) {
  if (!eigene_datei(datei)) return {};
  std::string pfad(datei);
  std::replace(pfad.begin(), pfad.end(), '\\', '/');
  std::string stamm = std::filesystem::path(pfad).stem().string();
  return bezeichner(stamm).substr(0, 24) + "." + kurzname(funktion) + ":" + std::to_string(zeile);
}

std::vector<Rahmen> rahmen_aus_text(std::string_view text) {
  std::vector<Rahmen> out;
  std::size_t a = 0;
  while (a < text.size()) {
    std::size_t e = std::min(text.find('\n', a), text.size());
    std::string_view zeile = text.substr(a, e - a);
    a = e + 1;
    auto p = zeile.find("File \"");
    if (p == std::string_view::npos) continue;
    zeile.remove_prefix(p + 6);
    auto q = zeile.find("\", line ");
    if (q == std::string_view::npos) continue;
    Rahmen r{std::string(zeile.substr(0, q)), {}, 0};
    zeile.remove_prefix(q + 8);
    std::size_t n = 0;
    while (n < zeile.size() && n < 9 && std::isdigit(static_cast<unsigned char>(zeile[n]))) ++n;
    if (n == 0) continue;
    r.zeile = std::stoi(std::string(zeile.substr(0, n)));
    zeile.remove_prefix(n);
    if (zeile.starts_with(", in ")) {
      r.funktion = std::string(zeile.substr(5));
    } else if (zeile.starts_with(" in ")) {
      r.funktion = std::string(zeile.substr(4));
    } else {
      continue;
    }
    while (!r.funktion.empty() && (r.funktion.back() == '\r' || r.funktion.back() == ' ')) r.funktion.pop_back();
    out.push_back(std::move(r));
  }
  return out;
}

std::string eigene_stelle(const std::vector<Rahmen>& kette) noexcept {
  std::string gefunden;
  try {
    for (const auto& r : kette) {
      std::string s = stelle(r.datei, r.funktion, r.zeile);
      if (!s.empty()) gefunden = std::move(s);
    }
  } catch (...) {
  }
  return gefunden;
}

bool melden_diktat(std::string_view code) noexcept {
  try {
    if (code.empty() || code == "D-000") return false;
    return melden("diktat:" + std::string(code));
  } catch (...) {
    return false;
  }
}

bool melden_ausnahme(std::string_view klasse, const std::vector<Rahmen>& kette, bool hinweis) noexcept {
  bool ok = false;
  std::string kennung;
  try {
    std::string name = kurzname(klasse);
    if (name.empty()) name = "Fehler";
    kennung = "prog:" + name;
    if (std::string ort = eigene_stelle(kette); !ort.empty()) kennung += ":" + ort;
    ok = melden(kennung);
  } catch (...) {
    return false;
  }
  if (hinweis) {
    try {
      fehlerhinweis::zeigen("", "", true, kennung, "fehlerhinweis.text.intern");
    } catch (...) {
    }
  }
  return ok;
}

}  // namespace quorvel::fehlermelder
