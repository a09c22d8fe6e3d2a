// The Parakeet engine's bookkeeping around the fallback: the note when the
// user switches it on, the clearing after a good load, the resumption at
// the next start, and whether a model size may travel to another PC.
#include <gtest/gtest.h>

#include "app/engines/parakeet_anlaeufe.h"
#include "app_test_support.h"
#include "core/paths.h"
#include "core/paths_shared.h"
#include "models/model_manager.h"
#include "parakeet_fixture.h"
#include "test_engine.h"
#include "test_files.h"

namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;


using testing_ctl::Probeengine;

class ParakeetNotiz : public testing_ctl::ParakeetFixture {
 protected:
  void SetUp() override {
    ParakeetFixture::SetUp();
    bereit = true;
    // The start's update check records its outcome on its own time: its
    // save would be counted too.
    b.updater = nullptr;
    config::set_save_hook([this] { ++saves; });
  }
  void TearDown() override {
    config::set_save_hook({});
    ParakeetFixture::TearDown();
  }
  std::atomic<int> saves{0};
};

// An engine of the English recogniser in its Vulkan variant.
struct VulkanQwen : ::quorvel::testing::TestEngine {
  VulkanQwen() : TestEngine("QwenEngine") {}
  std::optional<std::string> variant() const override { return "vulkan"; }
};

TEST_F(ParakeetNotiz, SwitchingOnRecordsTheEngineItCameFromAndStartsAfresh) {
  struct Fall {
    const char* was;
    Json einstellungen;
    bool qwen;
    std::string vorher;
  };
  const std::vector<Fall> faelle{
      {"from the server engine", {{"backend", "whispercpp"}}, false, "whispercpp"},
      {"from the processor engine", {{"backend", "faster-whisper"}}, false, "faster-whisper"},
      {"from English on the Vulkan build", {{"backend", "whispercpp"}, {"language", "en"}}, true, "whispercpp"},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.was);
    bauen_engine = [&f](const config::Quelle&) -> std::unique_ptr<recogniser::Recogniser> {
      if (f.qwen) return std::make_unique<VulkanQwen>();
      return std::make_unique<Probeengine>();
    };
    auto cfg = std::make_unique<config::Config>();
    for (const auto& [k, v] : f.einstellungen.items()) cfg->set(k, v);
    // What a final fallback left behind.
    cfg->set("parakeet_fallback_grund", "unvollstaendig");
    cfg->set("parakeet_anlaeufe", 1);
    starten(std::move(cfg));
    fertig();
    Json data = c->config().kopie();
    data["backend"] = "parakeet";
    c->_parakeet_notiz(data);
    EXPECT_EQ(wert("parakeet_backend_vorher"), f.vorher);
    EXPECT_EQ(wert("parakeet_fallback_grund"), "");
    EXPECT_EQ(wert("parakeet_anlaeufe"), "0");
    EXPECT_EQ(data["parakeet_backend_vorher"], f.vorher);
    EXPECT_EQ(data["parakeet_fallback_grund"], "");
    EXPECT_EQ(data["parakeet_anlaeufe"], 0);
    c.reset();
  }
}

TEST_F(ParakeetNotiz, TheSettingsApplicationTakesTheNoteAndOnlyWhenItSwitchesOn) {
  starten();
  fertig();
  Json data = c->config().kopie();
  data["backend"] = "faster-whisper";
  const int vorher = saves.load();
  c->_parakeet_notiz(data);
  EXPECT_EQ(saves.load(), vorher);
  EXPECT_FALSE(data.contains("parakeet_backend_vorher") && data["parakeet_backend_vorher"] != "");

  data["backend"] = "parakeet";
  c->_apply_settings(data);
  EXPECT_EQ(wert("parakeet_backend_vorher"), "whispercpp");
}

TEST_F(ParakeetNotiz, SavingWhileTheParakeetEngineRunsWritesNothing) {
  auto cfg = parakeet_an("faster-whisper");
  cfg->set("parakeet_fallback_grund", "netz");
  cfg->set("parakeet_anlaeufe", 2);
  starten(std::move(cfg));
  fertig();
  // The good load already ended the outage.
  EXPECT_EQ(wert("parakeet_fallback_grund"), "");
  c->config().set("parakeet_fallback_grund", "netz");
  Json data = c->config().kopie();
  const int vorher = saves.load();
  c->_parakeet_notiz(data);
  EXPECT_EQ(saves.load(), vorher);
  EXPECT_EQ(wert("parakeet_backend_vorher"), "faster-whisper");
  EXPECT_EQ(wert("parakeet_fallback_grund"), "netz");
}

