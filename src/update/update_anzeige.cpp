#include "update/update_anzeige.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "core/atomic_file.h"
#include "core/paths.h"
#include "platform/gui_api.h"
#include "platform/named_event.h"
#include "platform/utf16.h"

namespace quorvel::update {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::array<const char*, 3> MIT_STAND = {"download", "model_download", "model_verify"};
constexpr std::array<std::pair<const char*, const char*>, 4> WORTE = {{
    {"knopf_neustart", "update.failed.restart_button"},
    {"zaehler_neustart", "update.failed.restart_countdown"},
    {"knopf_schliessen", "update.failed.close_button"},
    {"zaehler_schliessen", "update.failed.close_countdown"},
}};

std::string status_schluessel(const std::string& phase) {
  static const std::pair<const char*, const char*> tabelle[] = {
      {"install", "update.applying.install"},      {"restart", "update.applying.restart"},
      {"model_check", "update.pelko.phase.check"}, {"model_download", "update.pelko.phase.download"},
      {"model_verify", "update.pelko.phase.verify"}, {"model_waiting", "update.pelko.phase.waiting"},
      {"model_load", "update.pelko.phase.load"},   {"model_cleanup", "update.pelko.phase.cleanup"},
      {"error", "update.failed.sub"}};
  for (const auto& [p, k] : tabelle) {
    if (phase == p) return k;
  }
  return "update.applying.restart";
}

void u32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

bool wahr(const Json& info, const char* key) {
  const auto it = info.find(key);
  return it != info.end() && it->is_boolean() && it->get<bool>();
}

// A number of the info; 0 for absent, null, false or 0; none when unreadable.
std::optional<double> zahl(const Json& info, const char* key) {
  const auto it = info.find(key);
  if (it == info.end() || it->is_null() || (it->is_boolean() && !it->get<bool>())) return 0.0;
  if (it->is_boolean()) return 1.0;
  if (it->is_number()) return it->get<double>();
  if (it->is_string()) {
    const std::string& s = it->get_ref<const std::string&>();
    if (s.empty()) return 0.0;
    try {
      std::size_t pos = 0;
      const double d = std::stod(s, &pos);
      while (pos < s.size() && std::isspace(static_cast<unsigned char>(s[pos]))) ++pos;
      if (pos == s.size() && std::isfinite(d)) return d;
    } catch (...) {
    }
  }
  return std::nullopt;
}

bool ist_id(const std::string& s) {
  if (s.size() != 32) return false;
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

void ersetzen(const std::filesystem::path& ziel, const std::string& bytes) {
  std::filesystem::create_directories(ziel.parent_path());
  const auto tmp = ziel.parent_path() / (ziel.stem().string() + ".tmp");
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) throw std::system_error(std::make_error_code(std::errc::io_error), tmp.string());
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) throw std::system_error(std::make_error_code(std::errc::io_error), tmp.string());
  }
  std::filesystem::rename(tmp, ziel);
}

AnzeigeFehler os_fehler(const char* text) { return AnzeigeFehler(text); }

std::string datei_lesen(const std::filesystem::path& pfad) {
  std::ifstream in(pfad, std::ios::binary);
  if (!in) throw std::system_error(std::make_error_code(std::errc::no_such_file_or_directory), pfad.string());
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  if (in.bad()) throw std::system_error(std::make_error_code(std::errc::io_error), pfad.string());
  return bytes;
}

// The copy goes under a temporary name first: a display of an earlier start
// may still run from the old file, and a half-written program never stands
// under the real name.
void kopie_schreiben(const std::filesystem::path& ziel, const std::string& bytes) {
  const auto tmp = ziel.parent_path() / (ziel.filename().string() + ".neu");
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) throw std::system_error(std::make_error_code(std::errc::io_error), tmp.string());
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) throw std::system_error(std::make_error_code(std::errc::io_error), tmp.string());
  }
  std::filesystem::permissions(tmp, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
  std::filesystem::rename(tmp, ziel);
}

// Closes the event on every way out of the start.
struct EreignisHalter {
  const AnzeigeKern& kern;
  platform::Handle griff;
  ~EreignisHalter() {
    try {
      kern.schliessen(griff);
    } catch (...) {
    }
  }
};

}  // namespace

