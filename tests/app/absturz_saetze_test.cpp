#include "app/start/absturz_saetze.h"

#include <gtest/gtest.h>

#include "app/verdrahtung/nachbarn.h"
#include "app_test_support.h"

namespace quorvel::start {
namespace {

using testing::StartTest;

class SaetzeTest : public StartTest {};

Fehler fehler(std::string art, std::string text, int errno_wert = 0) {
  Fehler f;
  f.art = std::move(art);
  f.text = std::move(text);
  f.errno_wert = errno_wert;
  return f;
}

TEST_F(SaetzeTest, QmlSentenceFollowsTheKindOfError) {
  auto allgemein = SAETZE().at("start.qml.allgemein");
  Fehler modul = fehler("quorvel::modul_register::ModulFehlt", "no module ui_qml");
  modul.modul_fehlt = true;
  Fehler verweigert = fehler("std::filesystem::filesystem_error", "denied", 13);
  verweigert.zugriff_verweigert = true;
  struct Fall {
    Fehler f;
    std::string key;
  } faelle[] = {
      {modul, "start.qml.fehlt"},
      {verweigert, "start.qml.gesperrt"},
      {fehler("std::system_error", "other", 13), "start.qml.gesperrt"},
      {fehler("std::system_error", "other", 5), "start.qml.fehlt"},
      {fehler("std::runtime_error", "Failed to create Direct3D device"), "start.qml.grafik"},
      {fehler("std::runtime_error", "unrelated"), "start.qml.allgemein"},
      // What the QML engine reports of a missing main file or module.
      {fehler("std::runtime_error",
              "Main.qml konnte nicht geladen werden: file:///opt/quorvel/qml/Main.qml: No such file or directory"),
       "start.qml.fehlt"},
      {fehler("std::runtime_error", "Main.qml konnte nicht geladen werden: qrc:/Main.qml:2:1: module "
                                    "\"QtQuick.Controls\" is not installed"),
       "start.qml.fehlt"},
  };
  for (const auto& fall : faelle) {
    EXPECT_EQ(qml_satz(fall.f), satz(fall.key, {{"app", "Quorvel"}})) << fall.key;
  }
  EXPECT_NE(allgemein.find("{app}"), std::string::npos);
}

TEST_F(SaetzeTest, ATranslationWithRawTextGivesTheGermanGeneralSentence) {
  auto& ui = verdrahtung::nachbarn::alle().oberflaeche;
  ui.hat = [](const std::string&) { return true; };
  for (std::string roh : {"Traceback: kaputt", "PermissionError beim Laden", "Datei main.qml:12 fehlt"}) {
    ui.t = [roh](const std::string&, const verdrahtung::nachbarn::Texte&) { return roh; };
    EXPECT_EQ(qml_satz(fehler("std::runtime_error", "x")),
              "Das Fenster von Quorvel ließ sich nicht aufbauen. Ein Neustart hilft meistens.");
  }
}

TEST_F(SaetzeTest, SentencesFallBackToTheBuiltInGermanText) {
  // A catalogue without the keys (the shipped ones hold them).
  verdrahtung::nachbarn::alle().oberflaeche.hat = [](const std::string&) { return false; };
  EXPECT_EQ(satz("gibt.es.nicht"), "");
  EXPECT_EQ(satz("start.absturz.titel", {{"app", "Quorvel"}}), "Quorvel hat einen Fehler");
  EXPECT_EQ(satz("start.absturz.titel"), "{app} hat einen Fehler");
  auto& ui = verdrahtung::nachbarn::alle().oberflaeche;
  ui.hat = [](const std::string&) { return true; };
  ui.t = [](const std::string& key, const verdrahtung::nachbarn::Texte&) { return key; };
  EXPECT_EQ(satz("start.absturz.titel", {{"app", "Q"}}), "Q hat einen Fehler");
}

TEST_F(SaetzeTest, CrashTextNamesTheLogOnlyWhenThereIsOne) {
  // The built-in German sentences, as without a catalogue that holds them.
  verdrahtung::nachbarn::alle().oberflaeche.hat = [](const std::string&) { return false; };
  std::string mit = absturz_text("/tmp/crash.log");
  EXPECT_NE(mit.find("Darin steht, was schiefgelaufen ist:\n/tmp/crash.log"), std::string::npos);
  EXPECT_NE(mit.find("support@"), std::string::npos);
  std::string ohne = absturz_text();
  EXPECT_NE(ohne.find("Passiert es wieder, schreib uns bitte an "), std::string::npos);
  EXPECT_EQ(ohne.find("Datei"), std::string::npos);
  EXPECT_EQ(ohne.rfind("Quorvel ist auf einen Fehler gestoßen und arbeitet gerade vielleicht nicht richtig.\n\n", 0),
            0u);
}

}  // namespace
}  // namespace quorvel::start
