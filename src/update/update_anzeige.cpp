#include "update/update_anzeige.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "core/atomic_file.h"
#include "core/paths.h"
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

}  // namespace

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

UpdateAnzeige::UpdateAnzeige(std::function<bool()> reduzierte_bewegung, Uebersetze t, std::filesystem::path root)
    : reduziert_(std::move(reduzierte_bewegung)),
      t_(std::move(t)),
      root_(root.empty() ? paths::nutzerordner("LOCALAPPDATA", "Quorvel") / "update-display" : std::move(root)) {}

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

}  // namespace quorvel::update
