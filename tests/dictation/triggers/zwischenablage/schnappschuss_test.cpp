#include "dictation/triggers/zwischenablage/schnappschuss.h"

#include <gtest/gtest.h>

#include "fake_ablage.h"
#include "sim_desktop.h"

namespace quorvel::zwischenablage {
namespace {

using platform::sim::ClipItem;
using platform::sim::Rendering;
using std::chrono::milliseconds;
using testing::FakeAblage;
using testing::FakeFormat;
using Formate = std::vector<std::uint32_t>;
using Inhalt = std::vector<std::pair<std::uint32_t, Bytes>>;

class SchnappschussTest : public quorvel::testing::SimDesktopTest {
 protected:
  // What the user's programs see: every format in Windows' order, and
  // which of them a program put there, with their bytes.
  std::pair<Formate, Inhalt> ansicht() {
    EXPECT_TRUE(lesen.oeffnen());
    const Formate gelistet = lesen.formate();
    lesen.schliessen();
    return {gelistet, desk.clipboard_contents()};
  }
  WindowsAblage lesen{desk.clipboard()};
  WindowsAblageRueckgabe schreiben{desk.clipboard(), desk.windows()};
  platform::Hwnd quelle = desk.add_window({.class_name = "Excel"});
};

TEST_F(SchnappschussTest, SpreadsheetRangeIsSavedAndComesBackInOrder) {
  const auto html = desk.register_format("HTML Format");
  const auto biff = desk.register_format("Biff12");
  const std::vector<ClipItem> bereich = {
      ClipItem::data(biff, {1, 0, 2}),          ClipItem::data(html, {'<', 't', 0, '>'}),
      ClipItem::text("A1\tB1"),                 ClipItem::data(CF_DIB, {40, 0, 0, 0, 9}),
      ClipItem::metafile(CF_ENHMETAFILE, {1, 2, 3}), ClipItem::gdi(CF_BITMAP)};
  desk.program_copy(quelle, bereich);
  const auto vorher = desk.clipboard_contents();
  const Schnappschuss schnapp = schnappschuss(&lesen);
  ASSERT_TRUE(schnapp) << schnapp.grund;
  EXPECT_EQ(schnapp.formate.front(), biff);
  EXPECT_EQ(schnapp.berechnet,
            (Formate{CF_BITMAP, CF_LOCALE, CF_TEXT, CF_OEMTEXT, CF_DIBV5, CF_METAFILEPICT}));
  EXPECT_EQ(schnapp.eintraege[0], (Eintrag{biff, {1, 0, 2}}));
  EXPECT_EQ(schnapp.eintraege.size(), 5u);

  desk.program_copy(quelle, {ClipItem::text("diktat")});
  ASSERT_TRUE(zuruecklegen(schnapp, &schreiben));
  const auto nachher = desk.clipboard_contents();
  ASSERT_GE(nachher.size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(nachher[i], vorher[i]);
  EXPECT_EQ(schnappschuss(&lesen).eintraege, schnapp.eintraege);
}

TEST_F(SchnappschussTest, DerivedFormatsAreDerivedAgainNotWritten) {
  const auto html = desk.register_format("HTML Format");
  const std::vector<std::vector<ClipItem>> faelle = {
      {ClipItem::data(CF_DIB, {40, 0, 0, 0, 1})},
      {ClipItem::data(CF_DIBV5, {124, 0, 0, 0, 1})},
      {ClipItem::data(CF_TEXT, {'h', 'i', 0})},
      {ClipItem::data(CF_OEMTEXT, {'h', 'i', 0})},
      // A program's own narrow text beside its Unicode text is real and keeps its bytes.
      {ClipItem::text("hi"), ClipItem::data(CF_TEXT, {'h', 'o', 0})},
      {ClipItem::data(html, {'<', 'b'}), ClipItem::text("fett"), ClipItem::data(CF_DIB, {40, 0}),
       ClipItem::metafile(CF_ENHMETAFILE, {1, 2})},
  };
  for (std::size_t i = 0; i < faelle.size(); ++i) {
    desk.program_copy(quelle, faelle[i]);
    const auto vorher = ansicht();
    const Schnappschuss schnapp = schnappschuss(&lesen);
    ASSERT_TRUE(schnapp) << schnapp.grund;
    EXPECT_EQ(schnapp.eintraege.size(), faelle[i].size()) << i;
    desk.program_copy(quelle, {ClipItem::text("diktat")});
    ASSERT_TRUE(zuruecklegen(schnapp, &schreiben));
    EXPECT_EQ(ansicht(), vorher) << i;
  }
}

TEST_F(SchnappschussTest, UserCopyChangesTheEntries) {
  desk.program_copy(quelle, {ClipItem::text("eins")});
  const auto erster = schnappschuss(&lesen);
  desk.program_copy(quelle, {ClipItem::text("zwei")});
  EXPECT_NE(schnappschuss(&lesen).eintraege, erster.eintraege);
}

TEST_F(SchnappschussTest, ImageWithoutSourceAndDelayedFormatsRefuseTheWhole) {
  desk.program_copy(quelle, {ClipItem::text("t"), ClipItem::gdi(CF_PALETTE)});
  auto schnapp = schnappschuss(&lesen);
  EXPECT_FALSE(schnapp);
  EXPECT_TRUE(schnapp.eintraege.empty());
  EXPECT_EQ(schnapp.grund,
            "Farbtafel ist ein Windows-Handle ohne byteweisen Rueckweg - kopierte Bytes waeren ein "
            "Zeiger, der stirbt");
  EXPECT_FALSE(zuruecklegen(schnapp, &schreiben));

  desk.set_render_hang(milliseconds(2000));
  desk.program_copy(quelle, {ClipItem::text("t"), ClipItem::delayed(CF_DIB, Rendering::hangs)});
  const auto start = desk.clock().now();
  schnapp = schnappschuss(&lesen);
  EXPECT_FALSE(schnapp);
  EXPECT_EQ(schnapp.grund,
            "Bild (DIB) hat nichts geliefert - das Programm reicht es verzoegert nach und "
            "antwortet gerade nicht");
  EXPECT_EQ(elapsed_since(start), milliseconds(2000));
  EXPECT_FALSE(desk.clipboard()->clipboard_is_open());
}

TEST_F(SchnappschussTest, ClipboardManagerHoldIsRiddenOutOrReportedBusy) {
  desk.enable_clipboard_manager(milliseconds(100));
  desk.program_copy(quelle, {ClipItem::text("t")});
  EXPECT_TRUE(schnappschuss(&lesen));
  desk.enable_clipboard_manager(milliseconds(500));
  desk.program_copy(quelle, {ClipItem::text("t")});
  const auto schnapp = schnappschuss(&lesen);
  EXPECT_FALSE(schnapp);
  EXPECT_TRUE(schnapp.leer());
  EXPECT_EQ(schnapp.grund, "die Zwischenablage ist belegt, ein anderes Programm haelt sie");
}

TEST_F(SchnappschussTest, EmptyClipboardIsACompleteEmptySnapshotThatEmptiesAgain) {
  const auto leer = schnappschuss(&lesen);
  EXPECT_TRUE(leer);
  EXPECT_TRUE(leer.leer());
  EXPECT_EQ(leer.bytes_gesamt(), 0u);
  desk.program_copy(quelle, {ClipItem::text("t")});
  EXPECT_TRUE(zuruecklegen(leer, &schreiben));
  EXPECT_TRUE(desk.clipboard_contents().empty());
}

TEST(Schnappschuss, OwnerDisplayAndPrivateFormatsAreNamedInTheReason) {
  FakeAblage besitzer({{CF_UNICODETEXT, 4}, {CF_OWNERDISPLAY, 4}});
  EXPECT_EQ(sicherbar(&besitzer).grund,
            "vom Programm gezeichnet: dahinter stehen ueberhaupt keine Daten, das Programm "
            "zeichnet selbst");
  FakeAblage privat({{600, 4}});
  EXPECT_EQ(sicherbar(&privat).grund,
            "Format 600 gehoert einem Programm allein und wird von ihm selbst freigegeben");
  EXPECT_EQ(besitzer.geschlossen, 1);
}

TEST(Schnappschuss, LimitsOnCountAndSize) {
  std::vector<FakeFormat> f65;
  for (std::uint32_t i = 0; i < 65; ++i) f65.push_back({0xC000 + i, 1});
  const std::vector<FakeFormat> f64(f65.begin(), f65.end() - 1);
  FakeAblage vierundsechzig(f64), fuenfundsechzig(f65);
  EXPECT_TRUE(sicherbar(&vierundsechzig));
  const auto zuviele = sicherbar(&fuenfundsechzig);
  EXPECT_EQ(zuviele.grund, "in der Zwischenablage liegen 65 Formate, hoechstens 64 sind geprueft");
  EXPECT_EQ(zuviele.formate.size(), 65u);
  EXPECT_TRUE(fuenfundsechzig.gefragt_name.empty());
  EXPECT_TRUE(fuenfundsechzig.gefragt_groesse.empty());

  const std::size_t mib16 = GRENZE_JE_FORMAT;
  FakeAblage genau({{CF_DIB, mib16}, {CF_DIBV5, mib16}, {platform::CF_TIFF, mib16}});
  const auto drei = sicherbar(&genau);
  EXPECT_TRUE(drei);
  EXPECT_EQ(drei.bytes_gesamt, GRENZE_GESAMT);
  FakeAblage eins_mehr({{CF_DIB, mib16}, {CF_DIBV5, mib16}, {platform::CF_TIFF, mib16}, {platform::CF_RIFF, 1}});
  EXPECT_EQ(sicherbar(&eins_mehr).grund, "zusammen sind es ueber 48 MB");
  FakeAblage zu_gross({{CF_DIB, mib16 + 1}});
  EXPECT_EQ(sicherbar(&zu_gross).grund, "Bild (DIB) ist 16.0 MB gross, erlaubt sind 16 MB");
}

TEST(Schnappschuss, RefusalStopsTheWalkAndKeepsNothing) {
  FakeAblage ablage({{CF_UNICODETEXT, 4}, {CF_DIB, 8}, {platform::CF_WAVE, 3, false}, {platform::CF_RIFF, 2}});
  const auto schnapp = schnappschuss(&ablage);
  EXPECT_FALSE(schnapp);
  EXPECT_EQ(schnapp.grund, "Ton liess sich nicht auslesen");
  EXPECT_TRUE(schnapp.eintraege.empty());
  EXPECT_EQ(ablage.gefragt_groesse, (Formate{CF_UNICODETEXT, CF_DIB, platform::CF_WAVE}));
  EXPECT_EQ(schnapp.formate.size(), 4u);
}

TEST(Schnappschuss, HandleFormatIsComputedOnlyBesideItsSourceAlsoAfterIt) {
  FakeAblage ablage({{CF_BITMAP, std::nullopt}, {CF_DIB, 8}});
  const auto urteil = sicherbar(&ablage);
  EXPECT_TRUE(urteil);
  EXPECT_EQ(urteil.berechnet, (Formate{CF_BITMAP}));
  EXPECT_EQ(urteil.bytes_gesamt, 8u);
  EXPECT_EQ(ablage.gefragt_groesse, (Formate{CF_DIB}));
  FakeAblage ohne_quelle({{CF_UNICODETEXT, 4}, {CF_BITMAP, std::nullopt}});
  EXPECT_EQ(sicherbar(&ohne_quelle).grund,
            "Bild ist ein Windows-Handle ohne byteweisen Rueckweg - kopierte Bytes waeren ein "
            "Zeiger, der stirbt");
}

TEST(Schnappschuss, FailuresBecomeReasonsNotExceptions) {
  FakeAblage belegt({});
  belegt.frei = false;
  EXPECT_EQ(schnappschuss(&belegt).grund,
            "die Zwischenablage ist belegt, ein anderes Programm haelt sie");
  EXPECT_EQ(belegt.geschlossen, 0);
  FakeAblage kaputt({});
  kaputt.liste_wirft = true;
  EXPECT_EQ(schnappschuss(&kaputt).grund, "die Zwischenablage war nicht zu sichern (liste kaputt)");
  EXPECT_EQ(sicherbar(&kaputt).grund, "die Zwischenablage war nicht zu pruefen (liste kaputt)");
  EXPECT_EQ(kaputt.geschlossen, 2);
  setze_schnittstelle(nullptr);
  const auto ohne = schnappschuss();
  EXPECT_FALSE(ohne);
  EXPECT_TRUE(ohne.leer());
  EXPECT_EQ(ohne.grund, "ohne Windows gibt es diese Formatliste nicht");
  EXPECT_FALSE(zuruecklegen(std::nullopt));
  EXPECT_FALSE(zuruecklegen(Schnappschuss{}));  // no write interface in a test run
}

TEST(Schnappschuss, TextForms) {
  const Schnappschuss s{{{13, {1, 2}}}, {13, 16}, {}, true, ""};
  EXPECT_EQ(s.text(), "Schnappschuss(formate=(13, 16), vollstaendig=True, bytes=2, grund='')");
  const Urteil u{false, "x", {13}, {}, 0};
  EXPECT_EQ(u.text(), "Urteil(ja=False, grund='x', formate=(13,), berechnet=(), bytes_gesamt=0)");
}

}  // namespace
}  // namespace quorvel::zwischenablage
