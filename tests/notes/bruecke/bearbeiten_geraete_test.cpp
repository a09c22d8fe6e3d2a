// The microphones and sound outputs of the settings page.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <chrono>
#include <cmath>
#include <limits>

#include "bearbeiten_hilfe.h"
#include "notes/dashboard/ansicht.h"

namespace quorvel::sprachnotizen_bruecke {
namespace {

using namespace std::chrono_literals;
using testhilfe::BuchFixture;

struct Geraete : BuchFixture {
  static MikrofonEintrag mikro(const std::string& name, double pegel = 0.0, const std::string& rolle = "bereit") {
    MikrofonEintrag e;
    e.name = name;
    e.pegel = pegel;
    e.rolle = rolle;
    return e;
  }
  static QVariantMap satz_von(const SprachnotizenBruecke& b, int i) { return b.geraete().value(i).toMap(); }
};

TEST_F(Geraete, TheServiceListIsShapedWithoutDuplicatesOrNamelessEntries) {
  auto stumm = mikro("Headset", 0.5, "stumm");
  stumm.spricht = true;
  stumm.hinweis = "zu leise";
  auto eigen = mikro("USB", 0.2, "stumm");
  eigen.rolle_art = 1;
  eigen.rolle_text = "Eigene Rolle";
  buch->mikros = {stumm, mikro(""), mikro("Headset", 0.9), eigen};
  auto b = bruecke();
  b->einstellungen_sichtbar(true);
  ASSERT_EQ(b->geraete().size(), 2);
  const auto rolle = notiz_dashboard::rolle_schluessel("stumm", false);
  EXPECT_EQ(satz_von(*b, 0), (QVariantMap{{"name", "Headset"},
                                          {"mix", false},
                                          {"rolle", ""},
                                          {"rolle_schluessel", QString::fromStdString(rolle.first)},
                                          {"rolle_art", static_cast<int>(rolle.second)},
                                          {"pegel", 0.5},
                                          {"spricht", true},
                                          {"zuletzt", false},
                                          {"gewaehlt", false},
                                          {"hinweis", "zu leise"}}));
  EXPECT_EQ(rolle.second, 2);
  EXPECT_EQ(satz_von(*b, 1).value("rolle_art"), 1) << "the entry's own kind wins";
  EXPECT_EQ(satz_von(*b, 1).value("rolle"), "Eigene Rolle");
}

TEST_F(Geraete, LevelsAreClampedIntoZeroToOne) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  buch->mikros = {mikro("a", 1.7), mikro("b", -0.2), mikro("c"), mikro("d", nan), mikro("e", 0.25)};
  auto b = bruecke();
  b->einstellungen_sichtbar(true);
  std::vector<double> pegel;
  for (const auto& g : b->geraete()) pegel.push_back(g.toMap().value("pegel").toDouble());
  EXPECT_EQ(pegel, (std::vector<double>{1.0, 0.0, 0.0, 0.0, 0.25}));
}

TEST_F(Geraete, AFixedMicrophoneTheServiceDoesNotListStaysAsPlaceholder) {
  buch->mikros = {mikro("Headset"), mikro("USB")};
  auto b = bruecke();
  b->einstellung_setzen("mikrofon_zuletzt", "USB");
  b->einstellung_setzen("mikrofon_modus", "Fest");
  b->einstellung_setzen("mikrofon_fest", "Studio");
  b->einstellungen_sichtbar(true);
  ASSERT_EQ(b->geraete().size(), 3);
  EXPECT_FALSE(b->mikrofonAutomatisch());
  EXPECT_TRUE(satz_von(*b, 1).value("zuletzt").toBool());
  EXPECT_FALSE(satz_von(*b, 0).value("zuletzt").toBool());
  const auto platz = satz_von(*b, 2);
  EXPECT_EQ(platz.value("name"), "Studio");
  EXPECT_EQ(platz.value("rolle_schluessel"), "nd.rolle.nicht_angeschlossen");
  EXPECT_EQ(platz.value("rolle_art"), 2);
  EXPECT_TRUE(platz.value("gewaehlt").toBool());
  // Back to automatic: the name stays, nothing is marked, no placeholder.
  b->mikrofon_automatisch_waehlen();
  EXPECT_TRUE(b->mikrofonAutomatisch());
  EXPECT_EQ(b->einstellungen().value("mikrofon_fest"), "Studio");
  EXPECT_EQ(b->geraete().size(), 2);
  for (const auto& g : b->geraete()) EXPECT_FALSE(g.toMap().value("gewaehlt").toBool());
}

TEST_F(Geraete, PinningMarksTheChoiceAtOnceAndBadIndexesDoNothing) {
  buch->mikros = {mikro("Headset"), mikro("USB")};
  auto b = bruecke();
  b->einstellungen_sichtbar(true);
  QSignalSpy einst(b.get(), &SprachnotizenBruecke::einstellungenChanged);
  b->mikrofon_gewaehlt(-1);
  b->mikrofon_gewaehlt(2);
  EXPECT_EQ(einst.count(), 0);
  b->mikrofon_gewaehlt(1);
  EXPECT_EQ(b->einstellungen().value("mikrofon_modus"), "Fest");
  EXPECT_EQ(b->einstellungen().value("mikrofon_fest"), "USB");
  EXPECT_TRUE(satz_von(*b, 1).value("gewaehlt").toBool());
}

TEST_F(Geraete, ReturningToAutomaticWhileAutomaticChangesNothing) {
  auto b = bruecke();
  QSignalSpy einst(b.get(), &SprachnotizenBruecke::einstellungenChanged);
  b->mikrofon_automatisch_waehlen();
  EXPECT_EQ(einst.count(), 0);
}

TEST_F(Geraete, AFixedModeWithoutNameMarksNothing) {
  buch->mikros = {mikro("Headset")};
  auto b = bruecke();
  b->einstellung_setzen("mikrofon_modus", "Fest");
  b->einstellungen_sichtbar(true);
  EXPECT_FALSE(b->mikrofonAutomatisch());
  ASSERT_EQ(b->geraete().size(), 1);
  EXPECT_FALSE(satz_von(*b, 0).value("gewaehlt").toBool());
}

TEST_F(Geraete, EqualReadsAnnounceOnceAndAFailingReadIsEmpty) {
  buch->mikros = {mikro("Headset", 0.3)};
  auto b = bruecke();
  QSignalSpy geraete(b.get(), &SprachnotizenBruecke::geraeteChanged);
  b->einstellungen_sichtbar(true);
  const int nach_erstem = geraete.count();
  EXPECT_GE(nach_erstem, 1);
  uhr->advance(2s);
  uhr->advance(2s);
  EXPECT_EQ(geraete.count(), nach_erstem);
  buch->geraete_werfen = true;
  uhr->advance(2s);
  EXPECT_TRUE(b->geraete().isEmpty());
  buch->geraete_werfen = false;
  uhr->advance(2s);
  EXPECT_EQ(b->geraete().size(), 1) << "the next tick tries again";
}

TEST_F(Geraete, OutputsStartWithTheDefaultAndTheChoiceIsTheirPosition) {
  buch->ausgaben = {"Lautsprecher", "Kopfhoerer"};
  auto b = bruecke();
  b->einstellungen_sichtbar(true);
  EXPECT_EQ(b->ausgaben(), (QVariantList{"", "Lautsprecher", "Kopfhoerer"}));
  EXPECT_EQ(b->ausgabeWahl(), 0);
  QSignalSpy geraete(b.get(), &SprachnotizenBruecke::geraeteChanged);
  b->ausgabe_gewaehlt(2);
  EXPECT_EQ(b->einstellungen().value("ton_ausgabe"), "Kopfhoerer");
  EXPECT_EQ(b->ausgabeWahl(), 2);
  b->ausgabe_gewaehlt(5);
  EXPECT_EQ(b->einstellungen().value("ton_ausgabe"), "Kopfhoerer");
  EXPECT_EQ(geraete.count(), 2) << "read again even when nothing changed";
  b->ausgabe_gewaehlt(-3);
  EXPECT_FALSE(b->einstellungen().value("ton_ausgabe").isValid() &&
               !b->einstellungen().value("ton_ausgabe").isNull());
  EXPECT_EQ(b->ausgabeWahl(), 0);
}

TEST_F(Geraete, AnOutputNoLongerListedIsMinusOne) {
  auto b = bruecke();
  b->einstellung_setzen("ton_ausgabe", "Alte Box");
  buch->ausgaben = {"Lautsprecher"};
  b->einstellungen_sichtbar(true);
  EXPECT_EQ(b->ausgabeWahl(), -1);
  EXPECT_FALSE(b->ausgaben().contains("Alte Box"));
}

TEST_F(Geraete, WithoutAServiceOnlyTheDefaultAndAFixedPlaceholderShow) {
  auto o = optionen(buch);
  o.fabrik = [this](const auto&, Rueckrufe) { return std::make_shared<testhilfe::Kern>(spur); };
  SprachnotizenBruecke b(nullptr, o);
  b.einstellung_setzen("mikrofon_modus", "Fest");
  b.einstellung_setzen("mikrofon_fest", "Studio");
  b.einstellungen_sichtbar(true);
  EXPECT_EQ(b.ausgaben(), QVariantList{""});
  ASSERT_EQ(b.geraete().size(), 1);
  EXPECT_EQ(b.geraete()[0].toMap().value("rolle_schluessel"), "nd.rolle.nicht_angeschlossen");
}

TEST_F(Geraete, PollingRunsWhileASettingsViewIsOpenAtThePaceOfTheMicrophone) {
  buch->zustand_wort = "lauscht";
  auto b = bruecke();
  b->einstellungen_sichtbar(false);
  EXPECT_FALSE(b->_uhr_aktiv("geraete"));
  b->einstellungen_sichtbar(true);
  b->einstellungen_sichtbar(true);
  b->einstellungen_sichtbar(false);
  EXPECT_TRUE(b->_uhr_aktiv("geraete"));
  buch->mikros = {mikro("Headset", 0.1)};
  uhr->advance(250ms);
  EXPECT_EQ(b->geraete().size(), 1) << "250 ms while the microphone is open";
  b->_zustand_da("aus");
  buch->mikros = {mikro("Headset", 0.1), mikro("USB")};
  uhr->advance(1999ms);
  EXPECT_EQ(b->geraete().size(), 1);
  uhr->advance(1ms);
  EXPECT_EQ(b->geraete().size(), 2) << "2000 ms otherwise";
  b->einstellungen_sichtbar(false);
  EXPECT_FALSE(b->_uhr_aktiv("geraete"));
}

}  // namespace
}  // namespace quorvel::sprachnotizen_bruecke
