#include "dictation/injection/injector/schnapp_rueckgabe.h"

#include <fmt/core.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ablage_szene.h"
#include "dictation/injection/injector/ablage_wache.h"
#include "dictation/injection/injector/text_rueckgabe.h"
#include "platform/utf16.h"

namespace quorvel::injector {
namespace {

using platform::sim::ClipItem;
using platform::sim::Rendering;
using std::chrono::milliseconds;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using zwischenablage::Schnappschuss;

class SchnappRueckgabeTest : public testing::AblageSzene {
 protected:
  // A picture copied from a word processor: formatting under registered
  // names (one rendered only when asked), plain text, the picture as a DIB
  // and a metafile; Windows derives the bitmap, the other text forms and
  // the picture's other forms itself.
  void bild_mit_text_kopiert() {
    kopiert({ClipItem::data(html, {'<', 'b', '>', 0}),
             ClipItem::delayed(rtf, Rendering::delivers, {'{', '\\', 'r', 't', 'f', '}'}),
             ClipItem::text("Bildunterschrift"), ClipItem::data(platform::CF_DIB, {40, 0, 0, 0, 7, 7}),
             ClipItem::metafile(platform::CF_ENHMETAFILE, {1, 0, 0, 0, 9})});
  }
  // What a program sees: the formats in Windows' order, derived ones
  // included, and the bytes of those programs put there.
  using Ansicht = std::pair<std::vector<std::uint32_t>,
                            std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>>>;
  Ansicht ansicht() {
    zwischenablage::WindowsAblage lesen(desk.clipboard());
    EXPECT_TRUE(lesen.oeffnen());
    const auto formate = lesen.formate();
    lesen.schliessen();
    return {formate, desk.clipboard_contents()};
  }
  // The paste path's part before its Ctrl+V: snapshot, then its own write.
  SchnappTeil gesichert() {
    const auto schnapp = _ablage_sichern();
    EXPECT_TRUE(schnapp);
    vorher = ansicht();
    return schnapp ? std::make_shared<const Schnappschuss>(*schnapp) : nullptr;
  }
  SchnappTeil gesichert_und_ueberschrieben(const std::string& diktat) {
    auto schnapp = gesichert();
    EXPECT_TRUE(_ablage_selbst_beschreiben(diktat));
    return schnapp;
  }
  SchnappTeil geschuldet() {
    std::lock_guard guard(_rueckweg().lock);
    return _rueckweg().schnapp;
  }

