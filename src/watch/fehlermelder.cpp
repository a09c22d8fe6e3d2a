#include "watch/fehlermelder.h"

#include "core/atomic_file.h"
#include "core/file_ops.h"
#include "core/json_text.h"
#include "core/logging.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace quorvel::fehlermelder {
namespace {

constexpr std::size_t KENNUNG_MAX = 100;
constexpr std::size_t ABSCHNITTE_MAX = 6;
constexpr std::size_t ABSCHNITT_MAX = 40;

// The queue and its writer thread, which stores the queue after each change.
struct Warteschlange {
  std::mutex mutex;
  std::condition_variable_any wecker;
  std::optional<std::filesystem::path> datei;
  std::vector<Ausstehend> eintraege;
  bool geaendert = false;
  std::jthread schreiber;
};

Warteschlange& ws() {
  static Warteschlange w;
  return w;
}

bool erlaubtes_zeichen(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == ':' || c == '-';
}

// The receiving server's form rule for identifiers.
bool gueltig(std::string_view k) {
  if (k.empty() || k.size() > KENNUNG_MAX) return false;
  if (!std::all_of(k.begin(), k.end(), erlaubtes_zeichen)) return false;
  std::size_t abschnitte = 0;
  for (std::size_t a = 0;; ++abschnitte) {
    std::size_t e = k.find(':', a);
    std::size_t laenge = (e == std::string_view::npos ? k.size() : e) - a;
    if (laenge == 0 || laenge > ABSCHNITT_MAX) return false;
    if (e == std::string_view::npos) break;
    a = e + 1;
  }
  return abschnitte + 1 <= ABSCHNITTE_MAX;
}

// The identifier as a quoted literal with non-printable bytes escaped.
std::string darstellung(std::string_view k) {
  std::string out = "'";
  for (unsigned char c : k) {
    if (c == '\\' || c == '\'') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      static const char* hex = "0123456789abcdef";
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "'";
}

nlohmann::ordered_json als_json(const std::vector<Ausstehend>& eintraege) {
  nlohmann::ordered_json liste = nlohmann::ordered_json::array();
  for (const auto& e : eintraege) {
    nlohmann::ordered_json j{{"kennung", e.kennung}, {"anzahl", e.anzahl}};
    if (!e.zahlen.empty()) j["zahlen"] = e.zahlen;
    liste.push_back(std::move(j));
  }
  return liste;
}

std::vector<Ausstehend> lesen(const std::filesystem::path& datei) {
  std::vector<Ausstehend> out;
  std::string text;
  if (file_ops::read(datei, text)) return out;
  try {
    for (const auto& j : json_text::parse(text)) {
      Ausstehend a{j.at("kennung").get<std::string>(), j.value("anzahl", std::int64_t{1}), {}};
      if (j.contains("zahlen")) a.zahlen = j["zahlen"].get<std::map<std::string, double>>();
      if (gueltig(a.kennung)) out.push_back(std::move(a));
    }
  } catch (...) {
    // An unreadable queue starts empty; the reports in it are only diagnostics.
  }
  return out;
}

void speichern(Warteschlange& w, std::unique_lock<std::mutex>& lock) {
  if (!w.geaendert || !w.datei) return;
  auto datei = *w.datei;
  std::string text = json_text::dump(als_json(w.eintraege));
  w.geaendert = false;
  lock.unlock();
  try {
    atomic_file::replace(datei, text);
  } catch (...) {
  }
  lock.lock();
}

void schreiben(std::stop_token halt) {
  Warteschlange& w = ws();
  std::unique_lock lock(w.mutex);
  while (!halt.stop_requested()) {
    w.wecker.wait(lock, halt, [&] { return w.geaendert; });
    speichern(w, lock);
  }
  speichern(w, lock);
}

}  // namespace

bool einrichten(const std::filesystem::path& appdata) noexcept {
  try {
    beenden();
    auto datei = appdata / "fehler_ausstehend.json";
    auto geladen = lesen(datei);
    Warteschlange& w = ws();
    std::lock_guard lock(w.mutex);
    w.datei = datei;
    w.eintraege = std::move(geladen);
    w.geaendert = false;
    w.schreiber = std::jthread(schreiben);
    return true;
  } catch (...) {
    return false;
  }
}

void beenden() noexcept {
  try {
    std::jthread faden;
    {
      std::lock_guard lock(ws().mutex);
      faden = std::move(ws().schreiber);
    }
    if (faden.joinable()) {
      faden.request_stop();
      faden.join();
    }
    std::lock_guard lock(ws().mutex);
    ws().datei.reset();
    ws().eintraege.clear();
  } catch (...) {
  }
}

bool kennung_ok(std::string_view kennung) noexcept { return gueltig(kennung); }

void leeren() noexcept {
  try {
    Warteschlange& w = ws();
    std::lock_guard lock(w.mutex);
    w.eintraege.clear();
    w.geaendert = true;
    w.wecker.notify_all();
  } catch (...) {
  }
}

bool melden(std::string_view kennung, const std::map<std::string, double>& zahlen) noexcept {
  try {
    if (!gueltig(kennung)) {
      logging::get("fehlermelder").warning("fehlermelder: Kennung abgelehnt: {}", darstellung(kennung));
      return false;
    }
    Warteschlange& w = ws();
    std::lock_guard lock(w.mutex);
    if (!w.datei || !w.schreiber.joinable()) return false;
    auto it = std::find_if(w.eintraege.begin(), w.eintraege.end(), [&](const auto& e) { return e.kennung == kennung; });
    if (it == w.eintraege.end()) {
      w.eintraege.push_back({std::string(kennung), 1, zahlen});
    } else {
      it->anzahl += 1;
      for (const auto& [k, v] : zahlen) it->zahlen[k] = v;
    }
    w.geaendert = true;
    w.wecker.notify_all();
    return true;
  } catch (...) {
    return false;
  }
}

std::vector<Ausstehend> ausstehend() {
  std::lock_guard lock(ws().mutex);
  return ws().eintraege;
}

}  // namespace quorvel::fehlermelder
