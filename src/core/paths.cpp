#include "core/paths.h"

#include <atomic>
#include <map>
#include <mutex>
#include <tuple>

#include "core/file_ops.h"
#include "core/path_key.h"
#include "core/paths_intern.h"
#include "core/text/utf8_text.h"
#include "platform/known_folders.h"
#include "platform/process.h"

namespace quorvel::paths {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t VERWORFEN_MAX = 200;

using Schluessel = std::tuple<std::string, std::string, Umgebungsstand>;

struct Gedaechtnis {
  std::mutex mutex;
  std::map<Schluessel, Wahl> gewaehlt;
  std::vector<Verworfen> verworfen;
};

Gedaechtnis& gedaechtnis() {
  static Gedaechtnis g;
  return g;
}

std::atomic<int> frozen_override{-1};

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// Rejections of one call; the process-wide record keeps at most
// VERWORFEN_MAX, the call keeps all of its own for its message.
struct Versuch {
  std::vector<Verworfen> eigene;
  void merken(std::string quelle, std::string pfad, std::string grund) {
    Verworfen v{std::move(quelle), std::move(pfad), std::move(grund)};
    {
      Gedaechtnis& g = gedaechtnis();
      std::lock_guard lock(g.mutex);
      if (g.verworfen.size() < VERWORFEN_MAX) g.verworfen.push_back(v);
    }
    eigene.push_back(std::move(v));
  }
};

// One variable, trimmed; a bad shape is recorded and counts as unset.
std::string umgebung(std::string_view name, Versuch& versuch) {
  std::string value(text::strip_utf8(platform::raw_environment_variable(name).value_or("")));
  if (value.empty()) return {};
  std::string verdict = pfad_form(value);
  if (verdict.empty()) return value;
  versuch.merken(text::lower_utf8(name), value, "gestalt: " + verdict);
  return {};
}

Umgebungsstand umgebungsstand(const std::string& variable) {
  auto raw = [](std::string_view name) { return platform::raw_environment_variable(name); };
  return {raw(variable), raw("USERPROFILE"), raw("PUBLIC"), raw("SystemDrive"), raw("HOME")};
}

using Kandidat = std::pair<std::string, fs::path>;

struct Kette {
  Versuch& versuch;
  std::vector<Kandidat> liste;
  std::vector<std::string> gesehen;

  void dazu(const std::string& quelle, const std::string& basis, const fs::path& teile) {
    if (basis.empty()) return;
    fs::path kandidat = fs::path(basis) / teile;
    if (std::string verdict = pfad_form(kandidat.string()); !verdict.empty()) {
      versuch.merken(quelle, kandidat.string(), "gestalt: " + verdict);
      return;
    }
    std::string key = path_key::form(kandidat);
    for (const auto& seen : gesehen) {
      if (seen == key) return;
    }
    gesehen.push_back(key);
    liste.emplace_back(quelle, kandidat);
  }
};

std::string profil(Versuch& versuch) {
  std::string value = umgebung("USERPROFILE", versuch);
  if (!value.empty()) return value;
  try {
    std::string home = platform::home_folder().string();
    if (!home.empty() && pfad_form(home).empty()) return home;
  } catch (...) {
  }
  return {};
}

std::vector<Kandidat> kandidaten(const std::string& variable, std::string_view unterordner,
                                 Versuch& versuch) {
  Kette kette{versuch, {}, {}};
  fs::path sub(unterordner);
  kette.dazu(text::lower_utf8(variable), umgebung(variable, versuch), sub);
  std::string basis = profil(versuch);
  if (auto relative = platform::profile_relative_folder(variable)) {
    kette.dazu("profil-appdata", basis, *relative / sub);
  }
  kette.dazu("profil-direkt", basis, sub);
  return kette.liste;
}

// The remembered folder, when it still exists.
std::optional<fs::path> erinnert(const Schluessel& key) {
  Gedaechtnis& g = gedaechtnis();
  fs::path pfad;
  {
    std::lock_guard lock(g.mutex);
    auto found = g.gewaehlt.find(key);
    if (found == g.gewaehlt.end()) return std::nullopt;
    pfad = found->second.pfad;
  }
  std::error_code ec;
  if (fs::is_directory(pfad, ec)) return pfad;
  return std::nullopt;
}

void merken_gewaehlt(const Schluessel& key, const Kandidat& kandidat) {
  Gedaechtnis& g = gedaechtnis();
  std::lock_guard lock(g.mutex);
  g.gewaehlt[key] = Wahl{std::get<0>(key), std::get<1>(key), std::get<2>(key), kandidat.first,
                         kandidat.second};
}

}  // namespace

fs::path app_root() {
  if (is_frozen()) {
    if (auto exe = platform::own_executable(); !exe.empty()) return exe.parent_path();
  }
  return fs::path(QUORVEL_QUELLORDNER);
}

bool ist_livemodus() noexcept {
  try {
    return platform::raw_environment_variable("QUORVEL_LIVE") == std::optional<std::string>("1") && !is_frozen();
  } catch (...) {
    return false;
  }
}

bool im_testlauf() { return !platform::raw_environment_variable(TESTLAUF_MARKE).value_or("").empty(); }

std::optional<std::string> testlauf_einstellung(std::string_view name) {
  if (!im_testlauf() || is_frozen()) return std::nullopt;
  return platform::raw_environment_variable(name);
}

bool is_frozen() {
  int forced = frozen_override.load();
  if (forced >= 0) return forced == 1;
#ifdef QUORVEL_PACKAGED
  return true;
#else
  return false;
#endif
}

void set_frozen_for_tests(std::optional<bool> frozen) {
  frozen_override = frozen ? static_cast<int>(*frozen) : -1;
}

std::string pfad_form(std::optional<std::string_view> pfad) {
  return std::string(platform::path_verdict(pfad.value_or(std::string_view{})));
}

fs::path nutzerordner(std::string_view variable, std::string_view unterordner,
                      const std::function<void(const std::string&)>& vorher) {
  std::string name = ascii_upper(variable);
  Schluessel key{name, std::string(unterordner), umgebungsstand(name)};
  if (auto pfad = erinnert(key)) return *pfad;
  Versuch versuch;
  for (const auto& kandidat : kandidaten(name, unterordner, versuch)) {
    try {
      if (vorher) vorher(kandidat.second.string());
      if (auto ec = file_ops::create_directories(kandidat.second)) throw std::system_error(ec);
    } catch (const std::system_error& e) {
      versuch.merken(kandidat.first, kandidat.second.string(), file_ops::reason(e.code()));
      continue;
    }
    merken_gewaehlt(key, kandidat);
    return kandidat.second;
  }
  intern::kein_ordner_melden(name, versuch.eigene);
  throw KeinOrdner(std::make_error_code(std::errc::no_such_file_or_directory),
                   "kein brauchbarer Ordner fuer %" + name + "%\\" + std::string(unterordner));
}

Stand nutzerordner_stand() {
  Gedaechtnis& g = gedaechtnis();
  std::lock_guard lock(g.mutex);
  Stand stand;
  for (const auto& [key, wahl] : g.gewaehlt) stand.gewaehlt.push_back(wahl);
  stand.verworfen = g.verworfen;
  return stand;
}

void nutzerordner_vergessen() {
  Gedaechtnis& g = gedaechtnis();
  std::lock_guard lock(g.mutex);
  g.gewaehlt.clear();
  g.verworfen.clear();
}

}  // namespace quorvel::paths
