#include "models/model_manager/hub_client.h"

#include <fnmatch.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>

#include "core/atomic_file.h"
#include "core/file_ops.h"
#include "core/json_text.h"
#include "models/downloader/download.h"
#include "models/downloader/intern.h"
#include "models/downloader/transfer.h"
#include "models/model_manager/intern.h"
#include "models/model_manager/koordination.h"
#include "platform/byte_lock.h"

namespace quorvel::model_manager::hub {

namespace fs = std::filesystem;

namespace {

struct Eintrag {
  std::string name;
  std::string blob;  // 64 hex digits (its SHA-256) or 40 (the hub's blob id)
  std::optional<std::string> sha256;
  std::optional<std::int64_t> size;
};

class Sammler final : public downloader::intern::Empfang {
 public:
  void beginn(long, const std::string&) override {}
  void block(std::string_view bytes) override { text.append(bytes); }
  std::string text;
};



std::vector<Eintrag> liste(const Anfrage& a) {
  std::string url = models_catalog::katalog().HUB_BASIS + "/api/models/" + a.repo + "/revision/" + a.revision;
  Sammler sammler;
  downloader::intern::holen(url, 0, 30.0, downloader::intern::user_agent(), sammler);
  nlohmann::json antwort = json_text::parse(sammler.text);
  std::vector<Eintrag> eintraege;
  for (const auto& datei : antwort.at("siblings")) {
    Eintrag e;
    e.name = datei.at("rfilename").get<std::string>();
    if (datei.contains("lfs") && datei["lfs"].contains("sha256")) e.sha256 = datei["lfs"]["sha256"].get<std::string>();
    e.blob = e.sha256 ? *e.sha256 : datei.at("blobId").get<std::string>();
    if (datei.contains("size")) e.size = datei["size"].get<std::int64_t>();
    if (!_schlichter_name(e.name) || !(_hex(e.blob, 64) || _hex(e.blob, 40))) {
      throw std::runtime_error("model hub listing: unsafe name");
    }
    eintraege.push_back(std::move(e));
  }
  return eintraege;
}

bool passt(const std::string& name, const std::vector<std::string>& muster) {
  return std::any_of(muster.begin(), muster.end(),
                     [&](const std::string& m) { return ::fnmatch(m.c_str(), name.c_str(), 0) == 0; });
}

// Present in the snapshot as the listing describes it: a regular file (a
// link resolved), not empty, of the listed size where one is listed.
bool vorhanden(const fs::path& pfad, const Eintrag& e) {
  std::error_code ec;
  if (!fs::is_regular_file(pfad, ec)) return false;
  auto groesse = static_cast<std::int64_t>(fs::file_size(pfad, ec));
  return !ec && groesse > 0 && (!e.size || groesse == *e.size);
}

// The hub tools' lock of one blob, awaited like a download target's. A
// holder may remove its lock file when it is done, and the next writer makes
// a new one: the byte of the file we opened then guards nothing, so the wait
// goes on with the file the path names now.
std::unique_ptr<platform::ByteLock> blob_sperre(const fs::path& datei) {
  std::shared_ptr<platform::Clock> uhr = _uhr();
  const double seit = uhr->seconds();
  for (;;) {
    if (auto ec = file_ops::create_directories(datei.parent_path())) throw std::system_error(ec, "hub lock folder");
    auto sperre = std::make_unique<platform::ByteLock>(datei);
    while (!sperre->try_lock()) {
      if (uhr->seconds() - seit > STILLSTAND_HOECHSTENS) {
        throw downloader::DownloadError("Ein anderer Modell-Ladevorgang blockiert noch.",
                                        downloader::GRUND_BLOCKIERT);
      }
      uhr->sleep_for(std::chrono::duration_cast<platform::Micros>(std::chrono::duration<double>(WARTE_TAKT)));
    }
    if (sperre->names(datei)) return sperre;
  }
}

void holen(const Anfrage& a, const fs::path& repo_ordner, const fs::path& snapshot, const Eintrag& e) {
  fs::path blob = repo_ordner / "blobs" / e.blob;
  auto sperre = blob_sperre(fs::path(a.cache_dir) / ".locks" / repo_ordner.filename() / (e.blob + ".lock"));
  std::shared_ptr<Balken> balken = a.balken ? a.balken(e.size.value_or(0)) : nullptr;
  downloader::Optionen optionen = _optionen(e.sha256.value_or(""), e.size.value_or(0), {});
  if (!e.sha256) optionen.sha256.reset();
  if (!e.size) optionen.expected_size.reset();
  optionen.teil_endung = ".incomplete";
  if (balken) {
    optionen.progress.report = [balken, gemeldet = std::int64_t{0}](std::int64_t done, std::int64_t) mutable {
      if (done > gemeldet) balken->update(done - gemeldet);
      gemeldet = std::max(gemeldet, done);
    };
  }
  std::string url = models_catalog::katalog().HUB_BASIS + "/" + a.repo + "/resolve/" + a.revision + "/" + e.name;
  downloader::download(url, blob.string(), optionen);
  fs::path link = snapshot / e.name;
  if (auto ec = file_ops::create_directories(snapshot)) throw std::system_error(ec, "snapshot folder");
  if (auto ec = file_ops::remove(link); ec && ec != std::errc::no_such_file_or_directory) {
    throw std::system_error(ec, "snapshot entry");
  }
  fs::create_symlink(fs::path("..") / ".." / "blobs" / e.blob, link);
}

void ref_schreiben(const fs::path& repo_ordner, const std::string& revision) {
  fs::path ref = repo_ordner / "refs" / "main";
  std::string jetzt;
  if (!file_ops::read(ref, jetzt) && jetzt == revision) return;
  if (auto ec = file_ops::create_directories(ref.parent_path())) throw std::system_error(ec, "refs folder");
  if (auto ec = atomic_file::replace(ref, revision)) throw std::system_error(ec, "refs/main");
}

}  // namespace

std::string snapshot_download(const Anfrage& a) {
  fs::path repo_ordner = fs::path(a.cache_dir) / _hub_ordner(a.repo);
  fs::path snapshot = repo_ordner / "snapshots" / a.revision;
  if (a.local_files_only) {
    std::error_code ec;
    if (!fs::is_directory(snapshot, ec)) throw NichtImCache("model hub snapshot not in the local cache");
    return snapshot.string();
  }
  for (const Eintrag& e : liste(a)) {
    if (passt(e.name, a.allow_patterns) && !vorhanden(snapshot / e.name, e)) holen(a, repo_ordner, snapshot, e);
  }
  if (auto ec = file_ops::create_directories(snapshot)) throw std::system_error(ec, "snapshot folder");
  ref_schreiben(repo_ordner, a.revision);
  return snapshot.string();
}

}  // namespace quorvel::model_manager::hub
