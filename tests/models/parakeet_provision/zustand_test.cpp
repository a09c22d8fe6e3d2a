#include <future>
#include <thread>

#include "fixture.h"

#include <nlohmann/json.hpp>
#include "scoped_env.h"

namespace quorvel::parakeet_provision::testing {
namespace {

class ParakeetZustandTest : public ParakeetTest {
 protected:
  void SetUp() override {
    ParakeetTest::SetUp();
    gemeinsam_gesperrt();
  }
  static void marker(const fs::path& ordner, const std::string& text) { write_file(ordner / std::string(MARKER), text); }
  bool modell(const fs::path& ordner, std::optional<std::string> asset = std::string(models_catalog::PARAKEET_MODELL_ASSET)) {
    return _installiert(ordner.string(), pflicht_modell(), asset);
  }
};

TEST_F(ParakeetZustandTest, MandatoryFilesDecideWithoutMarker) {
  modell_ablegen(eigen(), false);
  EXPECT_TRUE(modell(eigen()));
  write_file(eigen() / "config.json", "");
  EXPECT_FALSE(modell(eigen()));
  EXPECT_FALSE(_installiert("", pflicht_modell()));
  EXPECT_FALSE(modell(eigen() / "fehlt"));
}

TEST_F(ParakeetZustandTest, MarkerAssetOfAnotherBuildFailsOnlyWhenBothAreNamed) {
  const fs::path ordner = eigen(LAUFZEIT_REL);
  laufzeit_ablegen(ordner, "parakeet-laufzeit-win-x64-ort199.zip");
  EXPECT_FALSE(_installiert(ordner.string(), pflicht_laufzeit(), laufzeit_asset()));
  EXPECT_TRUE(_installiert(ordner.string(), pflicht_laufzeit()));
  for (const char* ohne : {R"({"members": []})", R"({"asset": "", "members": []})"}) {
    marker(ordner, ohne);
    EXPECT_TRUE(_installiert(ordner.string(), pflicht_laufzeit(), laufzeit_asset())) << ohne;
  }
}

TEST_F(ParakeetZustandTest, ListedMembersCountByExistenceEnclosuresExcepted) {
  modell_ablegen(eigen(), false);
  write_file(eigen() / "NOTICE.txt", "n");
  write_file(eigen() / "LICENSE-CC-BY-4.0.txt", "l");
  write_file(eigen() / "extra.bin", "");  // empty counts as present
  marker(eigen(), R"({"asset": "parakeet-tdt-0.6b-v3-int8.zip", "members": ["encoder-model.int8.onnx",
      "extra.bin", "NOTICE.txt", "LICENSE-CC-BY-4.0.txt"]})");
  EXPECT_TRUE(modell(eigen()));
  fs::remove(eigen() / "NOTICE.txt");
  fs::remove(eigen() / "LICENSE-CC-BY-4.0.txt");
  EXPECT_TRUE(modell(eigen()));
  fs::remove(eigen() / "extra.bin");
  EXPECT_FALSE(modell(eigen()));
}

TEST_F(ParakeetZustandTest, UnreadableOrNonObjectMarkerCountsAsNone) {
  modell_ablegen(eigen(), false);
  for (const char* text : {"{kaputt", "[\"a\"]", ""}) {
    marker(eigen(), text);
    EXPECT_TRUE(modell(eigen())) << text;
  }
  EXPECT_FALSE(_marker_lesen(eigen() / "fehlt").has_value());
  marker(eigen(), "[1]");
  EXPECT_TRUE(_marker_lesen(eigen())->is_array());
}

TEST(ParakeetBeilageTest, NoticeAndLicenseInAnyCaseAndFolder) {
  struct Fall {
    const char* name;
    bool beilage;
  };
  for (const Fall& f : {Fall{"NOTICE.txt", true}, Fall{"sub\\dir/notice.TXT", true}, Fall{"LiCeNsE", true},
                        Fall{"a/license-apache.md", true}, Fall{"LICENCE.txt", false}, Fall{"NOTICE.txt.bak", false},
                        Fall{"vocab.txt", false}}) {
    EXPECT_EQ(_ist_beilage(f.name), f.beilage) << f.name;
  }
}

TEST_F(ParakeetZustandTest, ContentCheckListsEachWrongFileOnceInOrder) {
  write_file(work() / "a.bin", "123456789");  // announced 10
  write_file(work() / "leer", "");
  write_file(work() / "vocab.txt", "v");
  const Mitglieder groessen{{"leer", 0}, {"a.bin", 10}, {"config.json", 2}, {"vocab.txt", 1}, {"weg", 3}};
  EXPECT_EQ(_pruefe_inhalt(work(), {"config.json", "vocab.txt"}, groessen),
            (std::vector<std::string>{"config.json", "a.bin", "weg"}));
  EXPECT_TRUE(_pruefe_inhalt(work(), {}, {{"leer", 0}}).empty());
}

