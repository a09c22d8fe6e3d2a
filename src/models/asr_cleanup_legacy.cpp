#include <algorithm>
#include <memory>
#include <set>
#include <unordered_set>

#include "core/file_ops.h"
#include "core/json_wert.h"
#include "core/paths_shared.h"
#include "models/asr_cleanup.h"
#include "models/asr_cleanup_intern.h"
#include "models/asr_integrity.h"
#include "models/asr_policy.h"
#include "models/models_catalog.h"
#include "platform/byte_lock.h"

// The turbo models' files after the switch to the full profile.
namespace quorvel::asr_cleanup {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using intern::mit_endung;

using intern::Belegt;
using intern::Fehlerliste;
using intern::Zielgriff;

namespace {

constexpr const char* GGML[] = {"models/ggml-model.bin", "models/multilingual/ggml-large-v3-turbo.bin"};
constexpr const char* CT2_NAMES[] = {"model.bin",       "config.json",      "tokenizer.json",
                                     "vocabulary.json", "vocabulary.txt",   "preprocessor_config.json"};
constexpr std::size_t MAX_SNAPSHOTS = 64;
constexpr std::size_t MAX_SPERREN = 128;

bool hex_name(const std::string& name, std::initializer_list<std::size_t> laengen) {
  if (std::find(laengen.begin(), laengen.end(), name.size()) == laengen.end()) return false;
  return std::all_of(name.begin(), name.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}
bool revision(const std::string& name) { return hex_name(name, {40}); }
bool blob(const std::string& name) { return hex_name(name, {40, 64}); }

// The repositories of the two turbo conversions: the German int8/float32
// one first, then the multilingual one.
std::vector<std::string> repos() {
  const auto& artefakte = models_catalog::katalog().LEGACY_CT2_ARTIFACTS;
  std::vector<std::string> r;
  for (auto it = artefakte.rbegin(); it != artefakte.rend(); ++it) r.push_back(it->first);
  return r;
}

std::string repo_ordner(std::string repo) {
  for (std::size_t pos = repo.find('/'); pos != std::string::npos; pos = repo.find('/', pos + 2)) {
    repo.replace(pos, 1, "--");
  }
  return "models--" + repo;
}

struct Gruppe {
  fs::path dest;
  bool hub = false;
};

// The hub client's blob locks, released in the reverse order of taking.
class Blobsperren {
 public:
  ~Blobsperren() {
    while (!gehalten_.empty()) gehalten_.pop_back();
  }
  void nehmen(const fs::path& datei) {
    auto sperre = std::make_unique<platform::ByteLock>(datei);
    if (!sperre->try_lock()) throw Belegt("Eine Modell-Cache-Sperre wird noch gehalten.");
    gehalten_.push_back(std::move(sperre));
  }

 private:
  std::vector<std::unique_ptr<platform::ByteLock>> gehalten_;
};

void gruppe_bereinigen(const Gruppe& g, const fs::path& root, std::unordered_set<std::string>& gesehen,
                       Json& ergebnis) {
  _validate(mit_endung(g.dest, ".download.lock"), root);
  if (!fs::exists(g.dest.parent_path())) return;
  Zielgriff im_prozess(g.dest);
  asr_integrity::process_lock download(g.dest, {}, {.timeout = 0.0, .tick = 0.001, .uhr = nullptr});

  std::vector<Kandidat> kandidaten;
  if (g.hub) {
    kandidaten = _ct2_files(g.dest, root);
  } else {
    for (const auto& p : _companions(g.dest, root)) kandidaten.push_back({p, false, std::nullopt});
  }
  for (const auto& k : kandidaten) _validate(k.path, root, k.link);

  std::set<std::string> sperrnamen;
  for (const auto& k : kandidaten) {
    if (k.target) sperrnamen.insert(k.target->filename().string() + ".lock");
  }
  const fs::path sperrordner = root / ".locks" / g.dest.filename();
  if (g.dest.filename().string().rfind("models--", 0) == 0) {
    _validate(sperrordner, root);
    std::error_code ec;
    if (fs::is_directory(sperrordner, ec)) {
      std::size_t n = 0;
      for (const auto& eintrag : fs::directory_iterator(sperrordner)) {
        if (n++ >= MAX_SPERREN) throw UnsafePath("Zu viele Cache-Sperren für sichere Bereinigung.");
        const std::string name = eintrag.path().filename().string();
        if (name.size() > 5 && name.ends_with(".lock") && blob(name.substr(0, name.size() - 5))) {
          sperrnamen.insert(name);
        }
      }
    }
  }
  Blobsperren blobsperren;
  for (const auto& name : sperrnamen) {
    const fs::path datei = sperrordner / name;
    _validate(datei, root);
    if (auto ec = file_ops::create_directories(sperrordner)) throw std::system_error(ec, "hub lock folder");
    _validate(datei, root);
    blobsperren.nehmen(datei);
  }

  for (const auto& k : kandidaten) {
    if (!gesehen.insert(_normal(k.path)).second) continue;
    if (auto bytes = _remove(k.path, root, k.link)) {
      ergebnis["removed_bytes"] = ergebnis["removed_bytes"].get<std::int64_t>() + *bytes;
      ergebnis["previous_files_removed"] = true;
    }
  }
}

}  // namespace

std::vector<fs::path> _companions(const fs::path& path, const fs::path& root) {
  return {path, mit_endung(path, ".part"), asr_integrity::_receipt(path, root / ".verified")};
}

std::vector<Kandidat> _ct2_files(const fs::path& repo, const fs::path& root) {
  const fs::path snapshots = repo / "snapshots";
  _validate(snapshots, root);
  std::error_code ec;
  if (!fs::exists(snapshots, ec)) return {};
  std::vector<std::string> revisionen;
  {
    std::size_t n = 0;
    for (const auto& eintrag : fs::directory_iterator(snapshots)) {
      if (n++ >= MAX_SNAPSHOTS) throw UnsafePath("Zu viele alte Modellstände für sichere Bereinigung.");
      const std::string name = eintrag.path().filename().string();
      if (revision(name)) revisionen.push_back(name);
    }
  }
  const std::string blobs = _normal(repo / "blobs");
  std::vector<Kandidat> kandidaten;
  for (const auto& rev : revisionen) {
    for (const char* name : CT2_NAMES) {
      const fs::path pfad = snapshots / rev / name;
      const bool link = fs::is_symlink(fs::symlink_status(pfad, ec));
      _validate(pfad, root, link);
      if (!link) {
        for (const auto& c : _companions(pfad, root)) kandidaten.push_back({c, false, std::nullopt});
        continue;
      }
      const fs::path ziel = fs::weakly_canonical(pfad);
      if (_normal(ziel.parent_path()) != blobs || !blob(ziel.filename().string())) {
        throw UnsafePath("Alter Modellverweis zeigt auf einen fremden Cache.");
      }
      _validate(ziel, root);
      for (const auto& c : _companions(ziel, root)) kandidaten.push_back({c, false, ziel});
      kandidaten.push_back({mit_endung(ziel, ".incomplete"), false, ziel});
      for (const auto& c : _companions(pfad, root)) kandidaten.push_back({c, c == pfad, ziel});
    }
  }
  return kandidaten;
}

Json cleanup_legacy(const config::Quelle& cfg) {
  Json ergebnis = {{"removed_bytes", 0}, {"pending", false}, {"error", ""}, {"previous_files_removed", false}};
  Fehlerliste fehler;
  fehler.sammeln([&] {
    const Json offen = cfg.get("asr_activation_pending", nullptr);
    if (cfg.get("asr_profile", nullptr) != asr_policy::FULL) return;
    if (!offen.is_null() && !(offen.is_object() && offen.empty())) return;
    if (!asr_policy::upgrade_allowed(cfg)) return;
    const fs::path daten = fs::absolute(paths::data_root());
    const fs::path root = daten / "models";
    std::error_code ec;
    if (!fs::exists(root, ec)) return;
    _validate(root / ".verified", root);

    std::set<std::string> ggml_alt, repos_alt;
    for (const char* code : {"de", "auto"}) {
      const auto& e = models_catalog::get(code, std::string(asr_policy::LEGACY));
      if (e.model_id.find("turbo") == std::string::npos) continue;
      ggml_alt.insert(e.ggml_rel);
      if (e.ct2_repo) repos_alt.insert(*e.ct2_repo);
    }
    const auto& aktiv = models_catalog::get(json_wert::als_text(cfg.get("language", "de")), std::string(asr_policy::FULL));
    std::vector<Gruppe> gruppen;
    for (const char* rel : GGML) {
      if (ggml_alt.count(rel) && aktiv.ggml_rel != rel) gruppen.push_back({daten / rel, false});
    }
    for (const auto& repo : repos()) {
      const fs::path ordner = root / repo_ordner(repo);
      if (repos_alt.count(repo) && aktiv.ct2_repo != repo && fs::exists(ordner, ec)) gruppen.push_back({ordner, true});
    }
    std::unordered_set<std::string> gesehen;
    for (const auto& g : gruppen) {
      fehler.sammeln([&] { gruppe_bereinigen(g, root, gesehen, ergebnis); });
    }
  });
  fehler.eintragen(ergebnis);
  return ergebnis;
}

}  // namespace quorvel::asr_cleanup
