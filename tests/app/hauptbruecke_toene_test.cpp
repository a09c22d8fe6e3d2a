#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/fenster/hauptbruecke.h"
#include "app/verdrahtung/zeitgeber.h"
#include "app_test_support.h"
#include "audio/tonsteuerung.h"
#include "core/config.h"
#include "core/config_appdata.h"
#include "core/logging.h"
#include "core/paths.h"
#include "log_fang.h"
#include "platform/clock.h"

namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;
using Folge = std::vector<std::string>;
using namespace std::chrono_literals;

// What happened, in order, from any thread.
class Spur {
 public:
  void add(std::string e) {
    std::lock_guard l(m_);
    folge_.push_back(std::move(e));
  }
  Folge nimm() {
    std::lock_guard l(m_);
    return std::exchange(folge_, {});
  }

 private:
  std::mutex m_;
  Folge folge_;
};

std::string pegel_text(double p) {
  char puffer[16];
  std::snprintf(puffer, sizeof puffer, "%.2f", p);
  return puffer;
}

class FakeEffekt final : public fenster::Hauptbruecke::TonEffekt {
 public:
  FakeEffekt(std::shared_ptr<Spur> spur, std::string datei) : spur_(std::move(spur)), datei_(std::move(datei)) {}
  void lautstaerke(double p) override { spur_->add(datei_ + " " + pegel_text(p)); }
  void spielen() override { spur_->add(datei_ + " spielt"); }
  void anhalten() override { spur_->add(datei_ + " halt"); }

 private:
  std::shared_ptr<Spur> spur_;
  std::string datei_;
};

// A ducking controller whose steps can be made to fail.
class FakeSteuerung final : public tonsteuerung::Tonsteuerung {
 public:
  FakeSteuerung(std::shared_ptr<Spur> spur, std::string scheitert)
      : spur_(std::move(spur)), scheitert_(std::move(scheitert)) {}
  void configure(const Json& d) override { schritt("configure " + d.dump()); }
  void absenken() override { schritt("absenken"); }
  void zurueck() override { schritt("zurueck"); }
  void sofort_zurueck() override { schritt("sofort_zurueck"); }
  void beenden(double) override { schritt("beenden"); }

 private:
  void schritt(const std::string& name) {
    spur_->add(name);
    if (name.starts_with(scheitert_)) throw std::runtime_error("scheitert");
  }
  std::shared_ptr<Spur> spur_;
  std::string scheitert_;
};

