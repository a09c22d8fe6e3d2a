#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

#include "../downloader/download_fixture.h"
#include "core/atomic_file.h"
#include "core/paths.h"
#include "core/paths_shared.h"
#include "ladbare_pins.h"
#include "models/asr_integrity.h"
#include "models/model_manager/intern.h"
#include "models/model_manager/koordination.h"
#include "platform/memory_status.h"

namespace quorvel::model_manager {

namespace fs = std::filesystem;

// One pinned file the fixture catalogue serves from the loopback host.
struct Pin {
  std::string name;
  std::string url_pfad;  // on the host
  std::int64_t size = 0;
  unsigned seed = 0;
  std::string sha256;
  std::string inhalt() const { return testing::FakeModelHost::bytes(seed, 0, size); }
};

// A catalogue of small files on the loopback host in place of the real
// pins, the installed program (an own and a shared folder; a development
// run would write into the project folder), and the coordination and the
// downloads on virtual time.
class ModellTest : public downloader::DownloadTest {
 protected:
  void SetUp() override {
    DownloadTest::SetUp();
    for (const char* name : {"HF_HUB_CACHE", "HUGGINGFACE_HUB_CACHE", "HF_HOME"}) ::unsetenv(name);
    paths::schreibprobe_vergessen();
    std::string text;
    ASSERT_FALSE(file_ops::read(models_catalog::standard_quellen().pins, text));
    auto pins = testing::ohne_platzhalter(nlohmann::ordered_json::parse(text));
    pins["hub_basis"] = "http://127.0.0.1:" + std::to_string(host.port());
    auto& whisper = pins["whisper_ggml"];
    whisper["revision"] = std::string(40, 'c');
    ggml = pin(whisper, "large_v3", "ggml-large-v3.bin", 5000);
    weck = pin(whisper, "base", "ggml-base.bin", 3000);
    cpu = ct2_pins(pins["full_v3"], std::string(40, 'a'), {4000, 100, 50, 300, 200});
    alt_multi = ct2_pins(pins["multilingual"], std::string(40, 'b'), {100, 200, 3000, 50, 300, 200});
    alt_de = ct2_pins(pins["deutsch"], std::string(40, 'd'), {100, 200, 3000, 50, 300, 200});
    fs::path datei = work() / "pins.json";
    testing::write_file(datei, pins.dump());
    quellen_ = {datei, {}};
    models_catalog::laden(quellen_);
    paths::set_frozen_for_tests(true);
    _set_uhr(uhr);
  }
  void TearDown() override {
    _set_uhr(nullptr);
    file_ops::set_fault_injector({});
    atomic_file::set_fault_injector({});
    paths::schreibprobe_vergessen();
    paths::set_frozen_for_tests(std::nullopt);
    models_catalog::laden();
    DownloadTest::TearDown();
  }

  // A shared folder that fails the write probe: the own folder is the target.
  void gemeinsam_gesperrt() {
    atomic_file::set_fault_injector([](atomic_file::Step, const fs::path& ziel) {
      return ziel.filename().string().starts_with(paths::SCHREIBPROBE_MARKE)
                 ? std::make_error_code(std::errc::permission_denied)
                 : std::error_code{};
    });
  }
  // The fixture catalogue with one change.
  template <class F>
  void katalog_aendern(F&& aenderung) {
    models_catalog::Katalog k = models_catalog::bauen(quellen_);
    aenderung(k);
    models_catalog::installieren(std::move(k));
  }

