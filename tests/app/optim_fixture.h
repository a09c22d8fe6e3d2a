#pragma once

#include <QCoreApplication>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "app/fenster/hauptbruecke.h"
#include "controller_fixture.h"
#include "core/wav.h"
#include "models/optimizer.h"
#include "test_files.h"
#include "warten.h"

// The controller with a measurable set-up: the processor engine on a model
// file of the test's, a short benchmark recording, and an engine factory
// that counts its engines and can hold a build until the test lets it go.
namespace quorvel::start::testing_ctl {

class OptimFixture : public ControllerFixture {
 protected:
  void SetUp() override {
    ControllerFixture::SetUp();
    // The bridge's worker reports through queued calls, which need the
    // application also in a test that builds no controller.
    ::quorvel::testing::widget_app();
    std::filesystem::create_directories(work());
    ::quorvel::testing::write_file(work() / "modell.bin", "ggml");
    ::quorvel::testing::write_file(work() / "bench.wav", kurze_aufnahme());
    optimizer::set_bench_wav_for_tests(work() / "bench.wav");
    b.verwaltung.build_engine = [this](const config::Quelle&) {
      std::unique_lock lock(m);
      ++gebaut;
      cv.wait(lock, [this] { return !halten; });
      return std::make_unique<StillerErkenner>();
    };
  }
  void TearDown() override {
    loslassen();
    optimizer::set_bench_wav_for_tests({});
    ControllerFixture::TearDown();
  }
  std::unique_ptr<config::Config> messbar() {
    auto cfg = std::make_unique<config::Config>();
    cfg->set("backend", "faster-whisper");
    cfg->set("model", (work() / "modell.bin").string());
    cfg->set("cpu_threads", 4);
    return cfg;
  }
  // One second of a 16-bit mono tone.
  static std::string kurze_aufnahme() {
    std::vector<float> ton(16000);
    for (std::size_t i = 0; i < ton.size(); ++i) ton[i] = (i % 40 < 20) ? 0.3f : -0.3f;
    return wav::pcm16(ton, 16000);
  }
  void loslassen() {
    {
      std::lock_guard lock(m);
      halten = false;
    }
    cv.notify_all();
  }
  int gebaute() {
    std::lock_guard lock(m);
    return gebaut;
  }
  // Records what the bridge reports, on the interface thread.
  void mithoeren(fenster::Hauptbruecke& br) {
    QObject::connect(&br, &fenster::Hauptbruecke::optimizeProgress, [this](const QString& phase, int prozent) {
      ereignisse.emplace_back(phase.toStdString(), prozent);
    });
    QObject::connect(&br, &fenster::Hauptbruecke::optimizeDone, [this](const QVariant&) { ++fertig; });
    QObject::connect(&br, &fenster::Hauptbruecke::optimizeFailed, [this](const QString& text) {
      fehler.push_back(text.toStdString());
    });
  }
  template <class Bedingung>
  bool bis(Bedingung bedingung) {
    return ::quorvel::testing::warte_bis([&] {
      QCoreApplication::processEvents();
      return bedingung();
    });
  }

  std::mutex m;
  std::condition_variable cv;
  bool halten = false;
  int gebaut = 0;
  std::vector<std::pair<std::string, int>> ereignisse;
  int fertig = 0;
  std::vector<std::string> fehler;
};

}  // namespace quorvel::start::testing_ctl
