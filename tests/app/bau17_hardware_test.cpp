#include <atomic>

#include "upgrade_fixture.h"

// The graphics runtime of this machine is asked for at construction only
// when the upgrade offer needs it and nothing stored names it yet.
namespace quorvel::start::testing_ctl {
namespace {

using Json = nlohmann::ordered_json;


class HardwareAbfrage : public UpgradeFixture {
 protected:
  void SetUp() override {
    UpgradeFixture::SetUp();
    b.verwaltung.bereitstellung.chosen_variant = [this](const config::Quelle& cfg) {
      gefragt_backend = cfg.get("backend", "").get<std::string>();
      ++gefragt;
      return std::string("vulkan");
    };
  }
  std::atomic<int> gefragt{0};
  std::string gefragt_backend;
};

struct Fall {
  const char* name;
  Json mehr;
  bool gefragt;
};

TEST_F(HardwareAbfrage, AskedOnlyForTheGpuServerWithoutAKnownVariantAndWithAnUpgradeOffer) {
  const Fall faelle[] = {
      {"unbekannt", Json::object(), true},
      {"unbrauchbare_variante", {{"engine_variant", "metal"}}, true},
      {"eingestellt", {{"engine_variant", "cuda"}}, false},
      {"gespeichert", {{"asr_runtime_variant", "cpu"}}, false},
      {"cpu_erkenner", {{"backend", "faster-whisper"}}, false},
      {"parakeet", {{"backend", "parakeet"}}, false},
      {"englisch_ohne_angebot", {{"language", "en"}}, false},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    gefragt = 0;
    gefragt_backend.clear();
    // Its own server: the inspection of the files present needs no runtime.
    Json mehr = f.mehr;
    mehr["whispercpp_exe"] = "/opt/server";
    starten(legacy(mehr));
    // Its thread is the controller's own and is joined as it goes.
    c.reset();
    EXPECT_EQ(gefragt.load(), f.gefragt ? 1 : 0);
    if (f.gefragt) {
      EXPECT_EQ(gefragt_backend, "whispercpp");
    }
  }
}

}  // namespace
}  // namespace quorvel::start::testing_ctl
