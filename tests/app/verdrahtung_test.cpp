#include "prozesszustand.h"
#include "app/verdrahtung/verdrahtung.h"

#include <gtest/gtest.h>

#include <QPushButton>

#include "app/verdrahtung/nachbarn.h"
#include "app/controller/bausteine.h"
#include "overlays/pill/pill.h"
#include "app_test_support.h"
#include "../models/qwen_provision/fixture.h"
#include "dictation/engines/dienste.h"
#include "models/qwen_provision.h"
#include "test_files.h"
#include "dictation/injection/injector/protokoll_anschluss.h"
#include "dictation/injection/injector/uebersetzung.h"
#include "overlays/zielrahmen/bindungen.h"
#include "overlays/zielrahmen/ziel.h"
#include "platform/backend.h"
#include "platform/sim/desktop.h"

namespace quorvel::start {
namespace {

// Every sentence the injector shows through the interface's translation has a
// text once the program is wired, with its values filled: a key never stands
// in front of the user as itself.
TEST(Verdrahtung, TheInjectorsSentencesAreTranslatedWithTheirValues) {
  const testing::Sprache englisch("en");
  verdrahtung::nachbarn::zuruecksetzen();
  verdrahtung::dienste_verdrahten();
  const injector::Werte werte{{"zeichen", "31"}, {"falsch", "22"}, {"lauf", "24"}, {"wortlaut", "das ist gut"},
                              {"mal", "9"}};
  for (const char* key : {"inject.weg.bild", "inject.weg.ablage", "inject.weg.taste", "inject.weg.fenster",
                          "inject.weg.emoji", "inject.weg.block", "inject.weg.rettung", "inject.weg.strom",
                          "inject.weg.streng", "inject.salat.strom_zeichen", "inject.salat.strom_zeichen_rest",
                          "inject.salat.strom_wort", "inject.salat.strom_wort_rest"}) {
    const std::string text = injector::t(key, werte);
    EXPECT_NE(text, key);
    EXPECT_EQ(text.find('{'), std::string::npos) << key;
  }
  EXPECT_NE(injector::t("inject.salat.strom_wort_rest", werte).find("“das ist gut” 9 times"), std::string::npos);
  EXPECT_NE(injector::t("inject.salat.strom_zeichen_rest", werte).find("last 22"), std::string::npos);
  injector::setze_uebersetzer({});
  verdrahtung::nachbarn::zuruecksetzen();
}

// The glow frame writes into the injector's log and judges a target by the
// injector's own window tests.
TEST(Verdrahtung, TheGlowFrameSharesTheInjectorsLogAndTargetTests) {
  auto desk = std::make_shared<platform::sim::Desktop>();
  platform::SimulatedDesktopScope scope(desk);
  std::vector<std::string> zeilen;
  injector::setze_protokoll([&](const std::string& z) { zeilen.push_back(z); });
  verdrahtung::dienste_verdrahten();
  zielrahmen::intern::log("Dauerrahmen: kein brauchbares Zielrechteck");
  EXPECT_EQ(zeilen, std::vector<std::string>{"zielrahmen: Dauerrahmen: kein brauchbares Zielrechteck"});
  const auto fremd = desk->add_window({.class_name = "Editor"});
  const auto klein = desk->add_window({.class_name = "Editor", .iconic = true});
  const auto eigen = desk->add_own_window({.class_name = "Qt662QWindowIcon", .takes_text = false});
  EXPECT_TRUE(zielrahmen::intern::taugt_als_ziel(fremd));
  EXPECT_FALSE(zielrahmen::intern::taugt_als_ziel(klein));
  EXPECT_FALSE(zielrahmen::intern::taugt_als_ziel(eigen));  // no field of ours has the focus
  zielrahmen::setze_protokoll_haken({});
  zielrahmen::setze_zielpruefung({});
  injector::setze_protokoll({});
  injector::setze_uebersetzer({});
  verdrahtung::nachbarn::zuruecksetzen();
}

// The correction model's server is the pinned llama.cpp build, installed
// through the Qwen runtime's installation; one already installed is taken
// as it stands.
class VerdrahtungDaten : public testing::StartTest {};

TEST_F(VerdrahtungDaten, TheCorrectionModelsServerComesFromTheRuntimeInstallation) {
  engines::dienste_zuruecksetzen();
  EXPECT_EQ(engines::llama_server_bereitstellen(), std::nullopt);
  verdrahtung::dienste_verdrahten();
  const std::filesystem::path exe = qwen_provision::runtime_exe("cpu");
  ::quorvel::testing::write_file(exe, "server");
  ::quorvel::testing::write_file(exe.parent_path() / "installed.ok", "b1 x\n");
  EXPECT_EQ(engines::llama_server_bereitstellen(), std::optional(exe));
  engines::dienste_zuruecksetzen();
  verdrahtung::nachbarn::zuruecksetzen();
}

// Where the correction model's server is missing, the wired program loads
// the pinned CPU runtime from its release source and installs it.
class VerdrahtungLaufzeit : public qwen_provision::testing::QwenTest {
 protected:
  void SetUp() override {
    QwenTest::SetUp();
    config::config_path_neu_bestimmen();
    history::pfade_neu_bestimmen();
    verdrahtung::nachbarn::zuruecksetzen();
    engines::dienste_zuruecksetzen();
  }
  void TearDown() override {
    engines::dienste_zuruecksetzen();
    verdrahtung::nachbarn::zuruecksetzen();
    QwenTest::TearDown();
  }
};

TEST_F(VerdrahtungLaufzeit, AMissingCorrectionModelServerIsInstalledFromTheRelease) {
  bedienen();
  verdrahtung::dienste_verdrahten();
  const std::filesystem::path exe = qwen_provision::runtime_exe("cpu");
  ASSERT_FALSE(std::filesystem::exists(exe));
  EXPECT_EQ(engines::llama_server_bereitstellen(), std::optional(exe));
  EXPECT_EQ(::quorvel::testing::read_file(exe), "server-cpu");
  EXPECT_TRUE(qwen_provision::runtime_da("cpu"));
  const auto pfade = angefragt();
  EXPECT_EQ(std::count(pfade.begin(), pfade.end(), zip_pfad("cpu")), 1);
}

// The program's pill speaks the interface's language: its button text comes
// from the catalogue the start hands in, not from its German fallback.
TEST_F(VerdrahtungDaten, TheProgramsPillTakesTheInterfaceCatalogue) {
  testing::widget_app();
  verdrahtung::nachbarn::zuruecksetzen();
  auto& ui = verdrahtung::nachbarn::alle().oberflaeche;
  ui.hat = [](const std::string& key) { return key == "main.ki_diktat.original_jetzt"; };
  ui.t = [](const std::string& key, const verdrahtung::nachbarn::Texte&) {
    return key == "main.ki_diktat.original_jetzt" ? std::string("Insert the original now") : key;
  };
  auto pill = controller::programm_bausteine().pill();
  pill->set_state("transcribing");
  pill->begin_correction_wait();
  auto* knopf = pill->findChild<QPushButton*>();
  ASSERT_NE(knopf, nullptr);
  EXPECT_EQ(knopf->text().toStdString(), "Insert the original now");
  pill.reset();
  verdrahtung::nachbarn::zuruecksetzen();
}

}  // namespace
}  // namespace quorvel::start