bool enthaelt_utf16(std::string_view bytes, std::string_view text) {
  std::string breit;
  for (char c : text) {
    breit.push_back(c);
    breit.push_back('\0');
  }
  return bytes.find(breit) != std::string_view::npos;
}

AnzeigeKern anzeige_kern() {
  AnzeigeKern k;
  k.erzeugen = [](std::string_view name) { return platform::CreateEventW(name, true, false); };
  k.warten = [](platform::Handle h, std::uint32_t ms) { return platform::WaitForSingleObject(h, ms); };
  k.zuruecksetzen = [](platform::Handle h) { platform::ResetEvent(h); };
  k.schliessen = [](platform::Handle h) { platform::CloseHandle(h); };
  k.starten = [](const platform::ChildRequest& r) { return platform::start_child(r); };
  return k;
}

std::string _wide(const std::string& text, std::size_t n) {
  std::u16string einheiten = platform::to_utf16(text);
  if (n == 0) return {};
  if (einheiten.size() > n - 1) einheiten.resize(n - 1);
  // A cut between the halves of a pair leaves no lone first half.
  if (!einheiten.empty() && einheiten.back() >= 0xD800 && einheiten.back() <= 0xDBFF) einheiten.pop_back();
  std::string out;
  for (char16_t u : einheiten) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  }
  out.resize(2 * n, '\0');
  return out;
}

UpdateAnzeige::UpdateAnzeige(std::function<bool()> reduzierte_bewegung, Uebersetze t, std::filesystem::path root,
                             AnzeigeStart start)
    : reduziert_(std::move(reduzierte_bewegung)),
      t_(std::move(t)),
      root_(root.empty() ? paths::nutzerordner("LOCALAPPDATA", "Quorvel") / "update-display" : std::move(root)),
      start_(std::move(start)) {
  const AnzeigeKern system = anzeige_kern();
  AnzeigeKern& k = start_.kern;
  if (!k.erzeugen) k.erzeugen = system.erzeugen;
  if (!k.warten) k.warten = system.warten;
  if (!k.zuruecksetzen) k.zuruecksetzen = system.zuruecksetzen;
  if (!k.schliessen) k.schliessen = system.schliessen;
  if (!k.starten) k.starten = system.starten;
  if (!start_.uhr) start_.uhr = platform::system_clock();
}

std::string UpdateAnzeige::t(const std::string& key) const { return t_ ? t_(key) : key; }

std::optional<std::filesystem::path> UpdateAnzeige::path() const {
  const std::lock_guard l(lock_);
  return path_;
}

int UpdateAnzeige::_prozent(const std::string& phase, const Json& info) {
  const bool zaehlt = std::find(MIT_STAND.begin(), MIT_STAND.end(), phase) != MIT_STAND.end();
  if (!zaehlt || !wahr(info, "progress_known")) {
    stand_ = {phase, -1};
    return -1;
  }
  const auto total = zahl(info, "total");
  const auto done = zahl(info, "done");
  if (!total || !done) return -1;
  if (*total <= 0) {
    stand_ = {phase, -1};
    return -1;
  }
  int wert = static_cast<int>(std::nearbyint(*done * 100.0 / *total));
  wert = std::clamp(wert, 0, 100);
  if (stand_ && stand_->first == phase && stand_->second > wert) wert = stand_->second;
  stand_ = {phase, wert};
  return wert;
}

void UpdateAnzeige::publish(const Json& info) {
  const std::lock_guard l(lock_);
  info_ = info.is_object() ? info : Json::object();
  if (finished_ || !path_) return;
  const auto it = info_.find("phase");
  const std::string phase = it != info_.end() && it->is_string() ? it->get<std::string>() : "restart";
  const bool pelko = wahr(info_, "includes_pelko");
  std::string titel = pelko ? t("update.pelko.title") : t("update.applying.title");
  std::string status = t(status_schluessel(phase));
  if ((phase == "install" || phase == "restart") && !pelko) {
    titel = t("update.applying.install");
    status = t("update.applying.restart");
  }
  if (phase == "error") titel = t("update.failed.title");
  const int zahl_kreis = _prozent(phase, info_);
  const std::uint32_t flags = reduziert_ && reduziert_() ? 2u : 0u;
  std::string bytes = "QUP1";
  u32(bytes, static_cast<std::uint32_t>(zahl_kreis));
  u32(bytes, flags);
  bytes += _wide(titel, 160);
  bytes += _wide(status, 320);
  bytes += _wide(t("update.failed.sub"), 320);
  ersetzen(*path_, bytes);
}

