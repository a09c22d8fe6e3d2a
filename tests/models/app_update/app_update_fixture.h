#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../asr_upgrade/upgrade_fixture.h"
#include "core/json_text.h"
#include "tor.h"
#include "update/app_update/app_update.h"

namespace quorvel::app_update::testhilfe {

using asr_upgrade::testhilfe::UpgradeTest;
using S = std::vector<std::string>;

// The updater without an installer: its worker runs the callbacks in the
// order the real one does and records whether it would have installed.
class FakeUpdater final : public update::Aktualisierer {
 public:
  std::string available_version() const override { return angebot; }
  using Aktualisierer::apply_and_restart;
  bool apply_and_restart(const Rueckrufe& r) override {
    ++aufrufe;
    if (werfen) throw std::runtime_error("Installationssperre");
    if (!annehmen) return false;
    rueckrufe = r;
    if (!ohne_lauf) faden = std::jthread([this, r] { lauf(r); });
    return true;
  }
  void warten() {
    if (faden.joinable()) faden.join();
  }

  std::string angebot = "1.0.60";
  bool annehmen = true;
  bool werfen = false;
  bool ohne_lauf = false;  // takes the job and leaves it running
  Rueckrufe rueckrufe;
  std::atomic<int> aufrufe{0};
  std::atomic<bool> installiert{false};
  std::atomic<bool> beendet{false};
  std::vector<std::string> fehler;  // read after warten()
  // Set: the worker waits there before its first callback.
  quorvel::testing::Tor* tor = nullptr;

 private:
  static void phase(const Rueckrufe& r, const char* p) {
    try {
      r.on_phase(p);
    } catch (...) {
    }
  }
  void lauf(const Rueckrufe& r) {
    if (tor) tor->warten();
    phase(r, "download");
    r.on_progress(50);
    r.on_progress(100);
    try {
      r.before_apply();
    } catch (const std::exception& e) {
      fehler.push_back(e.what());
      r.on_error(e.what());
      return;
    }
    installiert = true;
    phase(r, "install");
    phase(r, "restart");
    if (r.on_exit) r.on_exit();
    beendet = true;
  }
  std::jthread faden;
};

// The native display as a record of what it was asked to do.
class FakeDisplay final : public update::NativeDisplay {
 public:
  explicit FakeDisplay(platform::Clock& uhr) : uhr_(uhr) {}
  void publish(const Json& info) override {
    std::lock_guard l(m);
    if (publish_fehler) throw std::system_error(std::make_error_code(std::errc::no_space_on_device), "state.bin");
    phasen.push_back(info.value("phase", ""));
    zeiten.push_back(uhr_.now());
  }
  void attach(const Json& job) override {
    std::lock_guard l(m);
    angehaengt.push_back(job.value("id", ""));
  }
  void start(const Json& job) override {
    std::lock_guard l(m);
    if (start_fehler) throw std::system_error(std::make_error_code(std::errc::timed_out), "Updateanzeige antwortet nicht");
    gestartet.push_back(job.value("id", ""));
  }
  void finish() override {
    std::lock_guard l(m);
    ++beendet;
  }

  std::mutex m;
  bool publish_fehler = false;
  bool start_fehler = false;
  std::vector<std::string> phasen;
  std::vector<platform::Micros> zeiten;
  std::vector<std::string> angehaengt;
  std::vector<std::string> gestartet;
  int beendet = 0;

