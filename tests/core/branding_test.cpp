#include "core/branding.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/version.h"
#include "scoped_env.h"

namespace quorvel::branding {
namespace {

using testing::ScopedEnv;

constexpr std::string_view RELEASES = "https://releases.test/";

Bauwerte entwicklung() { return {false, "", "", RELEASES}; }
Bauwerte gepackt(std::string_view kanal = "") { return {true, kanal, "", RELEASES}; }

TEST(Branding, DevelopmentRunTakesTheChannelFromTheEnvironment) {
  struct Case {
    std::optional<std::string> env;
    std::string kanal;
    bool beta, vorab;
  };
  const Case cases[] = {
      {std::nullopt, "stabil", false, false}, {"", "stabil", false, false},
      {"   ", "stabil", false, false},        {" Beta ", "beta", true, false},
      {"test", "test", false, true},          {"VORAB", "vorab", false, true},
  };
  for (const auto& c : cases) {
    ScopedEnv env("QUORVEL_KANAL", c.env);
    Kanalstand stand = kanalstand_aus(entwicklung());
    EXPECT_EQ(stand.KANAL, c.kanal);
    EXPECT_EQ(stand.IST_BETA, c.beta) << c.kanal;
    EXPECT_EQ(stand.IST_VORAB, c.vorab) << c.kanal;
    EXPECT_FALSE(stand.GEPACKT);
  }
}

TEST(Branding, PackagedBuildIgnoresTheEnvironment) {
  ScopedEnv kanal("QUORVEL_KANAL", "beta");
  ScopedEnv feed("QUORVEL_RELEASES_URL_OVERRIDE", "https://elsewhere.test/");
  Kanalstand stand = kanalstand_aus(gepackt());
  EXPECT_EQ(stand.KANAL, "stabil");
  EXPECT_TRUE(stand.GEPACKT);
  EXPECT_EQ(stand.UPDATE_FEED_URL, "https://releases.test");
  EXPECT_EQ(kanal_kennzeichen(stand), "");
  EXPECT_EQ(kanalstand_aus(gepackt(" Beta ")).KANAL, "beta");
}

TEST(Branding, FeedOverrideActsInDevelopmentRunsAndLosesTrailingSlashes) {
  {
    ScopedEnv feed("QUORVEL_RELEASES_URL_OVERRIDE", "https://elsewhere.test//");
    EXPECT_EQ(kanalstand_aus(entwicklung()).UPDATE_FEED_URL, "https://elsewhere.test");
    Bauwerte baked{false, "", "https://baked.test/feed/", RELEASES};
    EXPECT_EQ(kanalstand_aus(baked).UPDATE_FEED_URL, "https://baked.test/feed");
  }
  ScopedEnv empty("QUORVEL_RELEASES_URL_OVERRIDE", "");
  EXPECT_EQ(kanalstand_aus(entwicklung()).UPDATE_FEED_URL, "https://releases.test");
}

TEST(Branding, DeveloperSwitchesActOnlyInDevelopmentAndPreviewBuilds) {
  ScopedEnv on("QUORVEL_TEST_SCHALTER", "1");
  ScopedEnv word("QUORVEL_TEST_WORT", "true");
  ScopedEnv kanal("QUORVEL_KANAL", std::nullopt);
  Kanalstand dev = kanalstand_aus(entwicklung());
  Kanalstand stable = kanalstand_aus(gepackt());
  Kanalstand beta = kanalstand_aus(gepackt("beta"));
  Kanalstand preview = kanalstand_aus(gepackt("vorab"));
  EXPECT_TRUE(entwicklerteile_erlaubt(dev));
  EXPECT_FALSE(entwicklerteile_erlaubt(stable));
  EXPECT_FALSE(entwicklerteile_erlaubt(beta));
  EXPECT_TRUE(entwicklerteile_erlaubt(preview));

  EXPECT_TRUE(dev_schalter("QUORVEL_TEST_SCHALTER", "1", dev));
  EXPECT_TRUE(dev_schalter("QUORVEL_TEST_SCHALTER", "1", preview));
  EXPECT_FALSE(dev_schalter("QUORVEL_TEST_SCHALTER", "1", stable));
  EXPECT_FALSE(dev_schalter("QUORVEL_TEST_WORT", "1", dev));
  EXPECT_TRUE(dev_schalter("QUORVEL_TEST_WORT", "true", dev));
  EXPECT_FALSE(dev_schalter("QUORVEL_TEST_WORT", "True", dev));
  EXPECT_FALSE(dev_schalter("QUORVEL_TEST_FEHLT", "1", dev));
}

TEST(Branding, KennzeichenNamesKindVersionChannelAndFeed) {
  std::string version = version::VERSION;
  EXPECT_EQ(kanal_kennzeichen(kanalstand_aus(gepackt("beta"))),
            "BETA " + version + " - Kanal beta - Feed https://releases.test");
  EXPECT_EQ(kanal_kennzeichen(kanalstand_aus(gepackt("nightly"))),
            "TESTBUILD " + version + " - Kanal nightly - Feed https://releases.test");
}

TEST(Branding, ArchiveAddressFollowsTheInterfaceLanguage) {
  const std::string site(WEBSITE);
  struct Case {
    std::function<std::string()> quelle;
    std::string expected;
  };
  const Case cases[] = {
      {nullptr, site + "/versionen.html"},
      {[] { return "de"; }, site + "/de/versionen.html"},
      {[] { return " fr-CA "; }, site + "/fr/versionen.html"},
      {[] { return "EN"; }, site + "/versionen.html"},
      {[] { return ""; }, site + "/versionen.html"},
      {[]() -> std::string { throw std::runtime_error("no interface yet"); }, site + "/versionen.html"},
  };
  for (const auto& c : cases) {
    set_sprachquelle(c.quelle);
    EXPECT_EQ(archiv_url(), c.expected);
  }
  set_sprachquelle(nullptr);
}

TEST(Branding, ProcessStateIsFixedAndConsistent) {
  const Kanalstand& stand = kanalstand();
  EXPECT_EQ(&stand, &kanalstand());
  EXPECT_EQ(KANAL(), stand.KANAL);
  EXPECT_FALSE(UPDATE_FEED_URL().ends_with("/"));
  EXPECT_EQ(std::string(KONTO_ORDNER), std::string(APP_NAME) + "-Konto");
  EXPECT_FALSE(WEBSITE.ends_with("/"));
}

}  // namespace
}  // namespace quorvel::branding
