#pragma once

#include <QApplication>

#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/start/crash_nets.h"
#include "app/start/lokales_netz.h"
#include "app/verdrahtung/nachbarn.h"
#include "platform/child_process.h"
#include "core/config_appdata.h"
#include "data_folders.h"
#include "ladbare_pins.h"
#include "models/models_catalog.h"
#include "records/history/history.h"
#include "test_files.h"
#include "update/aktualisierer.h"

namespace quorvel::testing {

// The widget application of this test binary, made on first need; it is the
// program's own, with the net in its event delivery.
inline QApplication& widget_app() {
  static int argc = 1;
  static char name[] = "app_tests";
  static char* argv[] = {name, nullptr};
  if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return *existing;
  static QApplication* instance = new start::NetzApplication(argc, argv);
  return *instance;
}

inline std::string datei_lesen(const std::filesystem::path& pfad) {
  std::ifstream in(pfad, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The model catalogue of this source tree, whatever folder the binary runs
// in, with the shipped pins' placeholders filled: every language has its own
// model, as the recogniser paths under test expect.
inline void katalog_laden() {
  const std::filesystem::path assets = std::filesystem::path(QUORVEL_TEST_SOURCE_ROOT) / "assets";
  models_catalog::laden({ladbare_pins_datei(assets / "model_pins.json", fresh_directory("pins")), assets / "catalog.json"});
}

// The catalogue exactly as shipped: languages whose own model has no
// established source are served by the multilingual one.
inline void gelieferten_katalog_laden() {
  const std::filesystem::path assets = std::filesystem::path(QUORVEL_TEST_SOURCE_ROOT) / "assets";
  models_catalog::laden({assets / "model_pins.json", assets / "catalog.json"});
}

// Fresh data folders and the neighbours' least behaviour for every test.
class StartTest : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    config::config_path_neu_bestimmen();
    history::pfade_neu_bestimmen();
    verdrahtung::nachbarn::zuruecksetzen();
    // A test run "packaged" checks a feed that refuses at once, never the
    // build's release host.
    update::setze_feed_url("http://127.0.0.1:0");
  }
  void TearDown() override {
    update::setze_feed_url(std::nullopt);
    verdrahtung::nachbarn::zuruecksetzen();
    DataFolderTest::TearDown();
  }
  std::string crash_log() const { return datei_lesen(config::appdata_dir() / "crash.log"); }
};

// A program on a port that is not ours: it says `gruss` to every caller (or
// nothing when empty) and keeps what each caller sent until it hung up.
class Fremder {
 public:
  Fremder(int port, std::string gruss) : gruss_(std::move(gruss)) {
    lauscht_ = !start::netz::lauschen(port, lauscher_);
    if (lauscht_) faden_ = std::jthread([this] { annehmen(); });
  }
  ~Fremder() {
    if (lauscht_) ::shutdown(lauscher_.fd(), SHUT_RDWR);
  }
  bool lauscht() const { return lauscht_; }
  // What the first `anzahl` callers sent, once they hung up (fewer when the
  // wait of 20 s ends first).
  std::vector<std::string> empfangen(std::size_t anzahl) {
    std::unique_lock lock(mutex_);
    wecker_.wait_for(lock, std::chrono::seconds(20), [&] { return empfangen_.size() >= anzahl; });
    return empfangen_;
  }

 private:
  void annehmen() {
    for (;;) {
      start::netz::Socket anrufer = start::netz::annehmen(lauscher_);
      if (!anrufer) return;
      if (!gruss_.empty()) start::netz::senden(anrufer, gruss_);
      std::string bytes = start::netz::bis_ende_lesen(anrufer, 65536, std::chrono::seconds(20));
      std::lock_guard lock(mutex_);
      empfangen_.push_back(std::move(bytes));
      wecker_.notify_all();
    }
  }

  std::string gruss_;
  start::netz::Socket lauscher_;
  bool lauscht_ = false;
  std::mutex mutex_;
  std::condition_variable wecker_;
  std::vector<std::string> empfangen_;
  std::jthread faden_;
};

// The real program (QUORVEL_EXE, or the same program installed as `datei`)
// with `argumente`, its output in `ordner`/`name`.out. It runs in a process
// group of its own and ends with this test process, also when the test dies
// before it can end it.
class Programm {
 public:
  // `setzen` and `weglassen` (names that begin so) change the program's
  // environment alone, never this process's.
  Programm(const std::filesystem::path& ordner, const std::string& name, std::vector<std::string> argumente,
           const std::filesystem::path& datei = QUORVEL_EXE,
           std::vector<std::pair<std::string, std::string>> setzen = {}, std::vector<std::string> weglassen = {}) {
    aus_ = ordner / (name + ".out");
    auto ausgabe = platform::AppendFile::open(aus_);
    if (!ausgabe.ok()) return;
    platform::ChildRequest anfrage{datei, std::move(argumente), {}, ausgabe.value, false, false, true};
    anfrage.set_environment = std::move(setzen);
    anfrage.drop_environment = std::move(weglassen);
    auto kind = platform::start_child(anfrage);
    if (kind.ok()) kind_ = kind.value;
  }
  ~Programm() { beenden(); }

  // The exit status within `frist`, or none when it still runs.
  std::optional<std::int64_t> warten(std::chrono::milliseconds frist) {
    if (!kind_ || !kind_->wait(frist)) return std::nullopt;
    return kind_->exit_code();
  }
  void beenden() {
    if (!kind_ || kind_->exit_code()) return;
    kind_->terminate();
    if (!kind_->wait(std::chrono::seconds(3))) {
      kind_->kill();
      kind_->wait(std::chrono::seconds(3));
    }
  }
  int pid() const { return kind_ ? kind_->pid() : 0; }
  std::string ausgabe() const { return datei_lesen(aus_); }

 private:
  std::shared_ptr<platform::Child> kind_;
  std::filesystem::path aus_;
};

}  // namespace quorvel::testing