 private:
  platform::Clock& uhr_;
};

// A job over a real upgrade service (whose controller operations the
// upgrade fixture records) and a job file in the test's folder. A restart
// is a second job object over the same file, beside a fresh service on the
// settings the first run left.
class AppUpdateTest : public UpgradeTest {
 protected:
  void SetUp() override {
    UpgradeTest::SetUp();
    // The switch stores the patch, as the controller's does.
    beim_schalten = [this](const asr_upgrade::Patch& patch) {
      for (const auto& [key, wert] : patch.items()) cfg->set(key, wert);
    };
    bei_meldung = [this](const asr_upgrade::Status& s) {
      std::lock_guard l(job_m);
      if (aktiv) aktiv->model_changed(s);
    };
    pfad = work() / "app-update.json";
    anzeige = std::make_shared<FakeDisplay>(*uhr);
    updater = std::make_shared<FakeUpdater>();
    optionen.ensure_ready = [this](const AppUpdate::Abbruchwarten&) { ++bereit_gemacht; };
  }
  void TearDown() override {
    weg();
    UpgradeTest::TearDown();
  }

  // Ends the job the way the quit does and lets the updater's worker end.
  void weg() {
    if (job) job->suspend();
    updater->warten();
    {
      std::lock_guard l(job_m);
      aktiv = nullptr;
    }
    job.reset();
  }

  // A fresh service; the job over the old one goes first.
  void dienst(Json daten = legacy()) {
    weg();
    bauen(std::move(daten));
  }

  void auftrag(const std::string& version = "1.0.59") {
    weg();
    AppUpdate::Optionen o = optionen;
    o.store = std::make_shared<JobStore>(pfad);
    if (mit_anzeige) o.bridge = anzeige;
    o.t = [](std::string_view key) { return "T:" + std::string(key); };
    o.uhr = uhr;
    o.changed = [this](const Json& info) {
      {
        std::lock_guard l(m);
        infos.push_back(info);
      }
      cv.notify_all();
    };
    job = std::make_unique<AppUpdate>(*cfg, [this] { return updater; }, *svc, version, o);
    std::lock_guard l(job_m);
    aktiv = job.get();
  }

  // The program ends and `version` starts on the settings left behind.
  void neustart(const std::string& version) {
    weg();
    const Json daten = cfg->kopie();
    bauen(daten);
    updater = std::make_shared<FakeUpdater>();
    {
      std::lock_guard l(m);
      infos.clear();
    }
    auftrag(version);
  }

  // Waits for a published record with phase `phase` (counted from the start).
  bool bis(const std::string& phase) {
    std::unique_lock l(m);
    return cv.wait_for(l, std::chrono::duration<double>(GRENZE_S), [&] {
      return std::any_of(infos.begin(), infos.end(), [&](const Json& i) { return i.value("phase", "") == phase; });
    });
  }
  // The published phases with repeats in a row folded into one.
  S phasen() {
    std::lock_guard l(m);
    S aus;
    for (const Json& i : infos) {
      const std::string p = i.value("phase", "");
      if (aus.empty() || aus.back() != p) aus.push_back(p);
    }
    return aus;
  }
  Json letzte_info() {
    std::lock_guard l(m);
    return infos.empty() ? Json() : infos.back();
  }
  Json datei() { return JobStore(pfad).read(); }
  std::string datei_phase() { return datei().value("phase", ""); }
  // Writes a job file as an earlier version would have left it.
  Json hinterlegen(const std::string& version, const std::string& phase, Json mehr = Json::object()) {
    Json r = {{"schema", 1},
              {"id", "00112233445566778899aabbccddeeff"},
              {"version", version},
              {"upgrade", asr_policy::UPGRADE_ID},
              {"fingerprint", model_fingerprint(*cfg)},
              {"includes_pelko", false},
              {"phase", phase}};
    r.update(mehr);
    JobStore(pfad).write(r);
    return r;
  }

  std::filesystem::path pfad;
  std::shared_ptr<FakeDisplay> anzeige;
  std::shared_ptr<FakeUpdater> updater;
  AppUpdate::Optionen optionen;
  bool mit_anzeige = true;
  std::unique_ptr<AppUpdate> job;
  std::mutex job_m;
  AppUpdate* aktiv = nullptr;
  std::vector<Json> infos;
  std::atomic<int> bereit_gemacht{0};
};

}  // namespace quorvel::app_update::testhilfe
