#include "dictation/injection/injector/ablage_rettung.h"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "ablage_szene.h"
#include "dictation/injection/injector/ablage_wache.h"
#include "dictation/injection/injector/ablage_wunsch.h"
#include "dictation/injection/injector/schnapp_rueckgabe.h"
#include "dictation/injection/injector/tastatur_eingabe.h"
#include "dictation/injection/injector/text_rueckgabe.h"

namespace quorvel::injector {
namespace {

using platform::sim::ClipItem;
using std::chrono::milliseconds;

// The delivery the rescue works for, as far as the rescue sees it.
class Kunde : public AblageKunde {
 public:
  std::string methode() const override { return methode_; }
  std::string grund() const override { return grund_; }
  void blockiere(const std::string& grund) override { grund_ = grund; }
  void entblocke() override { grund_.clear(); }
  void zugestellt(std::size_t zeichen) override { ist += zeichen; }
  bool weiche(const std::string& weg, const std::string& grund, std::size_t) override {
    weichen.push_back(weg + "/" + grund);
    return weiche_erlaubt;
  }
  bool modifier_frei(const std::string&) override { return modifier_frei_; }
  void rest_in_ablage(bool liegt) override { rest_liegt = liegt; }
  std::optional<std::string> bestellte_kopie() const override { return kopie; }

  std::string methode_ = "paste";
  std::string grund_ = "gescheitert";  // the chain's verdict before its last level
  std::size_t ist = 0;
  bool weiche_erlaubt = true;
  std::vector<std::string> weichen;
  bool modifier_frei_ = true;
  bool rest_liegt = false;
  std::optional<std::string> kopie;
};

class AblageRettungTest : public testing::AblageSzene {
 protected:
  AblageRettungTest() { desk.user_activates(feld); }
  ~AblageRettungTest() override { setze_ablage_wunsch_test(std::nullopt); }

  // Ctrl+V as four key events; `antwort` is what watching the target said.
  StrgV strg_v(std::optional<bool> antwort = true) {
    return [antwort]() -> std::optional<bool> {
      const Ereignisse tasten = {*_tasten_ereignis(VK_CONTROL, 0, 0), *_tasten_ereignis(VK_V, 0, 0),
                                 *_tasten_ereignis(VK_V, 0, KEYEVENTF_KEYUP),
                                 *_tasten_ereignis(VK_CONTROL, 0, KEYEVENTF_KEYUP)};
      const auto gesendet = _sende_roh(tasten);
      if (gesendet.gesendet != tasten.size()) {
        throw std::runtime_error(fmt::format("nur {} von 4 Tasten gingen raus", gesendet.gesendet));
      }
      return antwort;
    };
  }