TEST_F(ParakeetNotiz, AGoodLoadClearsAnOutageAndWritesNothingWithoutOne) {
  struct Fall {
    const char* was;
    Json grund;
    Json anlaeufe;
    std::string backend;
    bool geschrieben;
  };
  const std::vector<Fall> faelle{
      {"outage", "netz", 2, "parakeet", true},
      {"count alone", "", 1, "parakeet", true},
      {"clean", "", 0, "parakeet", false},
      {"another engine", "netz", 2, "whispercpp", false},
  };
  starten();
  fertig();
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.was);
    auto& cfg = c->config();
    cfg.set("backend", f.backend);
    cfg.set("parakeet_fallback_grund", f.grund);
    cfg.set("parakeet_anlaeufe", f.anlaeufe);
    const int vorher = saves.load();
    c->_parakeet_erfolg();
    EXPECT_EQ(saves.load() > vorher, f.geschrieben);
    EXPECT_EQ(wert("parakeet_fallback_grund"), f.geschrieben ? "" : json_wert::als_text(f.grund));
  }
}

// The installed program, so the data folders are the test's.
class ParakeetStart : public ::quorvel::testing::StartTest {
 protected:
  void SetUp() override {
    StartTest::SetUp();
    paths::set_frozen_for_tests(true);
  }
  void TearDown() override {
    paths::set_frozen_for_tests(std::nullopt);
    StartTest::TearDown();
  }
};

TEST_F(ParakeetStart, OnlyAReasonWithBudgetLeftConsentAndAKnownLanguageResume) {
  struct Fall {
    const char* was;
    Json einstellungen;
    bool resumes;
  };
  const Json basis{{"backend", "faster-whisper"},
                   {"parakeet_fallback_grund", "netz"},
                   {"parakeet_anlaeufe", 4},
                   {"parakeet_bestaetigt", true}};
  const std::vector<Fall> faelle{
      {"budget left", Json::object(), true},
      {"count no number", {{"parakeet_anlaeufe", "x"}}, true},
      {"budget spent", {{"parakeet_anlaeufe", 5}}, false},
      {"cut download", {{"parakeet_fallback_grund", "unvollstaendig"}, {"parakeet_anlaeufe", 1}}, false},
      {"a reason outside the table", {{"parakeet_fallback_grund", "unbekannt"}, {"parakeet_anlaeufe", 0}}, false},
      {"no consent", {{"parakeet_bestaetigt", false}}, false},
      {"automatic language", {{"language", "auto"}}, false},
      {"already on", {{"backend", "parakeet"}}, false},
  };
  ::quorvel::testing::katalog_laden();
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.was);
    Json werte = basis;
    werte.update(f.einstellungen);
    config::Config cfg(werte);
    const std::string backend_vorher = json_wert::als_text(cfg.get("backend", ""));
    app_engines::_parakeet_wiederaufnahme(cfg);
    EXPECT_EQ(cfg.get("backend", ""), f.resumes ? "parakeet" : backend_vorher);
    EXPECT_EQ(cfg.get("parakeet_fallback_grund", ""), werte["parakeet_fallback_grund"]) << "the reason stays";
  }
}

// A source whose every answer but the model size fails.
class Kaputt final : public config::Quelle {
 public:
  Json get(const std::string& key, const Json&) const override {
    if (key == "model_size") return "large-v3";
    throw std::runtime_error("kaputt");
  }
};

TEST_F(ParakeetStart, AModelSizeCountsOnlyWhenItsCacheIsHere) {
  ::quorvel::testing::katalog_laden();
  const Json klein{{"model_size", " small "}};
  EXPECT_FALSE(app_engines::_modelldatei_da(config::ObjektQuelle(klein)));
  const auto snapshot =
      paths::data_root() / "models" / "models--Systran--faster-whisper-small" / "snapshots" / "abc";
  for (const char* name : {"model.bin", "config.json", "tokenizer.json", "vocabulary.txt"}) {
    ::quorvel::testing::write_file(snapshot / name, "x");
  }
  EXPECT_TRUE(app_engines::_modelldatei_da(config::ObjektQuelle(klein)));
  EXPECT_FALSE(app_engines::_modelldatei_da(config::ObjektQuelle(Json{{"model_size", "medium"}})));
  // The processor engine's own file of the model counts as well.
  ::quorvel::testing::write_file(model_manager::_models_root() / "ggml-medium.bin", "ggml");
  EXPECT_TRUE(app_engines::_modelldatei_da(config::ObjektQuelle(Json{{"model_size", "medium"}})));
  EXPECT_FALSE(app_engines::_modelldatei_da(config::ObjektQuelle(Json{{"model_size", "  "}})));
  EXPECT_FALSE(app_engines::_modelldatei_da(Kaputt()));
}

}  // namespace
}  // namespace quorvel::start