TEST_F(ParakeetZustandTest, HealPlacesAreTheOverrideAloneOrEachPlaceOnce) {
  EXPECT_EQ(_heilorte(MODELL_REL, UMGEBUNG_MODELL, eigen().string()),
            (std::vector<std::string>{eigen().string(), gemeinsam().string()}));
  EXPECT_EQ(_heilorte(MODELL_REL, UMGEBUNG_MODELL, ""),
            (std::vector<std::string>{eigen().string(), gemeinsam().string()}));
  modell_ablegen(eigen());
  quorvel::testing::ScopedEnv env(std::string(UMGEBUNG_MODELL), " /fest ");
  EXPECT_EQ(_heilorte(MODELL_REL, UMGEBUNG_MODELL, eigen().string()), (std::vector<std::string>{"/fest"}));
}

TEST_F(ParakeetZustandTest, InstalledCheckHealsAHalfSwapInTheSharedFolder) {
  // The chooser sees nothing in the shared folder, but the swap lies there.
  const std::string geteilt = gemeinsam().string();
  modell_ablegen(paths::neben(geteilt, ".tmp"));
  EXPECT_TRUE(modell_installiert());
  EXPECT_EQ(modell_dir(), geteilt);
}

TEST_F(ParakeetZustandTest, MissingListsModelThenRuntimeAndReadinessStopsEarly) {
  EXPECT_EQ(fehlt(), (std::vector<std::string>{"modell", "laufzeit"}));
  int probe = 0;
  set_laufzeit_probe([&probe](const std::string&) {
    ++probe;
    return true;
  });
  EXPECT_FALSE(ist_bereit());
  EXPECT_EQ(probe, 0);
  modell_ablegen(eigen());
  EXPECT_TRUE(ist_bereit());
  EXPECT_EQ(probe, 1);
  EXPECT_TRUE(fehlt().empty());
}

TEST_F(ParakeetZustandTest, RuntimeCountsOnlyForThisBuildsAsset) {
  laufzeit_ablegen(eigen(LAUFZEIT_REL));
  EXPECT_TRUE(laufzeit_installiert());
  laufzeit_ablegen(eigen(LAUFZEIT_REL), "parakeet-laufzeit-win-x64-alt.zip");
  EXPECT_FALSE(laufzeit_installiert());
}

TEST_F(ParakeetZustandTest, OsErrorWhileSizingReadsAsNotInstalled) {
  modell_ablegen(eigen());
  // A file that vanishes between the existence test and the size query.
  set_laufzeit_probe([](const std::string&) -> bool { throw std::system_error(EIO, std::generic_category()); });
  EXPECT_NO_THROW(EXPECT_FALSE(laufzeit_installiert()));
}

TEST(ParakeetGrundTest, ReasonTableAndItsKeys) {
  struct Fall {
    std::string grund, art;
  };
  for (const Fall& f : {Fall{"platte_voll", "platte"}, Fall{"nicht_da", "fehlt"}, Fall{"schreibfehler", "rechte"},
                        Fall{"gesperrt", "rechte"}, Fall{"unvollstaendig", "abgeschnitten"}, Fall{"offline", "offline"},
                        Fall{"unbekannt", ""}, Fall{"", ""}}) {
    EXPECT_EQ(grund_art(f.grund), f.art) << f.grund;
  }
  const auto& saetze = GRUND_KARTENSATZ();
  ASSERT_EQ(saetze.size(), GRUND_ART.size());
  for (std::size_t i = 0; i < saetze.size(); ++i) {
    EXPECT_EQ(saetze[i].first, GRUND_ART[i].first);
    EXPECT_EQ(saetze[i].second, "set.pk.err." + std::string(GRUND_ART[i].second));
  }
}

// The card and the start message word each kind from the shipped catalogue:
// no kind may fall back to the bare reason.
TEST(ParakeetGrundTest, EveryKindHasItsSentenceInTheCatalogues) {
  const auto en = nlohmann::json::parse(
      ::quorvel::testing::read_file(std::filesystem::path(QUORVEL_TEST_SOURCE_ROOT) / "assets" / "locale" / "en.json"));
  for (const auto& [grund, key] : GRUND_KARTENSATZ()) {
    ASSERT_TRUE(en.contains(key)) << grund;
    EXPECT_FALSE(en[key].get<std::string>().empty()) << grund;
  }
  EXPECT_NE(en["set.pk.err.platte"].get<std::string>().find("{mb}"), std::string::npos);
}

}  // namespace
}  // namespace quorvel::parakeet_provision::testing