void UpdateAnzeige::attach(const Json& job) {
  const auto it = job.is_object() ? job.find("id") : job.end();
  const std::string name = job.is_object() && it != job.end() ? (it->is_string() ? it->get<std::string>() : it->dump()) : "";
  if (!ist_id(name)) throw std::invalid_argument("Ungültiger Anzeigeauftrag");
  const std::lock_guard l(lock_);
  path_ = root_ / name / "state.bin";
  finished_ = false;
  publish(info_);
  _worte_schreiben();
}

void UpdateAnzeige::_worte_schreiben() noexcept {
  try {
    std::string inhalt;
    bool erste = true;
    for (const auto& [schluessel, key] : WORTE) {
      std::string wort;
      std::istringstream woerter(t(key));
      for (std::string w; woerter >> w;) wort += (wort.empty() ? "" : " ") + w;
      // Fewer than 150 characters, counted as code points.
      std::size_t zeichen = 0;
      for (unsigned char c : wort) zeichen += (c & 0xC0) != 0x80;
      if (wort.empty() || wort == key || zeichen >= 150) continue;
      inhalt += (erste ? "" : "\n") + std::string(schluessel) + "=" + wort;
      erste = false;
    }
    inhalt += "\n";
    ersetzen(path_->parent_path() / "worte.txt", inhalt);
  } catch (...) {
  }
}

