#include "update/deinstall/anzeige.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "core/branding.h"
#include "core/json_text.h"
#include "platform/process.h"

namespace quorvel::deinstall {
namespace {

namespace fs = std::filesystem;

std::mutex ordner_mutex;
fs::path katalog_ordner_test;

std::string getrimmt(std::string s) {
  const auto leer = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && leer(s.back())) s.pop_back();
  std::size_t a = 0;
  while (a < s.size() && leer(s[a])) ++a;
  return s.substr(a);
}

bool kennung_gut(const std::string& k) {
  static const std::regex KENNUNG("^[0-9a-f]{8,32}$");
  return std::regex_match(k, KENNUNG);
}

std::string datei_lesen(const fs::path& p, std::size_t hoechstens) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return {};
  std::string text(hoechstens, '\0');
  in.read(text.data(), static_cast<std::streamsize>(hoechstens));
  text.resize(static_cast<std::size_t>(in.gcount()));
  return text;
}

std::string neue_kennung() {
  unsigned char b[8] = {};
  if (::getrandom(b, sizeof b, 0) != static_cast<ssize_t>(sizeof b)) throw std::runtime_error("no random source");
  static const char* HEX = "0123456789abcdef";
  std::string k;
  for (unsigned char c : b) {
    k += HEX[c >> 4];
    k += HEX[c & 15];
  }
  return k;
}

}  // namespace

std::string antwort_lesen(const std::string& text, const std::string& kennung) {
  if (!kennung_gut(kennung)) return {};
  std::string ohne_cr;
  for (char c : text) {
    if (c != '\r') ohne_cr += c;
  }
  std::vector<std::string> stuecke;
  std::size_t a = 0;
  while (a <= ohne_cr.size()) {
    std::size_t b = ohne_cr.find('\n', a);
    if (b == std::string::npos) b = ohne_cr.size();
    if (b > a) stuecke.push_back(ohne_cr.substr(a, b - a));
    a = b + 1;
  }
  if (stuecke.size() != 1) return {};
  const std::string& z = stuecke[0];
  const auto strich = z.find('|');
  if (strich == std::string::npos || z.find('|', strich + 1) != std::string::npos) return {};
  if (z.substr(0, strich) != kennung) return {};
  const std::string wort = z.substr(strich + 1);
  if (wort == "behalten" || wort == "loeschen" || wort == "offen") return wort;
  return {};
}

std::string app_name() { return branding::APP_NAME; }

std::string sprache(const Umg& umg) {
  std::string code;
  try {
    if (auto appdata = basis(umg, "APPDATA")) {
      const auto text = datei_lesen(fs::path(*appdata) / app_name() / "config.json", 4 << 20);
      const auto j = json_text::parse_unordered_or_discarded(text, {.reject_bom = false});
      if (j.is_object() && j.contains("ui_language") && !j["ui_language"].is_null()) {
        code = j["ui_language"].is_string() ? j["ui_language"].get<std::string>() : j["ui_language"].dump();
      }
    }
  } catch (...) {
    code.clear();
  }
  const auto form = [](std::string c) {
    for (auto& ch : c) {
      if (ch == '_') ch = '-';
    }
    c = getrimmt(c.substr(0, c.find('-')));
    for (auto& ch : c) {
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
    }
    return c;
  };
  code = form(code);
  if (code.empty()) {
    // The desktop's language, as the window takes the system's.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
      auto wert = umg_wert(umg, name);
      if (!wert || wert->empty()) continue;
      std::string c = wert->substr(0, wert->find_first_of(".@"));
      if (c == "C" || c == "POSIX") break;
      code = form(c);
      break;
    }
  }
  return code.empty() ? "en" : code;
}

void set_katalog_ordner(const fs::path& ordner) {
  std::lock_guard lock(ordner_mutex);
  katalog_ordner_test = ordner;
}

std::map<std::string, nlohmann::json> katalog(const std::string& code) {
  std::map<std::string, nlohmann::json> aus;
  try {
    fs::path ordner;
    {
      std::lock_guard lock(ordner_mutex);
      ordner = katalog_ordner_test;
    }
    if (ordner.empty()) ordner = platform::own_executable().parent_path() / "ui" / "locale";
    const auto j = json_text::parse_unordered_or_discarded(datei_lesen(ordner / (code + ".json"), 16 << 20), {.reject_bom = false});
    if (!j.is_object()) return aus;
    for (auto it = j.begin(); it != j.end(); ++it) aus[it.key()] = it.value();
  } catch (...) {
    aus.clear();
  }
  return aus;
}

std::string eigener_anzeigeordner(const Umg& umg) {
  const std::string stand = getrimmt(umg_wert(umg, STAND_VAR).value_or(""));
  if (stand.empty()) return {};
  return fs::path(stand).parent_path().filename().string();
}

bool Anzeige::gueltig(const std::string& pfad, const Umg& umg) {
  try {
    if (pfad.empty() || !absolut(pfad)) return false;
    const fs::path p(voll(pfad));
    std::string name = p.filename().string();
    for (auto& c : name) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    if (name != "stand.txt") return false;
    if (!entfernen_muster(p.parent_path().filename().string())) return false;
    if (testmodus(umg)) {
      const std::string wurzel = getrimmt(umg_wert(umg, TESTWURZEL).value_or(""));
      if (wurzel.empty() || !liegt_in(p.string(), wurzel)) return false;
    }
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  } catch (...) {
    return false;
  }
}

