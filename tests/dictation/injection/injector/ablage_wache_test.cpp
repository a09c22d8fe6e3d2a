#include "dictation/injection/injector/ablage_wache.h"

#include <gtest/gtest.h>

#include "ablage_szene.h"
#include "dictation/injection/injector/ablage_lesen.h"
#include "platform/backend.h"
#include "platform/text_clipboard_formats.h"

namespace quorvel::injector {
namespace {

using platform::sim::ClipItem;
using platform::sim::Rendering;

class AblageWacheTest : public testing::AblageSzene {};

struct InhaltFall {
  const char* name;
  std::vector<ClipItem> inhalt;
  bool nein;
  std::string grund;
};

class WacheInhaltTest : public AblageWacheTest, public ::testing::WithParamInterface<InhaltFall> {};

TEST_P(WacheInhaltTest, TheWholeFormatListDecides) {
  const InhaltFall& fall = GetParam();
  if (!fall.inhalt.empty()) kopiert(fall.inhalt);
  const auto [nein, befund] = _wache_und_befund();
  EXPECT_EQ(nein, fall.nein);
  EXPECT_EQ(_ablage_grund(), fall.grund);
  ASSERT_TRUE(befund);
  EXPECT_EQ(befund->leer(), fall.inhalt.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Faelle, WacheInhaltTest,
    ::testing::Values(
        InhaltFall{"leer", {}, false, ""}, InhaltFall{"nur_text", {ClipItem::text("Hallo")}, false, ""},
        InhaltFall{"text_mit_bild",
                   {ClipItem::text("Hallo"), ClipItem::data(platform::CF_DIB, {40, 0, 0, 0})},
                   true,
                   "bild_in_ablage"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AblageWacheTest, WhoeverCannotLookOverwritesNothing) {
  desk.hold_clipboard(fremd);
  EXPECT_TRUE(_clipboard_hat_nichttext());
  EXPECT_EQ(_ablage_grund(), "ablage_besetzt");
  EXPECT_EQ(_ablage_ausweichgrund(), "ablage_besetzt");
  desk.release_clipboard(fremd);
}

TEST_F(AblageWacheTest, AReplacementGuardGivesNoFindingsOfAnEarlierCall) {
  kopiert({ClipItem::text("Hallo"), ClipItem::data(platform::CF_DIB, {40})});
  ASSERT_TRUE(_wache_und_befund().second);
  setze_ablage_wache([] { return true; });
  const auto [nein, befund] = _wache_und_befund();
  setze_ablage_wache({});
  EXPECT_TRUE(nein);
  EXPECT_FALSE(befund);
}

TEST_F(AblageWacheTest, TheReasonForLeavingThePastePathIsNeverEmpty) {
  setze_ablage_wache([] { return true; });
  _wache_und_befund();
  setze_ablage_wache({});
  EXPECT_EQ(_ablage_ausweichgrund(), "bild_in_ablage");
}

// The running program's clipboard without Windows format numbers.
class TextAblage : public platform::TextClipboard, public platform::TextClipboardFormats {
 public:
  explicit TextAblage(std::optional<std::vector<std::string>> formate) : formate_(std::move(formate)) {}
  platform::Result<bool> write_text(const std::string&) override {
    return platform::Result<bool>::success(true);
  }
  platform::Result<std::string> read_text() override {
    return platform::Result<std::string>::success("Text");
  }
  platform::Result<std::vector<std::string>> formats() override {
    if (!formate_) return platform::Result<std::vector<std::string>>::failure(5, "besetzt");
    return platform::Result<std::vector<std::string>>::success(*formate_);
  }

 private:
  std::optional<std::vector<std::string>> formate_;
};

class NurText : public platform::TextClipboard {
 public:
  platform::Result<bool> write_text(const std::string&) override {
    return platform::Result<bool>::success(true);
  }
  platform::Result<std::string> read_text() override {
    return platform::Result<std::string>::success("Text");
  }
};

struct OhneWindowsFall {
  const char* name;
  std::shared_ptr<platform::TextClipboard> ablage;
  bool nein;
  std::string grund;
  std::string klartext;
};

class OhneWindowsTest : public ::testing::TestWithParam<OhneWindowsFall> {
 protected:
  void SetUp() override {
    vorher_ = platform::text_clipboard();
    zwischenablage::setze_schnittstelle(nullptr);
    platform::register_real_text_clipboard(GetParam().ablage);
  }
  void TearDown() override { platform::register_real_text_clipboard(vorher_); }

 private:
  std::shared_ptr<platform::TextClipboard> vorher_;
};

// Without a Windows format list "only text" is never assumed: the text
// clipboard's own formats decide, and one that cannot name them is left
// alone, so a picture the user copied is never overwritten.
TEST_P(OhneWindowsTest, TheTextClipboardsOwnFormatsDecide) {
  const OhneWindowsFall& fall = GetParam();
  EXPECT_EQ(_clipboard_hat_nichttext(), fall.nein);
  EXPECT_EQ(_ablage_grund(), fall.grund);
  EXPECT_EQ(_ablage_klartext(), fall.klartext);
}

INSTANTIATE_TEST_SUITE_P(
    Faelle, OhneWindowsTest,
    ::testing::Values(
        OhneWindowsFall{"leer", std::make_shared<TextAblage>(std::vector<std::string>{}), false, "", ""},
        OhneWindowsFall{"nur_text",
                        std::make_shared<TextAblage>(
                            std::vector<std::string>{"text/plain", "text/plain;charset=utf-8"}),
                        false, "", ""},
        OhneWindowsFall{"bild_mit_text",
                        std::make_shared<TextAblage>(
                            std::vector<std::string>{"text/plain", "image/png", "text/html"}),
                        true, "bild_in_ablage",
                        "in der Zwischenablage liegt nicht nur Text: image/png, text/html"},
        OhneWindowsFall{"formate_unlesbar", std::make_shared<TextAblage>(std::nullopt), true,
                        "ablage_besetzt", "die Formatliste war nicht lesbar (besetzt)"},
        OhneWindowsFall{"nennt_keine_formate", std::make_shared<NurText>(), true, "ablage_besetzt",
                        "die Zwischenablage nennt ihre Formate nicht"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AblageWacheTest, WithoutAWayBackNothingIsSaved) {
  zwischenablage::setze_schreib_schnittstelle(nullptr);
  kopiert({ClipItem::data(platform::CF_DIB, {40})});
  EXPECT_FALSE(_ablage_sichern());
  EXPECT_EQ(zeilen(), std::vector<std::string>{
                          "weg=einfuegen: es gibt keinen Weg, die Zwischenablage zurueckzuschreiben "
                          "(Test- oder Messlauf, kein Windows) - die fremden Formate bleiben "
                          "unberuehrt"});
}

TEST_F(AblageWacheTest, AnIncompleteSnapshotIsNeverUsed) {
  kopiert({ClipItem::text("a"), ClipItem::delayed(platform::CF_DIB, Rendering::empty)});
  EXPECT_FALSE(_ablage_sichern());
  ASSERT_EQ(zeilen().size(), 1u);
  EXPECT_EQ(zeilen()[0].rfind("weg=einfuegen: die Zwischenablage ist nicht verlustfrei zu sichern (", 0), 0u);
}

TEST_F(AblageWacheTest, ACompleteSnapshotIsLoggedWithItsCounts) {
  kopiert({ClipItem::text("a"), ClipItem::data(platform::CF_DIB, {40, 0, 0, 0})});
  ASSERT_TRUE(_clipboard_hat_nichttext());
  const auto schnapp = _ablage_sichern();
  ASSERT_TRUE(schnapp);
  EXPECT_EQ(zeilen(), std::vector<std::string>{
                          "weg=einfuegen: 2 Format(e) / 8 Byte der Zwischenablage gesichert, sie "
                          "kommen nach dem Einfuegen vollstaendig zurueck (in der Zwischenablage "
                          "liegt nicht nur Text: Bild (DIB), Bild, Bild (DIBv5))"});
}

struct LeseFall {
  const char* name;
  std::vector<ClipItem> inhalt;
  bool mit_befund;
  std::pair<bool, std::string> erwartet;
  std::size_t zeilen;
};

class AblageLesenTest : public AblageWacheTest, public ::testing::WithParamInterface<LeseFall> {};

TEST_P(AblageLesenTest, ATextIsReturnedOnlyWhenItWasDelivered) {
  const LeseFall& fall = GetParam();
  if (!fall.inhalt.empty()) kopiert(fall.inhalt);
  const auto befund = fall.mit_befund ? _wache_und_befund().second : std::nullopt;
  EXPECT_EQ(_ablage_lesen(befund), fall.erwartet);
  // Windows lists the text forms it derives beside the announced one.
  EXPECT_EQ(zeilen("Zwischenablage NICHT gelesen: 4 Format(e) liegen darin, geliefert wurde nichts "
                   "- sie gilt als besetzt, nicht als leer")
                .size(),
            fall.zeilen);
}

INSTANTIATE_TEST_SUITE_P(
    Faelle, AblageLesenTest,
    ::testing::Values(
        LeseFall{"text", {ClipItem::text("Hallo")}, true, {true, "Hallo"}, 0},
        LeseFall{"leer_ohne_befund", {}, false, {true, ""}, 0},
        LeseFall{"leer_mit_befund", {}, true, {true, ""}, 0},
        LeseFall{"nichts_geliefert",
                 {ClipItem::delayed(platform::CF_UNICODETEXT, Rendering::empty)},
                 true,
                 {false, ""},
                 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AblageWacheTest, AnUnreadableClipboardIsNotToBeWritten) {
  desk.hold_clipboard(fremd);
  EXPECT_EQ(_ablage_lesen(std::nullopt), (std::pair<bool, std::string>{false, ""}));
  EXPECT_EQ(_ablage_lesen(zwischenablage::Befund{{}, false, false, "belegt"}),
            (std::pair<bool, std::string>{false, ""}));
  desk.release_clipboard(fremd);
  EXPECT_EQ(_ablage_lesen(zwischenablage::Befund{{}, false, false, "belegt"}),
            (std::pair<bool, std::string>{false, ""}));
}

}  // namespace
}  // namespace quorvel::injector
