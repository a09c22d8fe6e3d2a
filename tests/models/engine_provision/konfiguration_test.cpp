#include <gtest/gtest.h>

#include "../../core/test_einstellungen.h"
#include "fixture.h"
#include "models/hardware.h"

namespace quorvel::engine_provision::testing {
namespace {

using Cfg = quorvel::testing::TestEinstellungen;
using Json = nlohmann::ordered_json;

class KonfigurationTest : public EngineProvisionTest {
 protected:
  void TearDown() override {
    hardware::set_detect_gpu({});
    EngineProvisionTest::TearDown();
  }
};

TEST_F(KonfigurationTest, ChosenVariantTrimsAndFallsBackToDetectionThenCpu) {
  struct Fall {
    Json gespeichert;
    std::function<hardware::GpuInfo()> erkennung;
    std::string variant;
  };
  auto liefert = [](std::string engine) {
    return [engine] { return hardware::GpuInfo{"", "", 0.0, engine, "", true}; };
  };
  std::vector<Fall> faelle = {
      {" CUDA ", {}, "cuda"},
      {"vulkan", {}, "vulkan"},
      {"", liefert("vulkan"), "vulkan"},
      {"gpu", liefert("metal"), "cpu"},
      {nullptr, {}, "cpu"},  // no detection registered: it raises
  };
  for (const auto& f : faelle) {
    hardware::set_detect_gpu(f.erkennung);
    Cfg cfg(Json{{"engine_variant", f.gespeichert}});
    EXPECT_EQ(chosen_variant(cfg), f.variant) << f.gespeichert;
    EXPECT_EQ(cfg.daten["engine_variant"], f.gespeichert);
  }
}

TEST_F(KonfigurationTest, NeedsProvisionOnlyForAPackagedWhisperServerThatIsMissingOrOfAnotherVariant) {
  struct Fall {
    std::string was;
    Json cfg;
    bool frozen;
    std::optional<std::string> marker;  // installed engine with this marker, else none
    bool noetig;
  };
  const std::string cuda = R"({"variant": "cuda", "members": ["whisper-server"]})";
  Json whisper = {{"backend", "whispercpp"}};
  auto mit = [&whisper](const std::string& key, const std::string& wert) {
    Json j = whisper;
    j[key] = wert;
    return j;
  };
  std::vector<Fall> faelle = {
      {"development run", whisper, false, std::nullopt, false},
      {"cpu engine", {{"backend", "cpu"}}, true, std::nullopt, false},
      {"no backend", Json::object(), true, std::nullopt, false},
      {"expert server", mit("whispercpp_exe", "/x/server"), true, std::nullopt, false},
      {"blank expert server", mit("whispercpp_exe", "  "), true, std::nullopt, true},
      {"other variant", mit("engine_variant", "vulkan"), true, cuda, true},
      {"same variant", mit("engine_variant", "cuda"), true, cuda, false},
      {"case counts", mit("engine_variant", "CUDA"), true, cuda, true},
      {"no configured variant", whisper, true, cuda, false},
      {"old list marker", mit("engine_variant", "vulkan"), true, R"(["whisper-server"])", false},
  };
  for (const auto& f : faelle) {
    fs::remove_all(eigen());
    if (f.marker) {
      schreiben(eigen() / _EXE_NAME, "x");
      schreiben(eigen() / _INSTALLED_MARKER, *f.marker);
    }
    Cfg cfg(f.cfg);
    EXPECT_EQ(needs_provision(cfg, f.frozen), f.noetig) << f.was;
  }
}

TEST_F(KonfigurationTest, ProvisionStoresOnlyASureDetection) {
  struct Fall {
    std::string was;
    Erkennen erkennen;
    std::string installiert;
    Json gespeichert;
  };
  std::vector<Fall> faelle = {
      {"unsure record", [] { return Erkennung{"vulkan", false}; }, "vulkan", nullptr},
      {"sure text", [] { return Erkennung{"cuda", true}; }, "cuda", "cuda"},
      {"raises", []() -> Erkennung { throw std::runtime_error("no tool"); }, "cpu", nullptr},
      {"empty answer", [] { return Erkennung{"", true}; }, "cpu", "cpu"},
  };
  for (const auto& f : faelle) {
    Cfg cfg(Json{{"backend", "whispercpp"}});
    std::string gefragt;
    auto pfad = provision_for_config(cfg, {}, f.erkennen, [&gefragt](const std::string& v, const downloader::Progress&, bool pinned) {
      gefragt = v;
      EXPECT_FALSE(pinned);
      return "/srv/" + v;
    });
    EXPECT_EQ(pfad, "/srv/" + f.installiert) << f.was;
    EXPECT_EQ(gefragt, f.installiert) << f.was;
    EXPECT_EQ(cfg.get("engine_variant", nullptr), f.gespeichert) << f.was;
  }
  // A stored variant is taken exactly as it stands, without detection.
  Cfg cfg(Json{{"engine_variant", "Vulkan "}, {"whispercpp_exe", "/eigen"}});
  std::string gefragt;
  provision_for_config(
      cfg, {}, []() -> Erkennung { throw std::logic_error("not asked"); },
      [&gefragt](const std::string& v, const downloader::Progress&, bool) {
        gefragt = v;
        return v;
      });
  EXPECT_EQ(gefragt, "Vulkan ");
}

TEST_F(KonfigurationTest, ThePinnedPathHonoursTheExpertServerAndNeverStoresTheVariant) {
  Cfg experte(Json{{"whispercpp_exe", " /eigen/server "}});
  auto nie = [](const std::string&, const downloader::Progress&, bool) -> std::string {
    throw std::logic_error("not installed");
  };
  EXPECT_EQ(provision_for_config(experte, {}, {}, nie, true), "/eigen/server");

  hardware::set_detect_gpu([] { return hardware::GpuInfo{"", "", 0.0, "cuda", "", true}; });
  Cfg cfg(Json{{"backend", "whispercpp"}});
  std::string gefragt;
  bool gepinnt = false;
  provision_for_config(cfg, {}, {}, [&](const std::string& v, const downloader::Progress&, bool pinned) {
    gefragt = v;
    gepinnt = pinned;
    return v;
  }, true);
  EXPECT_EQ(gefragt, "cuda");
  EXPECT_TRUE(gepinnt);
  EXPECT_FALSE(cfg.daten.contains("engine_variant"));

  // Without a valid lock file nothing pinned counts as installed.
  for (const char* v : {"CUDA ", "gpu", ""}) {
    Cfg c(Json{{"backend", "whispercpp"}, {"engine_variant", v}});
    EXPECT_TRUE(needs_provision(c, false, true)) << v;
  }
}

}  // namespace
}  // namespace quorvel::engine_provision::testing