  fs::path eigen(const std::string& rel = std::string(models_catalog::FULL_V3_GGML)) const {
    return paths::unter(paths::data_root(), rel);
  }
  fs::path gemeinsam(const std::string& rel = std::string(models_catalog::FULL_V3_GGML)) const {
    return paths::gemeinsam_fuer(rel);
  }
  static void ablegen(const fs::path& pfad, const std::string& inhalt) { testing::write_file(pfad, inhalt); }
  // The pinned CPU files into `ordner`, with receipts on request.
  void cpu_ablegen(const fs::path& ordner, bool mit_belegen) const {
    for (const Pin& p : cpu) {
      ablegen(ordner / p.name, p.inhalt());
      if (mit_belegen) {
        ASSERT_TRUE(asr_integrity::record_verified(ordner / p.name, p.size, p.sha256, _receipt_root()));
      }
    }
  }
  fs::path cpu_eigen() const { return _ct2_eigener_ordner(models_catalog::get("de")); }
  // The pinned commit's snapshot below a model-hub cache root.
  static fs::path snapshot(const fs::path& wurzel) {
    const auto& e = models_catalog::get("de");
    return wurzel / _hub_ordner(*e.ct2_repo) / "snapshots" / *e.ct2_revision;
  }
  static bool beleg(const fs::path& pfad, const Pin& p) {
    return asr_integrity::ready(pfad, p.size, p.sha256, _receipt_root());
  }
  // Requests for the file's address.
  std::size_t abrufe(const Pin& p) const {
    std::size_t n = 0;
    for (const auto& a : host.anfragen()) n += a.path == p.url_pfad;
    return n;
  }

  // The hub's listing of one commit of a repository.
  void listing(const std::string& repo, const std::string& commit, const std::vector<Pin>& dateien) {
    nlohmann::json siblings = nlohmann::json::array();
    for (const Pin& p : dateien) {
      siblings.push_back({{"rfilename", p.name}, {"size", p.size}, {"lfs", {{"sha256", p.sha256}, {"size", p.size}}}});
    }
    host.inhalt("/api/models/" + repo + "/revision/" + commit,
              nlohmann::json{{"sha", commit}, {"siblings", siblings}}.dump());
  }
  // Files of another commit of a repository on the host.
  std::vector<Pin> commit_dateien(const std::string& repo, const std::string& commit,
                                  const std::vector<std::pair<std::string, std::int64_t>>& dateien) {
    std::vector<Pin> liste;
    for (const auto& [name, size] : dateien) {
      Pin p{name, "/" + repo + "/resolve/" + commit + "/" + name, size, ++seeds_, {}};
      p.sha256 = datei(p.url_pfad, size, p.seed);
      liste.push_back(p);
    }
    return liste;
  }

  // A callback that records reports, phases and reading progress.
  downloader::Progress mitschrift() {
    downloader::Progress p;
    p.report = [this](std::int64_t d, std::int64_t t) { berichte.push_back({d, t}); };
    p.phase = [this](const std::string& name) { phasen.push_back(name); };
    p.verify = [this](std::int64_t d, std::int64_t t) { pruefungen.push_back({d, t}); };
    return p;
  }

  Pin ggml, weck;
  std::vector<Pin> cpu, alt_multi, alt_de;
  std::vector<std::string> phasen;
  std::vector<downloader::Bericht> pruefungen;

 private:
  Pin pin(nlohmann::ordered_json& wo, const std::string& schluessel, const std::string& name, std::int64_t size) {
    const std::string repo = wo["repo"].get<std::string>();
    Pin p{name, "/" + repo + "/resolve/" + std::string(40, 'c') + "/" + name, size, ++seeds_, {}};
    p.sha256 = datei(p.url_pfad, size, p.seed);
    wo[schluessel] = {{"size", size}, {"sha256", p.sha256}};
    return p;
  }
  std::vector<Pin> ct2_pins(nlohmann::ordered_json& gruppe, const std::string& revision,
                            const std::vector<std::int64_t>& groessen) {
    gruppe["ct2_revision"] = revision;
    std::string basis = "/" + gruppe["ct2_repo"].get<std::string>() + "/resolve/" + revision + "/";
    std::vector<Pin> liste;
    std::size_t i = 0;
    for (auto& [name, wert] : gruppe["ct2_files"].items()) {
      Pin p{name, basis + name, groessen.at(i++), ++seeds_, {}};
      p.sha256 = datei(p.url_pfad, p.size, p.seed);
      wert = {{"size", p.size}, {"sha256", p.sha256}};
      liste.push_back(p);
    }
    return liste;
  }

  models_catalog::Quellen quellen_;
  testing::EnvRestore hf_{{"HF_HUB_CACHE", "HUGGINGFACE_HUB_CACHE", "HF_HOME"}};
  unsigned seeds_ = 10;
};

}  // namespace quorvel::model_manager