void UpdateAnzeige::finish() {
  const std::lock_guard l(lock_);
  finished_ = true;
  std::error_code ec;
  if (!path_ || !std::filesystem::is_regular_file(*path_, ec)) return;
  std::ifstream in(*path_, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  in.close();
  if (bytes.size() != STATE_GROESSE) return;
  bytes[8] = static_cast<char>(static_cast<unsigned char>(bytes[8]) | 1u);
  ersetzen(*path_, bytes);
}

std::vector<std::string> UpdateAnzeige::befehl(const std::filesystem::path& kopie, const std::filesystem::path& state,
                                              const std::string& ereignis, const std::vector<std::string>& extra) {
  std::vector<std::string> liste = {kopie.string(), std::string(SCHALTER_ANZEIGE), state.string(), ereignis};
  liste.insert(liste.end(), extra.begin(), extra.end());
  liste.emplace_back("--silent");
  return liste;
}

int UpdateAnzeige::_restfrist_ms(platform::Micros anfang, platform::Micros jetzt, double frist_s) {
  if (!std::isfinite(frist_s)) frist_s = FRIST_GROSSBILD_S;
  // In whole microseconds, so 1.5 s less 1.1 s leaves 400 ms, not 399.
  const double frist_us = std::clamp(std::round(frist_s * 1e6), 0.0, 3.6e9);
  const long long rest_us = static_cast<long long>(frist_us) - (jetzt - anfang).count();
  const long long rest_ms = rest_us / 1000;
  return static_cast<int>(std::max<long long>(RESTFRIST_MIN_MS, rest_ms));
}

std::vector<std::string> UpdateAnzeige::_schrift_argumente(std::string_view starter) const {
  try {
    if (!enthaelt_utf16(starter, SCHALTER_SCHRIFT) || !start_.schriftordner) return {};
    const std::optional<std::filesystem::path> ordner = start_.schriftordner();
    if (!ordner) return {};
    return {std::string(SCHALTER_SCHRIFT), ordner->string()};
  } catch (...) {
    return {};
  }
}

std::vector<std::string> UpdateAnzeige::_grossbild_argumente(std::string_view starter) noexcept {
  try {
    const std::optional<std::filesystem::path> state = path();
    if (!start_.grossbild || !state) return {};
    return start_.grossbild(state->parent_path(), starter);
  } catch (...) {
    return {};
  }
}

std::shared_ptr<platform::Child> UpdateAnzeige::prozess() const {
  const std::lock_guard l(prozess_lock_);
  return prozess_;
}

void UpdateAnzeige::protokoll(std::string_view text) noexcept {
  try {
    if (start_.protokoll) start_.protokoll(text);
  } catch (...) {
  }
}

bool UpdateAnzeige::_anzeige_starten(platform::Handle ereignis, const std::filesystem::path& kopie,
                                     const std::string& name, const std::vector<std::string>& extra, int warten_ms) {
  const std::optional<std::filesystem::path> state = path();
  if (!state) throw std::invalid_argument("Ungültiger Anzeigeauftrag");
  const std::vector<std::string> liste = befehl(kopie, *state, name, extra);
  platform::ChildRequest r;
  r.program = kopie;
  r.arguments.assign(liste.begin() + 1, liste.end());
  r.input_null = true;
  // The display outlives this process: it stands while the update is
  // applied and the new version starts.
  r.die_with_parent = false;
  auto gestartet = start_.kern.starten(r);
  if (!gestartet.ok() || !gestartet.value) {
    throw std::system_error(std::error_code(static_cast<int>(gestartet.last_error ? gestartet.last_error : 2),
                                            std::system_category()),
                            gestartet.error_text.empty() ? kopie.string() : gestartet.error_text);
  }
  {
    const std::lock_guard l(prozess_lock_);
    prozess_ = gestartet.value;
  }
  return start_.kern.warten(ereignis, static_cast<std::uint32_t>(std::max(0, warten_ms))) == platform::WAIT_OBJECT_0;
}

void UpdateAnzeige::_grosses_bild_abbrechen(platform::Handle ereignis) noexcept {
  try {
    // Only the process this object started itself.
    if (const auto p = prozess(); p && !p->exit_code()) {
      p->kill();
      p->wait(std::chrono::milliseconds(ENDE_WARTEN_MS), *start_.uhr);
    }
  } catch (...) {
  }
  try {
    // A late confirmation of the ended process must not count for the
    // small window.
    start_.kern.zuruecksetzen(ereignis);
  } catch (...) {
  }
  protokoll("die Anzeige mit dem großen Bild hat sich nicht gemeldet, kleines Fenster");
}

void UpdateAnzeige::start(const Json& job) {
  if (!paths::is_frozen()) return;
  attach(job);
  const std::filesystem::path ordner = path()->parent_path();
  const std::filesystem::path programm =
      (start_.programmordner.empty() ? paths::app_root() : start_.programmordner) / std::string(STARTER_NAME);
  const std::string starter = datei_lesen(programm);
  if (!enthaelt_utf16(starter, SCHALTER_ANZEIGE)) throw os_fehler("Die native Updateanzeige fehlt in diesem Paket");
  const std::filesystem::path kopie = ordner / std::string(KOPIE_NAME);
  kopie_schreiben(kopie, starter);
  const platform::Micros anfang = start_.uhr->now();
  const std::vector<std::string> extra = _grossbild_argumente(starter);
  const std::string name = std::string(EREIGNIS_VORSILBE) + ordner.filename().string();
  const auto ereignis = start_.kern.erzeugen(name);
  if (!ereignis.ok() || ereignis.value == 0) throw os_fehler("Anzeige konnte nicht bestätigt werden");
  const EreignisHalter halter{start_.kern, ereignis.value};
  // An event of that name may still stand set from an earlier start of the
  // same job: only a confirmation of this start counts.
  start_.kern.zuruecksetzen(ereignis.value);
  bool bestaetigt = false;
  if (!extra.empty()) {
    bestaetigt =
        _anzeige_starten(ereignis.value, kopie, name, extra, _restfrist_ms(anfang, start_.uhr->now(), start_.frist_s));
    if (!bestaetigt) _grosses_bild_abbrechen(ereignis.value);
  }
  if (!bestaetigt &&
      !_anzeige_starten(ereignis.value, kopie, name, _schrift_argumente(starter), KLEIN_WARTEN_MS)) {
    // A display that still comes up stops following this update.
    finish();
    throw os_fehler("Updateanzeige antwortet nicht");
  }
}

}  // namespace quorvel::update
