#include "files/konverter/ziele_tonwerk/ziele_tonwerk.h"

#include <gtest/gtest.h>

#include "attrappe.h"

namespace quorvel::konverter::ziele_tonwerk {
namespace {

using J = nlohmann::ordered_json;
using testing::tonwerk::alle_encoder;

std::vector<std::string> schluessel(const J& liste) {
  std::vector<std::string> aus;
  for (const auto& o : liste) aus.push_back(o["schluessel"]);
  return aus;
}

TEST(OptionenFuer, DescriptionsInTheirOrder) {
  EXPECT_TRUE(optionen_fuer("text_aus_bild").empty());
  EXPECT_TRUE(optionen_fuer("mp4").empty());
  const J vorlesen = optionen_fuer("vorlesen");
  EXPECT_EQ(schluessel(vorlesen), (std::vector<std::string>{"stimme", "format", "sprache", "kapitelpause_s"}));
  // Key order as the bridge builds the controls.
  const std::string stimme =
      R"j({"schluessel":"stimme","name":"Stimme","typ":"auswahl","standard":"leo",)j"
      R"j("werte":["leo","atlas","rigel","castor","orion","nova","brimo","vela","mira"]})j";
  EXPECT_EQ(vorlesen[0].dump(), stimme);
  const std::string pause =
      R"j({"schluessel":"kapitelpause_s","name":"Pause vor Kapiteln (Sekunden)","typ":"zahl","standard":1.2,)j"
      R"j("von":0.0,"bis":5.0})j";
  EXPECT_EQ(vorlesen[3].dump(), pause);
  const J& sprache = vorlesen[2]["werte"];
  ASSERT_EQ(sprache.size(), 32u);
  EXPECT_EQ(sprache[0], "auto");
  EXPECT_EQ(sprache[1], "en");
  EXPECT_EQ(sprache[31], "vi");
  EXPECT_EQ(schluessel(optionen_fuer("uebersetzt_hoeren")), (std::vector<std::string>{"stimme", "format", "von", "nach"}));
  EXPECT_EQ(optionen_fuer("uebersetzt_hoeren")[3]["standard"], "en");
  EXPECT_EQ(schluessel(optionen_fuer("stille")), (std::vector<std::string>{"ab_s", "behalten_s"}));
  const J auf = optionen_fuer("aufraeumen");
  EXPECT_EQ(schluessel(auf), (std::vector<std::string>{"rauschen", "lautheit_lufs", "spitzen_dbtp"}));
  EXPECT_TRUE(auf[0]["von"].is_number_float());
  EXPECT_TRUE(auf[2]["bis"].is_number_float());
  EXPECT_EQ(auf[1]["name"], "Lautheit (LUFS, leer: aus)");
  const std::string untertitel =
            R"j([{"schluessel":"srt","name":"Untertitel-Datei (SRT)","typ":"text","standard":""},)j"
            R"j({"schluessel":"format","name":"Format","typ":"auswahl","standard":"auto","werte":["auto","9:16"]},)j"
            R"j({"schluessel":"groesse","name":"Schriftgröße","typ":"zahl","standard":1.0,"von":0.6,"bis":1.8},)j"
            R"j({"schluessel":"position","name":"Lage","typ":"auswahl","standard":"unten","werte":["unten","mitte"]}])j";
  EXPECT_EQ(optionen_fuer("untertitel").dump(), untertitel);
  const std::string schnitt =
      R"j([{"schluessel":"entfernen","name":"Zu entfernende Bereiche","typ":"liste","standard":[]}])j";
  EXPECT_EQ(optionen_fuer("schnitt").dump(), schnitt);
  // A changed answer leaves the next one alone.
  J erste = optionen_fuer("vorlesen");
  erste[0]["werte"].clear();
  EXPECT_EQ(optionen_fuer("vorlesen")[0]["werte"].size(), 9u);
}

TEST(Angepasst, SpeechTargetsFollowTheChosenFormat) {
  ziele::Ziel vorlesen;
  vorlesen.id = "vorlesen";
  vorlesen.endung = ".m4a";
  ziele::Optionen mp3;
  mp3.extra = J{{"format", "MP3"}};
  auto f = alle_encoder();
  EXPECT_EQ(angepasst(vorlesen, {}, mp3, f).endung, ".mp3");
  EXPECT_EQ(angepasst(vorlesen, {}, mp3, f).name.k(), vorlesen.name.k());
  auto ohne_mp3 = f;
  ohne_mp3.mp3 = false;
  EXPECT_EQ(angepasst(vorlesen, {}, mp3, ohne_mp3).endung, ".m4a");
  auto ohne_aac = f;
  ohne_aac.aac = false;
  EXPECT_EQ(angepasst(vorlesen, {}, {}, ohne_aac).endung, ".mp3");
  ziele::Ziel hoeren = vorlesen;
  hoeren.id = "uebersetzt_hoeren";
  hoeren.endung = ".mp3";
  ziele::Optionen kaputt;
  kaputt.extra = J("kein Objekt");
  EXPECT_EQ(angepasst(hoeren, {}, kaputt, f).endung, ".m4a");
  ziele::Ziel stille = vorlesen;
  stille.id = "stille";
  EXPECT_EQ(angepasst(stille, {}, mp3, f).endung, ".m4a");
}

TEST(Texte, OneCatalogueAndItsSentences) {
  EXPECT_EQ(TEXTE().size(), 43u);
  const auto s = t("tonwerk.m.paarFehlt", {{"von", "de"}, {"nach", "fr"}});
  EXPECT_EQ(s.text(), "Aus de nach fr kann Quorvel noch nicht übersetzen. Es geht Deutsch und Englisch.");
  EXPECT_EQ(s.k(), "tonwerk.m.paarFehlt");
  EXPECT_EQ(s.p().size(), 2u);
  EXPECT_EQ(t("tonwerk.h.keinBildKopie").text(), "Das Bild wurde neu gerechnet.");
  EXPECT_EQ(t("tonwerk.h.sprache").text(), "Gesprochen in {sprache}.");  // a missing value keeps the braces
  EXPECT_THROW(t("tonwerk.m.gibtEsNicht"), std::out_of_range);
}

}  // namespace
}  // namespace quorvel::konverter::ziele_tonwerk
