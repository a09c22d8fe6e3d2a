#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../engine_provision/fixture.h"
#include "core/atomic_file.h"
#include "core/file_ops.h"
#include "core/json_text.h"
#include "core/paths.h"
#include "core/sha256.h"
#include "data_folders.h"
#include "fake_model_host.h"
#include "models/downloader.h"
#include "models/downloader/netz.h"
#include "models/model_manager/koordination.h"
#include "models/qwen_provision.h"
#include "models/qwen_provision/installation/installation.h"
#include "platform/clock.h"
#include "test_files.h"

namespace quorvel::qwen_provision::testing {

using quorvel::testing::read_file;
using quorvel::testing::write_file;
using Json = nlohmann::ordered_json;

// The installed program with small pinned files served by a fake host on
// 127.0.0.1, its own licenses folder and a virtual clock for every wait.
class QwenTest : public quorvel::testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    paths::set_frozen_for_tests(true);
    uhr = std::make_shared<platform::VirtualClock>();
    model_manager::_set_uhr(uhr);
    host = std::make_unique<quorvel::testing::FakeModelHost>();
    auto netz = downloader::netzeinstellungen();
    netz.releases_url = host->url("");
    downloader::set_netzeinstellungen(netz);
    set_lizenzordner(work() / "licenses");
    lizenzen_ablegen();
    for (const auto& [variante, zip] : RUNTIME_ZIPS) laufzeit[std::string(variante)] = laufzeit_zip(std::string(variante));
    pins_schreiben();
  }
  void TearDown() override {
    atomic_file::set_fault_injector({});
    file_ops::set_fault_injector({});
    downloader::set_netzeinstellungen(downloader::standard_netzeinstellungen());
    set_pins_datei({});
    set_lizenzordner({});
    model_manager::_set_uhr(nullptr);
    host.reset();
    paths::set_frozen_for_tests(std::nullopt);
    DataFolderTest::TearDown();
  }

  // The small model's files, served below /models/qwen3-asr-1.7b-q8/.
  std::vector<std::pair<std::string, std::string>> modell = {{"model.gguf", "gguf-model-bytes-0123456789"},
                                                             {"mmproj.gguf", "gguf-projector"}};
  std::map<std::string, std::string> laufzeit;  // variant -> archive bytes

  std::string modell_pfad(const std::string& name) const { return "/models/qwen3-asr-1.7b-q8/" + name; }
  std::string zip_pfad(const std::string& variante) const { return "/rt/" + zip_name(variante); }
  static std::string zip_name(const std::string& variante) {
    for (const auto& [v, zip] : RUNTIME_ZIPS) {
      if (v == variante) return std::string(zip);
    }
    return {};
  }

  void bedienen() {
    for (const auto& [name, inhalt] : modell) host->inhalt(modell_pfad(name), inhalt);
    for (const auto& [variante, zip] : laufzeit) host->inhalt(zip_pfad(variante), zip);
  }

  // A flat release archive: the server and one library.
  std::string laufzeit_zip(const std::string& variante,
                           std::vector<engine_provision::testing::Mitglied> mitglieder = {}) const {
    if (mitglieder.empty()) {
      mitglieder = {{"llama-server.exe", "server-" + variante, 0755}, {"ggml-base.dll", "lib-" + variante}};
    }
    fs::path pfad = work() / ("bau-" + variante + ".zip");
    engine_provision::testing::zip_bauen(pfad, mitglieder);
    return read_file(pfad);
  }

  fs::path quelle(const std::string& gruppe, const std::string& name) const { return work() / "licenses" / gruppe / name; }
  static std::string notiz_text(const std::string& name) { return "notice of " + name + "\n"; }

  void lizenzen_ablegen() const {
    write_file(work() / "licenses" / "Apache-2.0.txt", "Apache License 2.0\n");
    write_file(work() / "licenses" / "NOTICE.txt", "Qwen3-ASR notice\n");
    for (auto name : RUNTIME_NOTICE_NAMEN) write_file(quelle("qwen-runtime-b11205", std::string(name)), notiz_text(std::string(name)));
    for (auto name : RUNTIME_WEBUI_NOTICE_NAMEN) write_file(quelle("qwen-webui-b11205", std::string(name)), notiz_text(std::string(name)));
  }

  // Pins that match the fixtures; `aendern` may edit them first.
  void pins_schreiben(const std::function<void(Json&)>& aendern = {}) {
    Json p = Json::object();
    p["runtime_basis"] = host->url("/rt/");
    for (const auto& [name, inhalt] : modell) {
      p["modell_dateien"][name] = {{"size", inhalt.size()}, {"sha256", sha256::hex(inhalt)}};
    }
    for (const auto& [variante, zip] : laufzeit) {
      p["runtime"][variante] = {{"size", zip.size()}, {"sha256", sha256::hex(zip)}};
    }
    p["runtime_notice_assets"] = p["runtime"];
    for (auto name : RUNTIME_NOTICE_NAMEN) p["runtime_notices"][std::string(name)] = sha256::hex(notiz_text(std::string(name)));
    for (auto name : RUNTIME_WEBUI_NOTICE_NAMEN) {
      p["runtime_webui_notices"][std::string(name)] = sha256::hex(notiz_text(std::string(name)));
    }
    if (aendern) aendern(p);
    write_file(work() / "qwen_pins.json", p.dump());
    set_pins_datei(work() / "qwen_pins.json");
  }

  std::vector<std::string> angefragt() const {
    std::vector<std::string> pfade;
    for (const auto& a : host->anfragen()) pfade.push_back(a.path);
    return pfade;
  }

  std::int64_t mtime(const fs::path& pfad) const {
    struct stat st {};
    ::stat(pfad.c_str(), &st);
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  }
  void mtime_verschieben(const fs::path& pfad) const {
    fs::last_write_time(pfad, fs::last_write_time(pfad) - std::chrono::seconds(5));
  }

  // Files whose names begin with `praefix` anywhere below `ordner`.
  static std::vector<std::string> reste(const fs::path& ordner, std::string_view praefix) {
    std::vector<std::string> gefunden;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(ordner, ec); !ec && it != fs::recursive_directory_iterator(); ++it) {
      if (it->path().filename().string().starts_with(praefix)) gefunden.push_back(it->path().string());
    }
    return gefunden;
  }

  std::shared_ptr<platform::VirtualClock> uhr;
  std::unique_ptr<quorvel::testing::FakeModelHost> host;
};

using Bericht = std::pair<std::int64_t, std::int64_t>;

// A first caller's transfer that reports once and then keeps its locks
// until a second caller, attached as a waiter, has seen a report.
class Aufhalter {
 public:
  Download download(std::int64_t done, std::int64_t total) {
    return [this, done, total](const std::string& url, const std::string& dest, const downloader::Optionen& o) {
      if (!std::exchange(drinnen_, true)) {
        o.progress.report(done, total);
        drin_.set_value();
        gesehen_.wait();
      }
      return downloader::download(url, dest, o);
    };
  }
  void warten_bis_drin() { drin_.get_future().wait(); }
  downloader::Progress zuschauer(std::vector<Bericht>& berichte) {
    return {[this, &berichte](std::int64_t d, std::int64_t t) {
              if (berichte.empty()) wartet_.set_value();
              berichte.emplace_back(d, t);
            },
            {}, {}};
  }

 private:
  bool drinnen_ = false;
  std::promise<void> drin_, wartet_;
  std::shared_future<void> gesehen_ = wartet_.get_future().share();
};

// "text" of what `tun` raised, "" when it returned.
inline std::string fehler(const std::function<void()>& tun) {
  try {
    tun();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

}  // namespace quorvel::qwen_provision::testing