// Waits for the interface thread to take what the workers posted.
bool bis(const std::function<bool()>& fertig) {
  for (int i = 0; i < 20000; ++i) {
    QCoreApplication::processEvents();
    if (fertig()) return true;
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

class BrueckeToene : public testing::StartTest {
 protected:
  void SetUp() override {
    StartTest::SetUp();
    testing::widget_app();
    b = std::make_unique<fenster::Hauptbruecke>();
    b->set_config(&cfg);
    b->set_zeitgeber(std::shared_ptr<verdrahtung::Zeitgeber>(verdrahtung::uhr_zeitgeber(uhr)));
    dienste.effekt = [s = spur](const std::filesystem::path& datei) -> std::unique_ptr<fenster::Hauptbruecke::TonEffekt> {
      s->add(datei.filename().string() + " neu in " + datei.parent_path().string());
      return std::make_unique<FakeEffekt>(s, datei.filename().string());
    };
    dienste.probe = [this](const std::filesystem::path& journal) -> std::unique_ptr<tonsteuerung::Tonsteuerung> {
      spur->add("steuerung " + journal.string());
      if (scheitert == "fabrik") throw std::runtime_error("kein Ton");
      if (scheitert == "keine") return nullptr;
      return std::make_unique<FakeSteuerung>(spur, scheitert);
    };
    dienste.warten = [this](double s, std::stop_token) {
      spur->add("warten " + pegel_text(s));
      freigabe.wait();
    };
    b->set_ton_dienste(dienste);
  }
  void TearDown() override {
    try {
      los.set_value();
    } catch (const std::future_error&) {
      // Released by the test.
    }
    b.reset();
    StartTest::TearDown();
  }
  void vorwaerts(std::chrono::milliseconds ms) { uhr->advance(ms); }
  std::string ordner() const { return (paths::app_root() / "assets" / "sounds").string(); }
  // One trial to its end, released at once.
  Folge probe(const QString& modus, int prozent, bool rest) {
    b->probeTon(modus, prozent, rest);
    EXPECT_TRUE(bis([&] { return !b->ton_probe_laeuft(); }));
    return spur->nimm();
  }

  std::shared_ptr<platform::VirtualClock> uhr = std::make_shared<platform::VirtualClock>();
  std::shared_ptr<Spur> spur = std::make_shared<Spur>();
  std::promise<void> los;
  std::shared_future<void> freigabe = los.get_future().share();
  std::string scheitert = "-";
  fenster::Hauptbruecke::TonDienste dienste;
  config::Config cfg;
  std::unique_ptr<fenster::Hauptbruecke> b;
};

TEST_F(BrueckeToene, ANewTapCancelsTheWaitingEndToneAndStartsAtOnce) {
  b->testSound("dewdrop", 70);
  EXPECT_EQ(spur->nimm(), (Folge{"dewdrop-start.wav neu in " + ordner(), "dewdrop-start.wav 0.70",
                                 "dewdrop-start.wav spielt"}));
  vorwaerts(200ms);
  b->testSound("knock", 70);
  EXPECT_EQ(spur->nimm(), (Folge{"dewdrop-start.wav halt", "knock-start.wav neu in " + ordner(),
                                 "knock-start.wav 0.70", "knock-start.wav spielt"}));
  vorwaerts(499ms);
  EXPECT_EQ(spur->nimm(), Folge{}) << "the end tone waits 500 ms from the new start";
  vorwaerts(1ms);
  EXPECT_EQ(spur->nimm(),
            (Folge{"knock-end.wav neu in " + ordner(), "knock-end.wav 0.70", "knock-end.wav spielt"}));
  vorwaerts(3000ms);
  EXPECT_EQ(spur->nimm(), Folge{}) << "dewdrop's end tone never plays";

  // A tap while the end tone sounds silences it first; players are made
  // once per file.
  b->testSound("knock", 40);
  EXPECT_EQ(spur->nimm(), (Folge{"knock-end.wav halt", "knock-start.wav 0.40", "knock-start.wav spielt"}));
  vorwaerts(500ms);
  EXPECT_EQ(spur->nimm(), (Folge{"knock-end.wav 0.40", "knock-end.wav spielt"}));
}

TEST_F(BrueckeToene, AnUnknownThemePlaysPopAndTheVolumeIsClamped) {
  struct Fall {
    QString theme;
    QVariant volume;
    const char* datei;
    const char* pegel;
  };
  const std::vector<Fall> faelle = {
      {"quatsch", 70, "pop", "0.70"},     {"", 70, "pop", "0.70"},          {"KNOCK", 70, "pop", "0.70"},
      {"bubble", 150, "bubble", "1.00"}, {"bubble", -5, "bubble", "0.00"}, {"bubble", "abc", "bubble", "0.70"},
      {"bubble", QVariant(), "bubble", "0.70"}, {"twochime", "35", "twochime", "0.35"},
  };
  for (const Fall& f : faelle) {
    b->testSound(f.theme, f.volume);
    vorwaerts(500ms);
    Folge folge;
    for (auto& e : spur->nimm()) {
      if (e.find(" neu in ") == std::string::npos && !e.ends_with(" halt")) folge.push_back(e);
    }
    const std::string d = f.datei;
    EXPECT_EQ(folge, (Folge{d + "-start.wav " + f.pegel, d + "-start.wav spielt", d + "-end.wav " + f.pegel,
                            d + "-end.wav spielt"}))
        << f.theme.toStdString() << " " << f.volume.toString().toStdString();
  }
}

TEST_F(BrueckeToene, AMissingToneFileIsSilent) {
  auto fang = std::make_shared<testing::LogFang>();
  logging::get("ui_qml.backend").add_handler(fang);
  b->set_ton_dienste({});
  b->_ton_abspielen("gibtsnicht.wav", 0.5);
  b->testSound("pop", 0);
  vorwaerts(500ms);
  QCoreApplication::processEvents();
  EXPECT_EQ(fang->zeilen(), Folge{});
  logging::get("ui_qml.backend").remove_handler(fang);
}

TEST_F(BrueckeToene, TheDeviceQuestionAnswersEvenWhenTheDuckingFails) {
  fenster::Hauptbruecke::TonDienste d;
  d.lage = [] { return std::pair<std::string, bool>{"Mischpult (virtuell)", true}; };
  b->set_ton_dienste(d);
  EXPECT_EQ(b->tonGeraet().toMap(), (QVariantMap{{"name", "Mischpult (virtuell)"}, {"virtuell", true}}));
  d.lage = []() -> std::pair<std::string, bool> { throw std::runtime_error("kein Ton"); };
  b->set_ton_dienste(d);
  EXPECT_EQ(b->tonGeraet().toMap(), (QVariantMap{{"name", ""}, {"virtuell", false}}));
}

TEST_F(BrueckeToene, ATrialLowersForTwoSecondsOnItsOwnJournalAndOneRunsAtATime) {
  b->probeTon("geraet", 30, true);
  EXPECT_TRUE(b->ton_probe_laeuft());
  b->probeTon("stumm", 0, false);  // refused: the first one still runs
  los.set_value();
  ASSERT_TRUE(bis([&] { return !b->ton_probe_laeuft(); }));
  EXPECT_EQ(spur->nimm(),
            (Folge{"steuerung " + (config::appdata_dir() / "ton_probe.json").string(),
                   R"(configure {"ton_modus":"geraet","ton_absenkung":30,"ton_pause_rest_leiser":true})", "absenken",
                   "warten 2.00", "sofort_zurueck", "beenden"}));
  // Once it ended, the next one may run.
  EXPECT_EQ(probe("pause", 50, false).size(), 6u);
}

TEST_F(BrueckeToene, AFailingStepStillRestoresTheVolumes) {
  los.set_value();
  const std::string s = "steuerung " + (config::appdata_dir() / "ton_probe.json").string();
  const std::string c = R"(configure {"ton_modus":"leiser","ton_absenkung":20,"ton_pause_rest_leiser":false})";
  struct Fall {
    const char* scheitert;
    Folge erwartet;
  };
  const std::vector<Fall> faelle = {
      {"fabrik", {s}},
      {"keine", {s}},
      {"configure", {s, c, "sofort_zurueck", "beenden"}},
      {"absenken", {s, c, "absenken", "sofort_zurueck", "beenden"}},
      {"sofort_zurueck", {s, c, "absenken", "warten 2.00", "sofort_zurueck", "beenden"}},
  };
  for (const Fall& f : faelle) {
    scheitert = f.scheitert;
    EXPECT_EQ(probe("leiser", 20, false), f.erwartet) << f.scheitert;
  }
}

TEST_F(BrueckeToene, AQuitDuringATrialRestoresAtOnce) {
  auto wartet = std::make_shared<std::atomic<bool>>(false);
  dienste.warten = [s = spur, wartet](double, std::stop_token stopp) {
    wartet->store(true);
    while (!stopp.stop_requested()) std::this_thread::sleep_for(1ms);
    s->add("gestoppt");
  };
  b->set_ton_dienste(dienste);
  b->probeTon("stumm", 0, false);
  ASSERT_TRUE(bis([&] { return wartet->load(); }));
  spur->nimm();
  b.reset();  // asks the worker to stop and waits within its bound
  EXPECT_EQ(spur->nimm(), (Folge{"gestoppt", "sofort_zurueck", "beenden"}));
}

}  // namespace
}  // namespace quorvel::start