  Kunde kunde;
  platform::Hwnd feld = desk.add_window({.class_name = "Edit", .text = "Anfang "});
};

TEST_F(AblageRettungTest, TheRestIsPastedWithTheOwnCtrlVAndTheUsersTextComesBack) {
  kopiert({ClipItem::text("Nutzertext")});
  {
    RueckgabenAngehalten halt;
    EXPECT_TRUE(_rette_in_zwischenablage(kunde, "der Rest", true, strg_v()));
  }
  EXPECT_EQ(desk.text_of(feld), "Anfang der Rest");
  EXPECT_EQ(kunde.ist, 8u);
  EXPECT_EQ(kunde.grund_, "");
  EXPECT_FALSE(kunde.rest_liegt);
  EXPECT_TRUE(desk.keys_down().empty());
  EXPECT_EQ(zeilen(), (std::vector<std::string>{
                          "weg=rettung: 10 Zeichen der Zwischenablage gesichert, sie kommen in 1.5 s "
                          "zurueck",
                          "weg=rettung griff, 8 Zeichen ueber Zwischenablage und eigenes Strg+V "
                          "zugestellt"}));
  rueckgaben_abwarten();
  EXPECT_EQ(desk.clipboard_text(), "Nutzertext");
}

TEST_F(AblageRettungTest, ADepositNeverTakesTheUsersText) {
  kopiert({ClipItem::text("Nutzertext")});
  EXPECT_FALSE(_rette_in_zwischenablage(kunde, "der Rest", false, strg_v()));
  EXPECT_EQ(desk.clipboard_text(), "Nutzertext");
  EXPECT_EQ(kunde.grund_, "gescheitert");
  EXPECT_EQ(zeilen("weg=ablage unterlassen: "),
            std::vector<std::string>{"weg=ablage unterlassen: 8 Zeichen NICHT abgelegt, die "
                                     "Zwischenablage des Nutzers ist belegt (Einstellung "
                                     "'diktat_in_zwischenablage' aus)"});
  EXPECT_EQ(zeilen("kette erschoepft: ").size(), 1u);
}

TEST_F(AblageRettungTest, ADepositIntoAnEmptyClipboardStaysForTheUser) {
  EXPECT_FALSE(_rette_in_zwischenablage(kunde, "der Rest", false, strg_v()));
  EXPECT_EQ(desk.clipboard_text(), "der Rest");
  EXPECT_EQ(desk.text_of(feld), "Anfang ");
  EXPECT_TRUE(kunde.rest_liegt);
  EXPECT_EQ(kunde.grund_, "zwischenablage");
  EXPECT_EQ(zeilen(), std::vector<std::string>{
                          "weg=ablage: 8 Zeichen liegen zum Einfuegen bereit (im Strom wird nie "
                          "selbst Strg+V gedrueckt)"});
  rueckgaben_abwarten();
  EXPECT_EQ(desk.clipboard_text(), "der Rest");
}

class BildBleibtTest : public AblageRettungTest, public ::testing::WithParamInterface<bool> {};

TEST_P(BildBleibtTest, APictureIsNeverWrittenOverEvenWithTheSettingOn) {
  setze_ablage_wunsch_test(GetParam());
  kopiert({ClipItem::text("Titel"), ClipItem::data(platform::CF_DIB, {40, 0, 0, 0})});
  const auto vorher = desk.clipboard_contents();
  EXPECT_FALSE(_rette_in_zwischenablage(kunde, "der Rest", true, strg_v()));
  EXPECT_EQ(desk.clipboard_contents(), vorher);
  EXPECT_EQ(kunde.grund_, "gescheitert");
  EXPECT_EQ(desk.text_of(feld), "Anfang ");
}

INSTANTIATE_TEST_SUITE_P(Faelle, BildBleibtTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "bestellt" : "aus"; });

struct StrgVFall {
  const char* name;
  std::optional<bool> antwort;
  std::optional<std::uint32_t> tasten;  // SendInput takes only this many
  bool modifier_frei;
  bool zugestellt;
  std::string grund;
  std::string zeile;
};

class RettungStrgVTest : public AblageRettungTest, public ::testing::WithParamInterface<StrgVFall> {};

TEST_P(RettungStrgVTest, OnlyAnAcknowledgedOrUncheckableCtrlVCounts) {
  const StrgVFall& fall = GetParam();
  kunde.modifier_frei_ = fall.modifier_frei;
  desk.accept_only_first(fall.tasten);
  EXPECT_EQ(_rette_in_zwischenablage(kunde, "der Rest", true, strg_v(fall.antwort)), fall.zugestellt);
  desk.accept_only_first(std::nullopt);
  EXPECT_EQ(kunde.ist, fall.zugestellt ? 8u : 0u);
  EXPECT_EQ(kunde.grund_, fall.grund);
  EXPECT_TRUE(kunde.rest_liegt);
  EXPECT_EQ(desk.clipboard_text(), "der Rest");
  EXPECT_EQ(zeilen(fall.zeile.substr(0, 20)), std::vector<std::string>{fall.zeile});
}

INSTANTIATE_TEST_SUITE_P(
    Faelle, RettungStrgVTest,
    ::testing::Values(
        StrgVFall{"ohne_aussage", std::nullopt, std::nullopt, true, true, "",
                  "weg=rettung griff, 8 Zeichen ueber Zwischenablage und eigenes Strg+V zugestellt"},
        StrgVFall{"ziel_holt_nichts", false, std::nullopt, true, false, "zwischenablage",
                  "weg=rettung offen: Strg+V ging raus, das Zielfenster holt nichts ab, 8 Zeichen "
                  "liegen zum Einfuegen bereit"},
        StrgVFall{"taste_gehalten", true, std::nullopt, false, false, "zwischenablage",
                  "weg=rettung Strg+V abgelehnt (Modifikatortaste gehalten, kein Strg+V), 8 Zeichen "
                  "liegen zum Einfuegen bereit"},
        StrgVFall{"drei_von_vier", true, 3, true, false, "zwischenablage",
                  "weg=rettung Strg+V abgelehnt (nur 3 von 4 Tasten gingen raus), 8 Zeichen liegen "
                  "zum Einfuegen bereit"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AblageRettungTest, ARefusedPathSwitchLeavesTheRestDepositedOnly) {
  kunde.methode_ = "type";
  kunde.weiche_erlaubt = false;
  EXPECT_FALSE(_rette_in_zwischenablage(kunde, "der Rest", true, strg_v()));
  EXPECT_EQ(kunde.weichen, std::vector<std::string>{"paste/rettung"});
  EXPECT_EQ(desk.text_of(feld), "Anfang ");
  EXPECT_EQ(kunde.grund_, "zwischenablage");
  EXPECT_EQ(desk.clipboard_text(), "der Rest");
}

// The rest goes over the dictation of a moment ago whose picture hand-back
// is pending: no older job writes between the rest's write and its Ctrl+V,
// and the user's picture still comes back afterwards.
TEST_F(AblageRettungTest, APendingPictureHandBackComesBackAfterTheRescuesOwnPaste) {
  kopiert({ClipItem::text("Titel"), ClipItem::data(platform::CF_DIB, {40, 0, 0, 0, 5})});
  const auto vorher = desk.clipboard_contents();
  {
    RueckgabenAngehalten halt;
    const auto schnapp = _ablage_sichern();
    ASSERT_TRUE(schnapp);
    ASSERT_TRUE(_ablage_selbst_beschreiben("erstes"));
    _ganze_ablage_zurueckgeben(std::make_shared<const zwischenablage::Schnappschuss>(*schnapp),
                               "erstes");
    desk.clock().advance(milliseconds(1000));
    EXPECT_TRUE(_rette_in_zwischenablage(kunde, "der Rest", true, strg_v()));
  }
  EXPECT_EQ(desk.text_of(feld), "Anfang der Rest");
  EXPECT_FALSE(kunde.rest_liegt);
  rueckgaben_abwarten();
  EXPECT_EQ(desk.clipboard_contents(), vorher);
  EXPECT_EQ(zeilen("Zwischenablage im 1. Anlauf VOLLSTAENDIG").size(), 1u);
}

class DiktatAblegenTest : public AblageRettungTest {
 protected:
  DiktatAblegenTest() { setze_ablage_wunsch_test(true); }
};

TEST_F(DiktatAblegenTest, TheOrderedDictationStaysAndCancelsPendingHandBacks) {
  kopiert({ClipItem::text("Nutzertext")});
  {
    RueckgabenAngehalten halt;
    ASSERT_TRUE(_ablage_selbst_beschreiben("Diktat"));
    _schedule_clipboard_restore("Nutzertext", "Diktat");
    kunde.grund_.clear();
    _diktat_ablegen(kunde, "Diktat");
  }
  rueckgaben_abwarten();
  EXPECT_EQ(desk.clipboard_text(), "Diktat");
  EXPECT_EQ(zeilen(), std::vector<std::string>{
                          "ablage bestellt (diktat_in_zwischenablage): 6 Zeichen liegen bereit"});
}

TEST_F(DiktatAblegenTest, APictureGivesWayToTheUsersSetting) {
  kopiert({ClipItem::data(platform::CF_DIB, {40, 0, 0, 0})});
  kunde.grund_.clear();
  _diktat_ablegen(kunde, "Diktat");
  EXPECT_EQ(desk.clipboard_text(), "Diktat");
  EXPECT_EQ(zeilen(), (std::vector<std::string>{
                          "ablage bestellt: ueberschreibt Bild oder Dateien in der Zwischenablage "
                          "(so eingestellt)",
                          "ablage bestellt (diktat_in_zwischenablage): 6 Zeichen liegen bereit"}));
}

TEST_F(DiktatAblegenTest, WhatAlreadyStandsThereIsNotWrittenAgain) {
  kopiert({ClipItem::text("Diktat")});
  const auto folge = desk.clipboard()->get_clipboard_sequence_number();
  kunde.grund_.clear();
  _diktat_ablegen(kunde, "Diktat");
  EXPECT_EQ(desk.clipboard()->get_clipboard_sequence_number(), folge);
  EXPECT_TRUE(_rueckweg().ist_unser("Diktat"));
  EXPECT_EQ(zeilen(), std::vector<std::string>{
                          "ablage bestellt (diktat_in_zwischenablage): 6 Zeichen liegen bereit"});
}

struct LiegenLassenFall {
  const char* name;
  std::string grund;
  std::optional<std::string> kopie;
  std::string zeile;
};

class LiegenLassenTest : public DiktatAblegenTest,
                         public ::testing::WithParamInterface<LiegenLassenFall> {};

TEST_P(LiegenLassenTest, TheClipboardIsNotTouchedAgain) {
  const LiegenLassenFall& fall = GetParam();
  kopiert({ClipItem::text("der Rest")});
  const auto folge = desk.clipboard()->get_clipboard_sequence_number();
  kunde.grund_ = fall.grund;
  kunde.kopie = fall.kopie;
  _diktat_ablegen(kunde, "das ganze Diktat");
  EXPECT_EQ(desk.clipboard()->get_clipboard_sequence_number(), folge);
  EXPECT_EQ(desk.clipboard_text(), "der Rest");
  EXPECT_EQ(zeilen(), std::vector<std::string>{fall.zeile});
}

INSTANTIATE_TEST_SUITE_P(
    Faelle, LiegenLassenTest,
    ::testing::Values(
        LiegenLassenFall{"rest_angesagt", "zwischenablage", std::nullopt,
                         "ablage bestellt: der Rest bleibt liegen, dem Nutzer ist Strg+V angesagt - "
                         "das ganze Diktat (16 Zeichen) haette ihn doppelt eingefuegt"},
        LiegenLassenFall{"schon_vor_strg_v_geprueft", "", "das ganze Diktat",
                         "ablage bestellt: 16 Zeichen bereits vor Strg+V geprüft, kein weiterer "
                         "Ablagezugriff"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AblageRettungTest, WithTheSettingOffTheDictationIsNotLeftThere) {
  setze_ablage_wunsch_test(false);
  kopiert({ClipItem::text("Nutzertext")});
  kunde.grund_.clear();
  _diktat_ablegen(kunde, "Diktat");
  EXPECT_EQ(desk.clipboard_text(), "Nutzertext");
  EXPECT_TRUE(zeilen().empty());
}

}  // namespace
}  // namespace quorvel::injector