Anzeige::Anzeige(const std::string& pfad, Umg umg) : umg_(std::move(umg)) {
  if (gueltig(pfad, umg_)) pfad_ = voll(pfad);
}

Anzeige Anzeige::aus_umgebung(const Umg& umg) {
  return Anzeige(getrimmt(umg_wert(umg, STAND_VAR).value_or("")), umg);
}

void Anzeige::anhaengen(const std::vector<std::string>& zeilen) {
  if (!aktiv() || zeilen.empty()) return;
  try {
    std::string alles;
    for (std::string z : zeilen) {
      for (auto& c : z) {
        if (c == '\r' || c == '\n') c = ' ';
      }
      alles += z + "\n";
    }
    const int fd = ::open(pfad_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    // One write, so the window never acts on half a line.
    [[maybe_unused]] const auto n = ::write(fd, alles.data(), alles.size());
    ::close(fd);
  } catch (...) {
  }
}

void Anzeige::worte(bool daten_behalten) {
  if (!aktiv()) return;
  try {
    const auto eigen = katalog(sprache(umg_));
    const auto grund = katalog("en");
    std::vector<std::string> zeilen;
    for (const auto& fw : FENSTER_WORTE) {
      std::string schluessel = fw.schluessel;
      if (daten_behalten) {
        for (const auto& b : FENSTER_WORTE_BEHALTEN) {
          if (std::string(b.wort) == fw.wort) schluessel = b.schluessel;
        }
      }
      const auto leer = [](const nlohmann::json& w) { return w.is_string() && w.get<std::string>().empty(); };
      nlohmann::json wert;
      if (auto it = eigen.find(schluessel); it != eigen.end() && !it->second.is_null() && !leer(it->second)) {
        wert = it->second;
      } else if (auto g = grund.find(schluessel); g != grund.end()) {
        wert = g->second;
      }
      if (!wert.is_string()) continue;
      const std::string wort = wert.get<std::string>();
      if (getrimmt(wort).empty()) continue;
      zeilen.push_back(std::string("w|") + fw.wort + "|" + wort);
    }
    anhaengen(zeilen);
  } catch (...) {
  }
}

void Anzeige::marke(double prozent, const std::string& schritt) {
  if (!aktiv()) return;
  try {
    if (std::isnan(prozent)) return;
    double p = std::clamp(prozent, 0.0, 90.0);
    if (p < prozent_) p = prozent_;
    std::string s = schritt;
    bool bekannt = false;
    for (const char* k : SCHRITTE) bekannt = bekannt || s == k;
    if (!bekannt) s = schritt_.empty() ? "prepare" : schritt_;
    if (s == schritt_ && p - prozent_ < 0.5) return;
    prozent_ = p;
    schritt_ = s;
    char zahl[32];
    std::snprintf(zahl, sizeof zahl, "%.1f", p);
    anhaengen({std::string("p|") + zahl + "|" + s});
  } catch (...) {
  }
}

void Anzeige::pruefen(const std::vector<std::string>& orte) {
  std::vector<std::string> zeilen;
  for (std::size_t i = 0; i < orte.size() && i < 40; ++i) zeilen.push_back("c|" + orte[i]);
  anhaengen(zeilen);
}

void Anzeige::uebrig(const std::vector<std::string>& orte) {
  std::vector<std::string> zeilen;
  for (std::size_t i = 0; i < orte.size() && i < 40; ++i) zeilen.push_back("r|" + orte[i]);
  anhaengen(zeilen);
}

void Anzeige::ende(bool ok) { anhaengen({ok ? "e|ok" : "e|rest"}); }

std::string Anzeige::antwort_pfad() const {
  if (!aktiv()) return {};
  return (fs::path(pfad_).parent_path() / ANTWORT_NAME).string();
}

std::string Anzeige::antwort(const std::string& kennung) const {
  try {
    const std::string roh = datei_lesen(antwort_pfad(), 256);
    std::string text;
    for (unsigned char c : roh) {
      // Bytes beyond ASCII become the replacement character: never a
      // usable answer.
      text += c < 128 ? std::string(1, static_cast<char>(c)) : std::string("\xEF\xBF\xBD");
    }
    return antwort_lesen(text, kennung);
  } catch (...) {
    return {};
  }
}

std::string Anzeige::frage(double frist_s, const Frage& wie) {
  if (!aktiv()) return {};
  try {
    const auto uhr = wie.uhr ? wie.uhr : [] {
      return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    const auto schlafen = wie.schlafen ? wie.schlafen : [](double s) {
      std::this_thread::sleep_for(std::chrono::duration<double>(s));
    };
    const std::string id = kennung_gut(wie.kennung) ? wie.kennung : neue_kennung();
    std::error_code ec;
    fs::remove(antwort_pfad(), ec);
    worte(false);
    const long frist_ms = static_cast<long>(std::clamp(frist_s, 2.0, 60.0) * 1000.0);
    anhaengen({"q|" + id + "|" + std::to_string(frist_ms)});
    const double start = uhr();
    bool gesehen = false;
    std::string ergebnis;
    while (true) {
      const std::string a = antwort(id);
      if (a == "behalten" || a == "loeschen") {
        ergebnis = a;
        break;
      }
      const double jetzt = uhr();
      if (a == "offen") gesehen = true;
      if (!gesehen && jetzt - start >= wie.warten_s) break;
      if (jetzt - start >= frist_s + FRIST_REST_S) break;
      schlafen(0.05);
    }
    anhaengen({"q|" + id + "|ende"});
    return ergebnis;
  } catch (...) {
    return {};
  }
}

}  // namespace quorvel::deinstall
