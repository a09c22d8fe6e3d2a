#include "prozesszustand.h"
#include "app/start/umwandeln.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>

#include "app/start/start_ablauf.h"
#include "app_test_support.h"
#include "platform/message_box.h"

namespace quorvel::start {
namespace {

class UmwandelnTest : public testing::StartTest {
 protected:
  void TearDown() override {
    umwandeln_zuruecksetzen();
    StartTest::TearDown();
  }
};

TEST_F(UmwandelnTest, TheMissingModelSentenceNamesTheModelThatIsMissing) {
  const testing::Sprache englisch("en");
  nlohmann::ordered_json parakeet{{"backend", "parakeet"}}, whisper{{"backend", "whispercpp"}};
  EXPECT_EQ(modell_fehlt_text(config::ObjektQuelle(parakeet)), "The model of the second speech recognition is missing.");
  EXPECT_EQ(modell_fehlt_text(config::ObjektQuelle(whisper)), "The speech model is missing.");
  // A catalogue without the second recogniser's sentence: the German one.
  verdrahtung::nachbarn::alle().oberflaeche.hat = [](const std::string&) { return false; };
  EXPECT_EQ(modell_fehlt_text(config::ObjektQuelle(parakeet)), "Das Modell der zweiten Spracherkennung fehlt.");
}

TEST_F(UmwandelnTest, TheEmergencyTextOffersTheAddressOnlyWhenThereIsOne) {
  EXPECT_EQ(notausgang_text("Quorvel", ""), "Quorvel kann nicht starten: diese Version wird nicht mehr unterstuetzt.");
  EXPECT_EQ(ferngesperrt_text(""), "Notschalter: Version unbekannt ist ferngesperrt (shattered)");
  EXPECT_EQ(ferngesperrt_text("1.0.68"), "Notschalter: Version 1.0.68 ist ferngesperrt (shattered)");
}

TEST_F(UmwandelnTest, TheLockWindowGetsTheArchiveAddressWithoutANotice) {
  std::string gesehen;
  verdrahtung::nachbarn::alle().update.sperrfenster = [&](const std::string& stufe, const std::string& url, auto*, auto*, auto&) {
    gesehen = stufe + " " + url;
    return true;
  };
  EXPECT_TRUE(shatter_dialog(nullptr, nullptr, nullptr));
  EXPECT_EQ(gesehen.rfind("shattered https://", 0), 0u);
  EXPECT_NE(gesehen.find("/versionen.html"), std::string::npos);
  nlohmann::ordered_json info{{"latest_url", ""}};
  shatter_dialog(&info, nullptr, nullptr, nullptr, STUFE_PFLICHT);
  EXPECT_EQ(gesehen.rfind("forced https://", 0), 0u);
}

TEST_F(UmwandelnTest, TheFirstInstanceGivesItsOwnFilesToTheConverter) {
  std::filesystem::create_directories(work());
  auto a = (work() / "a.wav").string();
  std::ofstream(a) << "x";
  std::vector<std::string> geliefert;
  verdrahtung::nachbarn::alle().eingaenge.von_aussen = [&](const std::vector<std::string>& d, const std::string&) { geliefert = d; };
  umwandeln_erste_instanz();
  EXPECT_TRUE(geliefert.empty());
  umwandeln_argumente_lesen({"Quorvel-Daza", "--umwandeln", a});
  umwandeln_erste_instanz();
  EXPECT_EQ(geliefert, (std::vector<std::string>{a}));
}

}  // namespace
}  // namespace quorvel::start
