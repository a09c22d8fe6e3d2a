#pragma once

#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <thread>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../engine_provision/fixture.h"
#include "core/atomic_file.h"
#include "core/file_ops.h"
#include "core/paths.h"
#include "core/paths_shared.h"
#include "core/sha256.h"
#include "data_folders.h"
#include "fake_model_host.h"
#include "parakeet_host.h"
#include "models/downloader.h"
#include "models/engine_provision/engine_provision.h"
#include "models/models_catalog.h"
#include "models/parakeet_provision/parakeet_provision.h"
#include "platform/clock.h"
#include "platform/disk_space.h"
#include "test_files.h"

namespace quorvel::parakeet_provision::testing {

// Another thread's provisioning run: holds the module lock while it lives.
class FremderLauf {
 public:
  FremderLauf() {
    halter_ = std::thread([this] {
      std::lock_guard lock(SPERRE());
      gehalten_.set_value();
      fertig_.get_future().wait();
    });
    gehalten_.get_future().wait();
  }
  ~FremderLauf() {
    fertig_.set_value();
    halter_.join();
  }

 private:
  std::promise<void> gehalten_, fertig_;
  std::thread halter_;
};

using quorvel::testing::read_file;
using quorvel::testing::write_file;

// The installed program with an own and a shared folder below the test's
// data folders, a runtime that does not load by itself, plenty of free space
// unless a test says otherwise, and a virtual clock for every pause.
class ParakeetTest : public quorvel::testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    models_catalog::laden(echter_katalog());
    paths::set_frozen_for_tests(true);
    paths::schreibprobe_vergessen();
    uhr = std::make_shared<platform::VirtualClock>();
    engine_provision::set_uhr(uhr);
    set_laufzeit_probe([](const std::string&) { return false; });
    frei_setzen(std::int64_t{1} << 42);
    _merken(Manifest::object());
  }
  void TearDown() override {
    file_ops::set_fault_injector({});
    atomic_file::set_fault_injector({});
    platform::set_statvfs({});
    downloader::set_netzeinstellungen(downloader::standard_netzeinstellungen());
    set_laufzeit_probe({});
    engine_provision::set_uhr({});
    models_catalog::laden(echter_katalog());
    _merken(Manifest::object());
    paths::schreibprobe_vergessen();
    paths::set_frozen_for_tests(std::nullopt);
    DataFolderTest::TearDown();
  }

  static models_catalog::Quellen echter_katalog() {
    const fs::path assets = fs::path(QUORVEL_TEST_SOURCE_ROOT) / "assets";
    return {assets / "model_pins.json", assets / "catalog.json"};
  }

  // Every volume reports `bytes` free.
  static void frei_setzen(std::int64_t bytes) {
    platform::set_statvfs([bytes](const char*, struct statvfs* out) {
      *out = {};
      out->f_frsize = 1;
      out->f_bsize = 1;
      out->f_bavail = static_cast<fsblkcnt_t>(bytes);
      return 0;
    });
  }

  // The shared folder refuses the write probe: the own folder is chosen.
  static void gemeinsam_gesperrt() {
    atomic_file::set_fault_injector([](atomic_file::Step, const fs::path& ziel) {
      return ziel.filename().string().starts_with(paths::SCHREIBPROBE_MARKE)
                 ? std::make_error_code(std::errc::permission_denied)
                 : std::error_code{};
    });
  }

  fs::path eigen(std::string_view rel = MODELL_REL) const { return paths::unter(paths::data_root(), rel); }
  fs::path gemeinsam(std::string_view rel = MODELL_REL) const { return paths::gemeinsam_fuer(rel); }

  std::string log() const {
    std::error_code ec;
    fs::path datei = appdata() / "Quorvel" / "quorvel.log";
    return fs::exists(datei, ec) ? read_file(datei) : "";
  }

  // A small model: five files with these contents, pinned in the catalogue,
  // the hub and the mirror served by `host`.
  struct Datei {
    std::string name, inhalt;
  };
  std::vector<Datei> modell = [] {
    std::vector<Datei> dateien;
    for (auto& [name, inhalt] : quorvel::testing::kleines_parakeet_modell()) dateien.push_back({name, inhalt});
    return dateien;
  }();

  void kleiner_katalog() {
    quorvel::testing::ParakeetDateien dateien;
    for (const auto& d : modell) dateien.emplace_back(d.name, d.inhalt);
    quorvel::testing::parakeet_katalog_fuer(*host, dateien);
  }

  // A sparse file of `groesse` bytes: real sizes cost no disk.
  static void sparsam(const fs::path& pfad, std::int64_t groesse) {
    fs::create_directories(pfad.parent_path());
    { std::ofstream(pfad, std::ios::binary); }
    fs::resize_file(pfad, static_cast<std::uintmax_t>(groesse));
  }

  // The own folder as target, the small model served by a fake host.
  void klein_am_server() {
    gemeinsam_gesperrt();
    server();
    kleiner_katalog();
  }

  // The small model packed as the own server has it, below `oben`, with the
  // text enclosures.
  std::string modell_zip(const std::string& oben = "") {
    std::vector<engine_provision::testing::Mitglied> mitglieder;
    for (const auto& d : modell) mitglieder.push_back({oben + d.name, d.inhalt});
    mitglieder.push_back({oben + "NOTICE.txt", "notice"});
    mitglieder.push_back({oben + "LICENSE-CC-BY-4.0.txt", "lizenz"});
    fs::path pfad = work() / "bau.zip";
    engine_provision::testing::zip_bauen(pfad, mitglieder);
    return read_file(pfad);
  }

  // A fake host for the own server, its mirror and the hub.
  void server() {
    host = std::make_unique<quorvel::testing::FakeModelHost>();
    auto netz = downloader::netzeinstellungen();
    netz.releases_url = host->url("");
    downloader::set_netzeinstellungen(netz);
  }
  std::string spiegel_pfad(const std::string& name) const { return quorvel::testing::parakeet_spiegel_pfad(name); }
  std::string hub_pfad(const std::string& name) const {
    const auto& k = models_catalog::katalog();
    return "/hub/" + k.PARAKEET_HF_REPO + "/resolve/" + k.PARAKEET_HF_STAND + "/" + name;
  }
  void spiegel_bedienen() {
    for (const auto& d : modell) host->inhalt(spiegel_pfad(d.name), d.inhalt);
  }
  void hub_bedienen() {
    for (const auto& d : modell) host->inhalt(hub_pfad(d.name), d.inhalt);
  }
  std::vector<std::string> angefragt() const {
    std::vector<std::string> pfade;
    for (const auto& a : host->anfragen()) pfade.push_back(a.path);
    return pfade;
  }

  // A model package folder: the five files and, on request, its marker.
  void modell_ablegen(const fs::path& ordner, bool mit_marker = true) const {
    Json members = Json::array();
    for (const auto& d : modell) {
      write_file(ordner / d.name, d.inhalt);
      members.push_back(d.name);
    }
    if (mit_marker) {
      Json marker = {{"asset", std::string(models_catalog::PARAKEET_MODELL_ASSET)}, {"members", members}};
      write_file(ordner / std::string(MARKER), marker.dump());
    }
  }
  // A runtime package folder with its entry files and marker.
  static void laufzeit_ablegen(const fs::path& ordner, const std::string& asset = laufzeit_asset()) {
    Json members = Json::array();
    for (const auto& name : pflicht_laufzeit()) {
      write_file(paths::unter(ordner, name), "lib");
      members.push_back(name);
    }
    write_file(ordner / "onnxruntime" / "leer.py", "");
    members.push_back("onnxruntime/leer.py");
    Json marker = {{"asset", asset}, {"members", members}};
    write_file(ordner / std::string(MARKER), marker.dump());
  }

  std::shared_ptr<platform::VirtualClock> uhr;
  std::unique_ptr<quorvel::testing::FakeModelHost> host;
};

// The own model folder's buffer with the real catalogue figures; buffer
// files are sparse, so sizes cost no disk.
class PufferTest : public ParakeetTest {
 protected:
  void SetUp() override {
    ParakeetTest::SetUp();
    gemeinsam_gesperrt();
    dl = paths::neben(eigen().string(), ".dl");
  }
  void puffer(const std::string& name, std::int64_t groesse) { sparsam(dl / name, groesse); }

  const std::string MODELL{models_catalog::PARAKEET_MODELL_ASSET};
  const Json leer = Json::object();
  fs::path dl;
};

}  // namespace quorvel::parakeet_provision::testing
