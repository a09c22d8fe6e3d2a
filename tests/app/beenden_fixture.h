#pragma once

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickWindow>
#include <QWidget>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/fenster/hauptfenster.h"
#include "dictation/audio/audio_recorder.h"
#include "discord/discord_einrichtung.h"
#include "discord/push_mute.h"
#include "neben_fixture.h"
#include "warten.h"

// The controller with engines that keep a trace of their life (built for
// which backend, stopped how often, which beam width), so a settings
// application and a quit can be followed engine by engine.
namespace quorvel::start::testing_beenden {

using Json = nlohmann::ordered_json;

struct Spur {
  std::string backend;
  std::atomic<int> stops{0};
  std::atomic<int> beam{0};
};

class SpurErkenner final : public recogniser::Recogniser {
 public:
  SpurErkenner(std::shared_ptr<Spur> spur, std::function<void()> beim_stop)
      : spur_(std::move(spur)), beim_stop_(std::move(beim_stop)) {}
  std::string kind() const override { return "SpurErkenner"; }
  bool loaded() const override { return true; }
  void ensure_loaded() override {}
  std::pair<std::string, std::optional<std::string>> transcribe(std::span<const float>,
                                                                const recogniser::Aufruf&) override {
    return {"", std::nullopt};
  }
  void stop() override {
    ++spur_->stops;
    if (beim_stop_) beim_stop_();
  }
  void set_beam_size(int breite) override { spur_->beam = breite; }
  const Spur& spur() const { return *spur_; }

 private:
  std::shared_ptr<Spur> spur_;
  std::function<void()> beim_stop_;
};

// Holds and releases without Discord; a release may be made to fail.
class TasteSchutz final : public discord_pushmute::PushMuteGuard {
 public:
  void beginnen() override { gehalten = true; }
  void beenden() override {
    if (freigabe_scheitert) throw discord_pushmute::PushMuteError("discord.setup.error.release");
    gehalten = false;
  }
  void kontrollieren() override {}
  bool nachfuehren() noexcept override { return true; }
  bool held() const override { return gehalten; }
  std::filesystem::path path() const override { return "discord_f24_journal.json"; }
  std::atomic<bool> gehalten{false};
  std::atomic<bool> freigabe_scheitert{false};
};

class BeendenFixture : public testing_neben::NebenFixture {
 protected:
  void SetUp() override {
    NebenFixture::SetUp();
    ::quorvel::testing::widget_app();
    b.verwaltung.build_engine = [this](const config::Quelle& cfg) -> std::unique_ptr<recogniser::Recogniser> {
      auto spur = std::make_shared<Spur>();
      spur->backend = json_wert::text_oder_leer(cfg.get("backend", ""));
      std::lock_guard l(m);
      if (spur->backend == bau_scheitert) throw std::runtime_error("kein Bau");
      spuren.push_back(spur);
      return std::make_unique<SpurErkenner>(spur, [this] {
        std::function<void()> f;
        {
          std::lock_guard s(m);
          f = beim_stop;
        }
        if (f) f();
      });
    };
  }
  // The configuration's data with `aenderung` over it, as a save hands it on.
  Json daten(const Json& aenderung = Json::object()) {
    Json d;
    {
      auto z = c->config().data();
      d = *z;
    }
    d.update(aenderung);
    return d;
  }
  std::vector<std::shared_ptr<Spur>> gebaut() {
    std::lock_guard l(m);
    return spuren;
  }
  std::shared_ptr<Spur> spur_von(const std::string& backend) {
    for (const auto& s : gebaut()) {
      if (s->backend == backend) return s;
    }
    return nullptr;
  }
  // A controller with Discord muting on, recording from a push-to-talk
  // press while `schutz` holds the key.
  void discord_scharf(const std::shared_ptr<TasteSchutz>& schutz) {
    b.aufnahme.start_recording = [](controller::Controller& ctl) {
      if (!ctl.discord_armed()) {
        ctl._discord_schutz_starten();
        return;
      }
      ctl.set_recorder(std::make_shared<audio::AudioRecorder>());
    };
    // The set-up's proof stands, so the key may be held.
    discord_einrichtung::_setze_nachweis_fuer_tests([](const nlohmann::ordered_json&) { return true; });
    auto cfg = std::make_unique<config::Config>();
    cfg->set("discord_automute", true);
    starten(std::move(cfg));
    c->set_discord_schutz(schutz);
    c->mark_ui_ready();
    c->on_ptt_pressed();
    abwarten();
    ASSERT_TRUE(c->discord_armed());
    ASSERT_TRUE(c->recorder());
    ASSERT_TRUE(schutz->held());
  }
  std::string aktuelles_backend() {
    auto* e = dynamic_cast<SpurErkenner*>(c->engine().get());
    return e ? e->spur().backend : "";
  }
  std::size_t hinweise(const std::string& key) const {
    const std::string text = verdrahtung::nachbarn::alle().oberflaeche.t(key, {});
    return std::count_if(ballons.begin(), ballons.end(), [&](const auto& b) { return b.second == text; });
  }

  void TearDown() override {
    discord_einrichtung::_setze_nachweis_fuer_tests({});
    NebenFixture::TearDown();
  }

  // What the pages hand over on a save.
  static QVariantMap als_map(const Json& werte) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(werte.dump())).object().toVariantMap();
  }
  // The shell's own welcome window, made on first need.
  QQuickWindow* welcome() {
    c->window()->_ensure_welcome();
    return c->window()->welcome();
  }
  std::mutex m;
  std::vector<std::shared_ptr<Spur>> spuren;
  std::string bau_scheitert = "-";
  // Runs inside every engine's stop.
  std::function<void()> beim_stop;
};

// The quit sequence on its own stopwatch, with the run marker and the
// journal's end noted in `schritte`.
class QuitFixture : public BeendenFixture {
 protected:
  void SetUp() override {
    BeendenFixture::SetUp();
    b.uhr = stoppuhr;
    b.absturz.lauf_beenden = [this](const std::filesystem::path&) { schritte.push_back("laufmarke"); };
    b.journal_abschliessen = [this] { schritte.push_back("journal"); };
  }
  std::size_t zeilen(const std::string& stueck) const { return ::quorvel::testing::vorkommen(log(), stueck); }

  // The quit sequence's own clock, apart from the timers' clock.
  std::shared_ptr<platform::VirtualClock> stoppuhr = std::make_shared<platform::VirtualClock>();
  std::vector<std::string> schritte;
};

}  // namespace quorvel::start::testing_beenden
