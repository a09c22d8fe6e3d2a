// A tuning result never switches a configured Parakeet engine, the tier
// marker's rating, and the look page's accent colours.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/fenster/hauptbruecke.h"
#include "app/fenster/tuning_regeln.h"
#include "core/config.h"

namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;

TEST(TuningRegeln, TheGuardKeepsAConfiguredParakeetEngine) {
  struct Fall {
    const char* name;
    Json konfiguriert;
    Json backend;
    bool bleibt;
    std::optional<std::string> rueckfall;
  };
  const std::vector<Fall> faelle{
      {"another Whisper engine configured", "faster-whisper", "whispercpp", true, std::nullopt},
      {"Parakeet configured", "parakeet", "whispercpp", false, "whispercpp"},
      {"Parakeet measured", "parakeet", "parakeet", false, std::nullopt},
      {"nothing measured", "parakeet", "", false, std::nullopt},
      {"another case is another engine", "Parakeet", "whispercpp", true, std::nullopt},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    const Json patch{{"backend", f.backend}, {"cpu_threads", 4}};
    const auto [kopie, rueckfall] = fenster::tuning::ohne_engine_wechsel(patch, f.konfiguriert);
    EXPECT_EQ(kopie.contains("backend"), f.bleibt);
    EXPECT_EQ(kopie.value("cpu_threads", 0), 4);
    EXPECT_EQ(rueckfall, f.rueckfall);
  }
  for (const auto& [tier, rating] : std::vector<std::pair<Json, std::string>>{
           {"t2", "good"}, {"T3", "good"}, {"T5", "medium"}, {"T6", "bad"}, {"T7", ""}, {nullptr, ""}, {"", ""}}) {
    EXPECT_EQ(fenster::tuning::tier_rating(tier), rating) << tier.dump();
  }
}

TEST(TuningRegeln, APatchKeepsTheMeasuredEngineAsFallbackAndAnnouncesTheBoost) {
  fenster::Hauptbruecke b;
  config::Config cfg;
  cfg.set("backend", "parakeet");
  b.set_config(&cfg);
  QSignalSpy boost(&b, &fenster::Hauptbruecke::woerterbuchBoostChanged);
  b._persist_patch({{"backend", "whispercpp"}, {"model_size", "small"}});
  EXPECT_EQ(cfg.get("backend"), "parakeet");
  EXPECT_EQ(cfg.get("parakeet_backend_vorher"), "whispercpp");
  EXPECT_EQ(cfg.get("model_size"), "small");
  b._persist_patch(Json::object());
  EXPECT_EQ(boost.count(), 2);
}

TEST(TuningRegeln, SixAccentsStartingWithCobalt) {
  fenster::Hauptbruecke b;
  const QVariantList liste = b.accentChoices().toList();
  ASSERT_EQ(liste.size(), 6);
  EXPECT_EQ(liste[0].toMap().value("id").toString(), "kobalt");
  EXPECT_EQ(liste[0].toMap().value("color").toString(), "#1B4DFF");
  EXPECT_EQ(liste[5].toMap().value("id").toString(), "cyan");
}

}  // namespace
}  // namespace quorvel::start