  std::uint32_t html = desk.register_format("HTML Format");
  std::uint32_t rtf = desk.register_format("Rich Text Format");
  Ansicht vorher;
};

TEST_F(SchnappRueckgabeTest, EveryFormatComesBackByteForByteAndDerivedOnesAreDerivedAgain) {
  bild_mit_text_kopiert();
  ASSERT_TRUE(_wache_und_befund().first);
  const auto schnapp = gesichert_und_ueberschrieben("Diktat");
  _ganze_ablage_zurueckgeben(schnapp, "Diktat");
  rueckgaben_abwarten();
  EXPECT_EQ(ansicht(), vorher);
  EXPECT_EQ(zeilen("Zwischenablage"),
            std::vector<std::string>{fmt::format(
                "Zwischenablage im 1. Anlauf VOLLSTAENDIG zurueckgelegt (5 Formate, {} Byte)",
                schnapp->bytes_gesamt())});
  EXPECT_FALSE(geschuldet());
  EXPECT_TRUE(meldungen().empty());
}

TEST_F(SchnappRueckgabeTest, AClipboardManagerHoldingItIsWaitedOut) {
  bild_mit_text_kopiert();
  const auto schnapp = gesichert();
  // Woken by our write, it holds the clipboard for five seconds: the
  // read-back fails, so the write is unconfirmed and the format list decides.
  desk.enable_clipboard_manager(milliseconds(5000));
  EXPECT_FALSE(_ablage_selbst_beschreiben("Diktat"));
  _ganze_ablage_zurueckgeben(schnapp);
  rueckgaben_abwarten();
  desk.clock().advance(milliseconds(5000));  // it holds again after our hand-back
  EXPECT_EQ(ansicht(), vorher);
  const auto erfolg = zeilen("Zwischenablage im ");
  ASSERT_EQ(erfolg.size(), 1u);
  EXPECT_THAT(erfolg[0], HasSubstr("Anlauf VOLLSTAENDIG zurueckgelegt (5 Formate"));
  EXPECT_THAT(erfolg[0], ::testing::Not(StartsWith("Zwischenablage im 1.")));
  EXPECT_TRUE(meldungen().empty());
}

TEST_F(SchnappRueckgabeTest, TheUserCopyingDuringTheDelayKeepsTheCopy) {
  bild_mit_text_kopiert();
  const auto schnapp = gesichert_und_ueberschrieben("Diktat");
  {
    RueckgabenAngehalten halt;
    _ganze_ablage_zurueckgeben(schnapp, "Diktat");
    kopiert_nach(milliseconds(700), {ClipItem::data(platform::CF_DIB, {40, 0, 0, 0, 1})});
  }
  rueckgaben_abwarten();
  EXPECT_EQ(desk.clipboard_contents().front().first, platform::CF_DIB);
  EXPECT_EQ(zeilen("Zwischenablage"), std::vector<std::string>{
                          "Zwischenablage NICHT zurueckgelegt: der Nutzer hat inzwischen selbst "
                          "kopiert, seine Kopie bleibt (5 gesicherte Formate verfallen)"});
  EXPECT_FALSE(geschuldet());
}

struct OhneWaechterFall {
  const char* name;
  std::vector<ClipItem> danach;  // what lies there when the job looks; empty: as saved
  bool zurueck;
};

class OhneWaechterTest : public SchnappRueckgabeTest,
                         public ::testing::WithParamInterface<OhneWaechterFall> {};

// Without a confirmed own write the format list decides.
TEST_P(OhneWaechterTest, TheFormatListTellsAFreshCopy) {
  const OhneWaechterFall& fall = GetParam();
  bild_mit_text_kopiert();
  const auto schnapp = _ablage_sichern();
  ASSERT_TRUE(schnapp);
  vorher = ansicht();
  _rueckweg().merke_eigenen("eigener Text");
  if (!fall.danach.empty()) kopiert(fall.danach);
  _ganze_ablage_zurueckgeben(std::make_shared<const Schnappschuss>(*schnapp));
  rueckgaben_abwarten();
  EXPECT_EQ(ansicht() == vorher, fall.zurueck);
  EXPECT_EQ(zeilen("Zwischenablage NICHT zurueckgelegt: der Nutzer hat inzwischen selbst kopiert "
                   "(an der Formatliste abgelesen")
                .size(),
            fall.zurueck ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Faelle, OhneWaechterTest,
    ::testing::Values(
        OhneWaechterFall{"unveraendert", {}, true},
        OhneWaechterFall{"eigener_text", {ClipItem::text("eigener Text")}, true},
        OhneWaechterFall{"unvollstaendig", {ClipItem::delayed(platform::CF_DIB, Rendering::empty)}, true},
        OhneWaechterFall{"neues_bild_ohne_text", {ClipItem::data(platform::CF_DIB, {40, 0, 1})}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SchnappRueckgabeTest, ASecondDictationTakesThePendingSnapshotOver) {
  bild_mit_text_kopiert();
  const auto schnapp = gesichert_und_ueberschrieben("erstes");
  {
    RueckgabenAngehalten halt;
    _ganze_ablage_zurueckgeben(schnapp, "erstes");
    desk.clock().advance(milliseconds(1000));
    const SchnappTeil uebernommen = geschuldet();
    ASSERT_EQ(uebernommen, schnapp);
    ASSERT_TRUE(_ablage_selbst_beschreiben("zweites"));
    _ganze_ablage_zurueckgeben(uebernommen, "zweites");
  }
  rueckgaben_abwarten();
  EXPECT_EQ(ansicht(), vorher);
  EXPECT_EQ(zeilen("Zwischenablage im ").size(), 1u);
  EXPECT_FALSE(geschuldet());
}

TEST_F(SchnappRueckgabeTest, ASnapshotOrderCancelsAWaitingTextHandBack) {
  bild_mit_text_kopiert();
  const auto schnapp = gesichert_und_ueberschrieben("Diktat");
  {
    RueckgabenAngehalten halt;
    _schedule_clipboard_restore("alter Text", "Diktat");
    _ganze_ablage_zurueckgeben(schnapp, "Diktat");
  }
  rueckgaben_abwarten();
  EXPECT_EQ(ansicht(), vorher);
  EXPECT_TRUE(meldungen().empty());
  std::lock_guard guard(_rueckweg().lock);
  EXPECT_FALSE(_rueckweg().original);
}

TEST_F(SchnappRueckgabeTest, ACancelOrderOnlyMovesTheSnapshotGeneration) {
  auto& r = _rueckweg();
  std::uint64_t gen = 0, schnapp_gen = 0;
  {
    std::lock_guard guard(r.lock);
    gen = r.gen;
    schnapp_gen = r.schnapp_gen;
  }
  _ganze_ablage_zurueckgeben(nullptr);
  rueckgaben_abwarten();
  std::lock_guard guard(r.lock);
  EXPECT_EQ(r.gen, gen);
  EXPECT_EQ(r.schnapp_gen, schnapp_gen + 1);
  EXPECT_TRUE(zeilen().empty());
}

TEST_F(SchnappRueckgabeTest, TheProgramEndingDuringTheDelayHandsTheSnapshotBackAtOnce) {
  bild_mit_text_kopiert();
  const auto schnapp = gesichert_und_ueberschrieben("Diktat");
  const auto start = desk.clock().now();
  {
    RueckgabenAngehalten halt;
    _ganze_ablage_zurueckgeben(schnapp, "Diktat");
    zwischenablage_zurueckgeben(0.0);
  }
  rueckgaben_abwarten();
  EXPECT_EQ(ansicht(), vorher);
  EXPECT_LT(elapsed_since(start), milliseconds(1500));
}

// A write-back interface that breaks on every attempt.
class Kaputt : public zwischenablage::SchreibSchnittstelle {
 public:
  bool oeffnen() override { throw std::runtime_error("Treiber weg"); }
  bool zurueckschreiben(const std::vector<zwischenablage::Eintrag>&) override { return false; }
  void schliessen() override {}
};

// One attempt every 0.25 s until the patience of 5 s is used up.
TEST_F(SchnappRueckgabeTest, AWriteThatRaisesThroughoutIsGivenUpAndTheUserTold) {
  bild_mit_text_kopiert();
  const auto schnapp = gesichert();
  zwischenablage::setze_schreib_schnittstelle(std::make_shared<Kaputt>());
  _ganze_ablage_zurueckgeben(schnapp);
  rueckgaben_abwarten();
  EXPECT_EQ(zeilen("Zuruecklegen der Zwischenablage warf (Treiber weg)").size(), 21u);
  EXPECT_EQ(zeilen("Zwischenablage NICHT"),
            std::vector<std::string>{
                "Zwischenablage NICHT zurueckgelegt: 5 Formate des Nutzers nach 21 Anlaeufen aufgegeben"});
  EXPECT_EQ(meldungen(), std::vector<std::string>{MELDUNG_ABLAGE_NICHT_ZURUECK});
}

Schnappschuss mit_text(std::vector<std::uint8_t> bytes) {
  Schnappschuss s;
  s.eintraege = {{platform::CF_DIB, {1}}, {platform::CF_UNICODETEXT, std::move(bytes)}};
  return s;
}

std::vector<std::uint8_t> utf16(const std::string& text) {
  const std::u16string units = platform::to_utf16(text) + u'\0' + u'\0';
  std::vector<std::uint8_t> bytes;
  for (char16_t u : units) bytes.insert(bytes.end(), {static_cast<std::uint8_t>(u & 0xFF),
                                                      static_cast<std::uint8_t>(u >> 8)});
  return bytes;
}

TEST(IstUnserSchnappTest, TheUnicodeTextDecides) {
  _rueckweg().merke_eigenen("Grüße 😀");
  EXPECT_TRUE(_ist_unser_schnapp(mit_text(utf16("Grüße 😀"))));
  EXPECT_FALSE(_ist_unser_schnapp(mit_text(utf16("fremd"))));
  EXPECT_FALSE(_ist_unser_schnapp(mit_text({'G', 0, 'r'})));  // odd byte count
  Schnappschuss ohne_text;
  ohne_text.eintraege = {{platform::CF_TEXT, {'G', 0}}};
  EXPECT_FALSE(_ist_unser_schnapp(ohne_text));
}

}  // namespace
}  // namespace quorvel::injector
