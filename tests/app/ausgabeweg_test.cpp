#include "app/diktat/ausgabeweg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "app/engines/engine_laden.h"
#include "app_test_support.h"
#include "core/config_appdata.h"

namespace quorvel::start {
namespace {

using J = nlohmann::ordered_json;

class KaputteQuelle final : public config::Quelle {
 public:
  J get(const std::string&, const J&) const override { throw std::runtime_error("settings"); }
};

TEST(Ausgabeweg, TheInjectorTypesOnlyForTheTypedWay) {
  struct Fall {
    J stand;
    std::string weg;
    std::string methode;
  };
  for (const auto& f : std::vector<Fall>{{J{{"ausgabeweg", "tippen"}}, "tippen", "type"},
                                         {J{{"ausgabeweg", "fliessend"}}, "fliessend", "paste"},
                                         {J{{"ausgabeweg", "einfuegen"}}, "einfuegen", "paste"}}) {
    config::ObjektQuelle cfg(f.stand);
    EXPECT_EQ(diktat::ausgabeweg(cfg), f.weg);
    EXPECT_EQ(diktat::injektor_weg(cfg), f.methode);
  }
  KaputteQuelle kaputt;
  EXPECT_EQ(diktat::ausgabeweg(kaputt), "einfuegen");
  EXPECT_EQ(diktat::injektor_weg(kaputt), "paste");
  EXPECT_EQ(diktat::stream_vorgabe(), "off");
}

TEST(Ausgabeweg, AStreamedDictationIsRecognisedOnceOnlyWhenShortAndNotPreRecognised) {
  EXPECT_TRUE(diktat::fliessend_ein_stueck(59.9));
  EXPECT_FALSE(diktat::fliessend_ein_stueck(60.0));
  EXPECT_FALSE(diktat::fliessend_ein_stueck(10.0, 1));
  EXPECT_THROW(diktat::fliessend_ein_stueck(std::nan("")), std::invalid_argument);
}

// Each load takes 1.5 s on the virtual clock.
class LadeErkenner final : public recogniser::Recogniser {
 public:
  LadeErkenner(platform::VirtualClock& uhr, bool geladen, bool laedt, bool wirft)
      : uhr_(uhr), geladen_(geladen), laedt_(laedt), wirft_(wirft) {}
  std::string kind() const override { return "WhisperCppEngine"; }
  bool loaded() const override { return geladen_; }
  void ensure_loaded() override {
    ++ladevorgaenge;
    uhr_.advance(std::chrono::milliseconds(1500));
    if (wirft_) throw std::runtime_error("model");
    if (laedt_) geladen_ = true;
  }
  std::pair<std::string, std::optional<std::string>> transcribe(std::span<const float>,
                                                                const recogniser::Aufruf&) override {
    return {};
  }
  void stop() override {}
  int ladevorgaenge = 0;

 private:
  platform::VirtualClock& uhr_;
  bool geladen_, laedt_, wirft_;
};

struct Buch final : telemetry::PerfTracker {
  Buch() : PerfTracker(config::appdata_dir() / "perf-laden.json") {}
  void record_load(double load_ms, double wait_ms) override {
    if (kaputt) throw std::runtime_error("tracker");
    buchungen.emplace_back(load_ms, wait_ms);
  }
  bool kaputt = false;
  std::vector<std::pair<double, double>> buchungen;
};

class EngineLadenTest : public testing::StartTest {};

TEST_F(EngineLadenTest, OnlyARealLoadIsBookedWithItsLockWait) {
  platform::VirtualClock uhr;
  uhr.advance(std::chrono::seconds(10));
  Buch aufnahme, controller;

  LadeErkenner kalt(uhr, false, true, false);
  app_engines::lade_engine_gemessen(kalt, 9.75, &aufnahme, &controller, uhr);
  EXPECT_EQ(aufnahme.buchungen, (std::vector<std::pair<double, double>>{{1500.0, 250.0}}));
  EXPECT_TRUE(controller.buchungen.empty());

  struct Fall {
    const char* name;
    bool geladen, laedt, wirft;
  };
  for (const auto& f : {Fall{"already loaded", true, true, false}, Fall{"still not loaded", false, false, false},
                        Fall{"load fails", false, true, true}}) {
    LadeErkenner engine(uhr, f.geladen, f.laedt, f.wirft);
    if (f.wirft) {
      EXPECT_THROW(app_engines::lade_engine_gemessen(engine, uhr.seconds(), nullptr, &controller, uhr), std::runtime_error);
    } else {
      app_engines::lade_engine_gemessen(engine, uhr.seconds(), nullptr, &controller, uhr);
    }
    EXPECT_EQ(engine.ladevorgaenge, 1) << f.name;
    EXPECT_TRUE(controller.buchungen.empty()) << f.name;
  }

  LadeErkenner ohne_buch(uhr, false, true, false);
  app_engines::lade_engine_gemessen(ohne_buch, uhr.seconds(), nullptr, nullptr, uhr);
  EXPECT_TRUE(ohne_buch.loaded());

  controller.kaputt = true;
  LadeErkenner mit_kaputtem(uhr, false, true, false);
  EXPECT_NO_THROW(app_engines::lade_engine_gemessen(mit_kaputtem, uhr.seconds(), nullptr, &controller, uhr));
  EXPECT_TRUE(mit_kaputtem.loaded());
  EXPECT_EQ(testing::vorkommen(testing::datei_lesen(config::appdata_dir() / "quorvel.log"), "ladezeit_messen"), 1u);
}

}  // namespace
}  // namespace quorvel::start
