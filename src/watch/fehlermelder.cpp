#include "watch/fehlermelder.h"

#include "account/account.h"
#include "account/anfragen.h"
#include "account/auth_anfrage.h"
#include "core/atomic_file.h"
#include "core/config_appdata.h"
#include "core/file_ops.h"
#include "core/json_text.h"
#include "core/logging.h"
#include "core/version.h"
#include "watch/diagnostic_consent.h"
#include "watch/konto_marke.h"

#include <nlohmann/json.hpp>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace quorvel::fehlermelder {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

constexpr std::size_t KENNUNG_MAX = 100;
constexpr std::size_t STUECKE_MAX = 6;
constexpr std::size_t STUECK_MAX = 40;
constexpr std::size_t MAX_KENNUNGEN = 100;
constexpr std::size_t ZAHLNAME_MAX = 40;
constexpr double MAX_ALTER_S = 604800.0;
constexpr double SAMMEL_S = 15.0;
constexpr double RUNDE_ABSTAND_S = 120.0;
constexpr double NACHWECKEN_S = 900.0;
constexpr double ANFRAGE_S = 8.0;
constexpr std::size_t JE_RUNDE = 12;

struct Eintrag {
  std::int64_t anzahl = 0;
  double erste = 0;
  double letzte = 0;
  std::string konto;
  std::vector<std::pair<std::string, double>> zahlen;
};
using Liste = std::vector<std::pair<std::string, Eintrag>>;

double wanduhr() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

bool schlaf(double s, std::stop_token halt) {
  std::mutex m;
  std::condition_variable_any cv;
  std::unique_lock lock(m);
  cv.wait_for(lock, halt, std::chrono::duration<double>(s), [] { return false; });
  return !halt.stop_requested();
}

// The queue with its one writer thread, and the sending thread.
struct Zustand {
  std::mutex mutex;
  std::condition_variable_any schreib_wecker;
  std::condition_variable_any gesichert_cv;
  std::optional<fs::path> vorgabe;
  // The file as found at loading; the writer keeps to it.
  std::optional<fs::path> datei;
  bool geladen = false;
  Liste warte;
  std::uint64_t stand = 0;
  std::uint64_t gesichert = 0;

  std::mutex sende_mutex;
  std::condition_variable_any sende_wecker;
  bool geweckt = false;
  std::atomic<double> letzte_runde{0.0};

  std::mutex takt_mutex;
  Takt takt{wanduhr, schlaf};

  // Last, so that they stop before what they use goes.
  std::jthread schreiber;
  std::jthread sender;
};

Zustand& zs() {
  static Zustand z;
  return z;
}

Takt takt() {
  std::lock_guard lock(zs().takt_mutex);
  return zs().takt;
}

bool erlaubtes_zeichen(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == ':' || c == '-';
}
bool trenner(char c) { return c == '.' || c == '_' || c == ':' || c == '-'; }

// The receiving server's form rule: the rule broken, or none.
const char* regelbruch(std::string_view k) {
  auto leer = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!k.empty() && leer(k.front())) k.remove_prefix(1);
  while (!k.empty() && leer(k.back())) k.remove_suffix(1);
  if (k.empty()) return "leer";
  if (k.size() > KENNUNG_MAX) return "zu lang";
  if (!std::isalnum(static_cast<unsigned char>(k.front())) || !std::all_of(k.begin(), k.end(), erlaubtes_zeichen))
    return "Zeichen";
  if (std::none_of(k.begin(), k.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }))
    return "kein Buchstabe";
  std::size_t stuecke = 0;
  for (std::size_t i = 0; i < k.size();) {
    while (i < k.size() && trenner(k[i])) ++i;
    std::size_t a = i;
    while (i < k.size() && !trenner(k[i])) ++i;
    if (i == a) break;
    if (i - a > STUECK_MAX) return "Abschnitt zu lang";
    ++stuecke;
  }
  if (stuecke < 1 || stuecke > STUECKE_MAX) return "Abschnitte";
  return nullptr;
}

bool zahlname_ok(std::string_view n) {
  return !n.empty() && n.size() <= ZAHLNAME_MAX &&
         std::all_of(n.begin(), n.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// A number as the file and the server see it: whole numbers as integers.
Json zahl(double v) {
  if (std::floor(v) == v && std::fabs(v) < 9007199254740992.0) return static_cast<std::int64_t>(v);
  return v;
}

std::optional<double> als_zahl(const Json& j) {
  if (j.is_boolean()) return j.get<bool>() ? 1.0 : 0.0;
  if (j.is_number()) return j.get<double>();
  if (j.is_string()) {
    const auto& s = j.get_ref<const std::string&>();
    try {
      std::size_t n = 0;
      double v = std::stod(s, &n);
      while (n < s.size() && std::isspace(static_cast<unsigned char>(s[n]))) ++n;
      if (n == s.size() && std::isfinite(v)) return v;
    } catch (...) {
    }
  }
  return std::nullopt;
}

std::optional<std::int64_t> als_ganzzahl(const Json& j) {
  if (j.is_boolean()) return j.get<bool>() ? 1 : 0;
  if (j.is_number_integer()) return j.get<std::int64_t>();
  if (j.is_number_float()) {
    double v = j.get<double>();
    if (!std::isfinite(v) || std::fabs(v) > 9e18) return std::nullopt;
    return static_cast<std::int64_t>(std::trunc(v));
  }
  if (j.is_string()) {
    std::string s = j.get<std::string>();
    auto a = s.find_first_not_of(" \t\r\n");
    auto e = s.find_last_not_of(" \t\r\n");
    if (a == std::string::npos) return std::nullopt;
    s = s.substr(a, e - a + 1);
    std::size_t i = (s[0] == '-' || s[0] == '+') ? 1 : 0;
    if (i == s.size() || !std::all_of(s.begin() + static_cast<std::ptrdiff_t>(i), s.end(),
                                      [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }))
      return std::nullopt;
    try {
      return std::stoll(s);
    } catch (...) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// Missing, null, false, zero, empty text or an empty array count as "none".
bool nichts(const Json& j) {
  return j.is_null() || (j.is_boolean() && !j.get<bool>()) || (j.is_number() && j.get<double>() == 0) ||
         (j.is_string() && j.get_ref<const std::string&>().empty()) || (j.is_array() && j.empty());
}

std::optional<fs::path> pfad(const Zustand& z) {
  if (z.vorgabe) return *z.vorgabe;
  try {
    return config::appdata_dir() / "fehler_ausstehend.json";
  } catch (...) {
    return std::nullopt;
  }
}

Liste lesen(const std::optional<fs::path>& datei, double jetzt) {
  Liste out;
  std::string text;
  if (!datei || file_ops::read(*datei, text)) return out;
  Json wurzel;
  try {
    wurzel = json_text::parse(text);
  } catch (...) {
    return out;
  }
  if (!wurzel.is_object() || !wurzel.contains("eintraege") || !wurzel["eintraege"].is_object()) return out;
  for (const auto& [kennung, e] : wurzel["eintraege"].items()) {
    try {
      if (regelbruch(kennung) || !e.is_object()) continue;
      auto erste = e.contains("erste") ? als_zahl(e["erste"]) : std::optional<double>(0.0);
      if (!erste || !(jetzt - *erste < MAX_ALTER_S)) continue;
      auto anzahl = e.contains("anzahl") ? als_ganzzahl(e["anzahl"]) : std::optional<std::int64_t>(1);
      auto letzte = e.contains("letzte") ? als_zahl(e["letzte"]) : std::optional<double>(jetzt);
      if (!anzahl || !letzte) continue;
      const Json zahlen = e.value("zahlen", Json());
      if (!zahlen.is_object() && !nichts(zahlen)) continue;
      Eintrag neu{*anzahl, *erste, *letzte, {}, {}};
      const Json konto = e.value("konto", Json());
      if (!nichts(konto)) neu.konto = konto.is_string() ? konto.get<std::string>() : konto.dump();
      if (zahlen.is_object()) {
        for (const auto& [name, wert] : zahlen.items()) {
          if (wert.is_number() || wert.is_boolean()) neu.zahlen.emplace_back(name, *als_zahl(wert));
        }
      }
      out.emplace_back(kennung, std::move(neu));
    } catch (...) {
    }
  }
  return out;
}

std::string als_text(const Liste& warte) {
  Json eintraege = Json::object();
  for (const auto& [kennung, e] : warte) {
    Json zahlen = Json::object();
    for (const auto& [n, v] : e.zahlen) zahlen[n] = zahl(v);
    eintraege[kennung] = Json{{"anzahl", e.anzahl}, {"erste", e.erste}, {"letzte", e.letzte}, {"konto", e.konto},
                              {"zahlen", std::move(zahlen)}};
  }
  return json_text::dump(Json{{"format", 1}, {"eintraege", std::move(eintraege)}});
}

void schreiben(std::stop_token halt);

// Loads the file once per process; the caller holds the mutex.
void laden(Zustand& z, std::unique_lock<std::mutex>& lock) {
  (void)lock;  // held by the caller throughout
  if (z.geladen) return;
  z.geladen = true;
  try {
    z.datei = pfad(z);
    z.warte = lesen(z.datei, takt().wand());
  } catch (...) {
    z.warte.clear();
  }
  if (!z.schreiber.joinable()) z.schreiber = std::jthread(schreiben);
}

// Marks the queue for the writer; the caller holds the mutex.
void speichern(Zustand& z) {
  ++z.stand;
  z.schreib_wecker.notify_all();
}

void schreibe_jetzt(Zustand& z, std::unique_lock<std::mutex>& lock) {
  if (z.gesichert == z.stand) return;
  const std::uint64_t stand = z.stand;
  const std::string text = als_text(z.warte);
  const auto datei = z.datei;
  lock.unlock();
  if (datei) {
    try {
      std::error_code ec;
      fs::create_directories(datei->parent_path(), ec);
      atomic_file::Options o;
      o.partial = datei->parent_path() / "fehler_ausstehend.tmp";
      (void)atomic_file::replace(*datei, text, o);
    } catch (...) {
      // Refused or failed: the queue stays in memory and the next save
      // writes it again.
    }
  }
  lock.lock();
  z.gesichert = std::max(z.gesichert, stand);
  z.gesichert_cv.notify_all();
}

void schreiben(std::stop_token halt) {
  pthread_setname_np(pthread_self(), "fehler-schreib");
  Zustand& z = zs();
  std::unique_lock lock(z.mutex);
  while (!halt.stop_requested()) {
    z.schreib_wecker.wait(lock, halt, [&] { return z.gesichert != z.stand; });
    schreibe_jetzt(z, lock);
  }
  schreibe_jetzt(z, lock);
}

Liste::iterator finde(Liste& warte, std::string_view kennung) {
  return std::find_if(warte.begin(), warte.end(), [&](const auto& p) { return p.first == kennung; });
}

void entferne_abgelaufene(Liste& warte, double jetzt) {
  std::erase_if(warte, [&](const auto& p) { return jetzt - p.second.erste > MAX_ALTER_S; });
}

int schicke(const std::string& kennung, const Json& kennzahlen) {
  Json body{{"art", "fehler"}, {"app_version", std::string(version::VERSION)}, {"fehlertext", kennung},
            {"kennzahlen", kennzahlen}};
  if (!diagnostic_consent::allowed(nullptr)) return 403;
  auto r = account::_auth_req("POST", "/telemetrie", body, ANFRAGE_S);
  return r.status.value_or(0);
}

void wecken() noexcept;

void lauf(std::stop_token halt) {
  pthread_setname_np(pthread_self(), "fehlermelder");
  Zustand& z = zs();
  // The one re-wake deadline; max: none.
  auto nachwecken = std::chrono::steady_clock::time_point::max();
  while (!halt.stop_requested()) {
    {
      std::unique_lock lock(z.sende_mutex);
      auto geweckt = [&] { return z.geweckt; };
      if (nachwecken != std::chrono::steady_clock::time_point::max()) {
        z.sende_wecker.wait_until(lock, halt, nachwecken, geweckt);
      } else {
        z.sende_wecker.wait(lock, halt, geweckt);
      }
      if (halt.stop_requested()) return;
      z.geweckt = false;
      nachwecken = std::chrono::steady_clock::time_point::max();
    }
    const Takt t = takt();
    if (!t.schlafen(SAMMEL_S, halt)) return;
    const double rest = RUNDE_ABSTAND_S - (t.wand() - z.letzte_runde.load());
    if (rest > 0 && !t.schlafen(rest, halt)) return;
    (void)runde();
    bool offen = false;
    {
      std::lock_guard lock(z.mutex);
      offen = !z.warte.empty();
    }
    // One deadline serves every re-wake: a later one replaces it.
    if (offen) nachwecken = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                               std::chrono::duration<double>(NACHWECKEN_S));
  }
}

void wecken() noexcept {
  try {
    Zustand& z = zs();
    std::lock_guard lock(z.sende_mutex);
    if (!z.sender.joinable()) z.sender = std::jthread(lauf);
    z.geweckt = true;
    z.sende_wecker.notify_all();
  } catch (...) {
  }
}

}  // namespace

void set_takt(Takt t) {
  std::lock_guard lock(zs().takt_mutex);
  zs().takt = Takt{t.wand ? std::move(t.wand) : std::function<double()>(wanduhr),
                   t.schlafen ? std::move(t.schlafen) : std::function<bool(double, std::stop_token)>(schlaf)};
}

bool einrichten(const std::filesystem::path& appdata) noexcept {
  try {
    beenden();
    _marke_vergessen();
    std::lock_guard lock(zs().mutex);
    zs().vorgabe = appdata / "fehler_ausstehend.json";
    return true;
  } catch (...) {
    return false;
  }
}

void beenden() noexcept {
  try {
    Zustand& z = zs();
    std::jthread sender;
    {
      std::lock_guard lock(z.sende_mutex);
      sender = std::move(z.sender);
      z.geweckt = false;
    }
    if (sender.joinable()) {
      sender.request_stop();
      sender.join();  // a request under way ends within its time-out
    }
    std::jthread schreiber;
    {
      std::lock_guard lock(z.mutex);
      schreiber = std::move(z.schreiber);
    }
    if (schreiber.joinable()) {
      schreiber.request_stop();
      schreiber.join();
    }
    std::lock_guard lock(z.mutex);
    z.vorgabe.reset();
    z.datei.reset();
    z.geladen = false;
    z.warte.clear();
    z.stand = z.gesichert = 0;
    z.letzte_runde = 0.0;
  } catch (...) {
  }
}

void sichern() noexcept {
  try {
    Zustand& z = zs();
    std::unique_lock lock(z.mutex);
    if (!z.schreiber.joinable()) return;
    const std::uint64_t ziel = z.stand;
    z.gesichert_cv.wait(lock, [&] { return z.gesichert >= ziel; });
  } catch (...) {
  }
}

bool kennung_ok(std::string_view kennung) noexcept { return regelbruch(kennung) == nullptr; }

void leeren() noexcept {
  try {
    Zustand& z = zs();
    std::unique_lock lock(z.mutex);
    laden(z, lock);
    z.warte.clear();
    speichern(z);
  } catch (...) {
  }
}

bool melden(std::string_view kennung, const std::map<std::string, double>& zahlen) noexcept {
  try {
    if (const char* bruch = regelbruch(kennung)) {
      // The length and the rule only: a refused identifier may hold anything.
      logging::get("fehlermelder").warning("fehlermelder: Kennung abgelehnt: {} Zeichen, {}", kennung.size(), bruch);
      return false;
    }
    const double jetzt = takt().wand();
    const std::string marke = _konto_marke(false);
    Zustand& z = zs();
    {
      std::unique_lock lock(z.mutex);
      laden(z, lock);
      auto it = finde(z.warte, kennung);
      if (it != z.warte.end() && (it->second.konto != marke || jetzt - it->second.erste > MAX_ALTER_S)) {
        z.warte.erase(it);
        it = z.warte.end();
      }
      if (it == z.warte.end()) {
        if (z.warte.size() >= MAX_KENNUNGEN) return false;
        z.warte.emplace_back(std::string(kennung), Eintrag{0, jetzt, jetzt, marke, {}});
        it = std::prev(z.warte.end());
      }
      Eintrag& e = it->second;
      e.anzahl += 1;
      e.letzte = jetzt;
      for (const auto& [name, wert] : zahlen) {
        if (!zahlname_ok(name) || !std::isfinite(wert)) continue;
        auto z_it = std::find_if(e.zahlen.begin(), e.zahlen.end(), [&](const auto& p) { return p.first == name; });
        if (z_it == e.zahlen.end()) {
          e.zahlen.emplace_back(name, wert);
        } else {
          z_it->second = wert;
        }
      }
      speichern(z);
    }
    wecken();
    return true;
  } catch (...) {
    return false;
  }
}

std::vector<Ausstehend> ausstehend() {
  Zustand& z = zs();
  std::unique_lock lock(z.mutex);
  laden(z, lock);
  std::vector<Ausstehend> out;
  for (const auto& [kennung, e] : z.warte) {
    out.push_back({kennung, e.anzahl, std::map<std::string, double>(e.zahlen.begin(), e.zahlen.end()), e.erste,
                   e.letzte, e.konto});
  }
  return out;
}

bool _darf() noexcept {
  try {
    auto st = account::load_state_strict();
    return st && st->is_logged_in() && !st->access_token.empty() && diagnostic_consent::allowed(&*st);
  } catch (...) {
    return false;
  }
}

int runde() noexcept {
  try {
    Zustand& z = zs();
    struct Auswahl {
      std::string kennung;
      Eintrag eintrag;
    };
    std::vector<Auswahl> auswahl;
    {
      std::unique_lock lock(z.mutex);
      laden(z, lock);
      entferne_abgelaufene(z.warte, takt().wand());
      if (z.warte.empty()) return 0;
      std::vector<std::size_t> folge(z.warte.size());
      for (std::size_t i = 0; i < folge.size(); ++i) folge[i] = i;
      std::stable_sort(folge.begin(), folge.end(),
                       [&](std::size_t a, std::size_t b) { return z.warte[a].second.erste < z.warte[b].second.erste; });
      for (std::size_t i = 0; i < folge.size() && auswahl.size() < JE_RUNDE; ++i)
        auswahl.push_back({z.warte[folge[i]].first, z.warte[folge[i]].second});
    }
    if (!_darf()) return 0;
    const auto [marke, seit] = _freigabe_rahmen();
    auto fremd = [&](const Eintrag& e) { return e.konto != marke || e.erste < seit; };
    {
      std::lock_guard lock(z.mutex);
      if (std::erase_if(z.warte, [&](const auto& p) { return fremd(p.second); }) > 0) speichern(z);
    }
    std::erase_if(auswahl, [&](const Auswahl& a) { return fremd(a.eintrag); });
    if (auswahl.empty()) return 0;
    z.letzte_runde = takt().wand();
    int gesendet = 0;
    for (const auto& a : auswahl) {
      Json kennzahlen = Json::object();
      for (const auto& [n, v] : a.eintrag.zahlen) kennzahlen[n] = zahl(v);
      kennzahlen["anzahl"] = a.eintrag.anzahl;
      kennzahlen["alter_s"] =
          static_cast<std::int64_t>(std::max(0.0, std::floor(takt().wand() - a.eintrag.erste)));
      int status = 0;
      try {
        status = schicke(a.kennung, kennzahlen);
      } catch (...) {
        status = 0;
      }
      if (status != 200 && status != 400) break;
      std::lock_guard lock(z.mutex);
      // Found again by its identifier; an entry started afresh meanwhile
      // (another account, expired) holds none of what was sent.
      auto it = finde(z.warte, a.kennung);
      const bool dasselbe = it != z.warte.end() && it->second.erste == a.eintrag.erste &&
                            it->second.konto == a.eintrag.konto;
      if (status == 200) {
        ++gesendet;
        if (dasselbe) {
          const std::int64_t rest = it->second.anzahl - a.eintrag.anzahl;
          if (rest > 0) {
            it->second.anzahl = rest;
            it->second.erste = std::max(it->second.erste, it->second.letzte);
          } else {
            z.warte.erase(it);
          }
        }
      } else if (dasselbe) {
        z.warte.erase(it);
      }
    }
    std::lock_guard lock(z.mutex);
    speichern(z);
    return gesendet;
  } catch (...) {
    return 0;
  }
}

void jetzt_senden() noexcept {
  try {
    Zustand& z = zs();
    bool offen = false;
    {
      std::unique_lock lock(z.mutex);
      laden(z, lock);
      offen = !z.warte.empty();
    }
    if (offen) wecken();
  } catch (...) {
  }
}

}  // namespace quorvel::fehlermelder
