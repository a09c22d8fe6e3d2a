#include <QSignalSpy>

#include <stdexcept>

#include "bruecke_fixture.h"

namespace quorvel::konverter_bruecke {
namespace {

TEST_F(BrueckeTest, ZweimalAnhaengenGibtEineBrueckeUndEineAnmeldung) {
  QObject backend;
  KonverterBruecke* erste = bruecke_anhaengen(backend, &cfg);
  KonverterBruecke* zweite = bruecke_anhaengen(backend, &cfg);
  EXPECT_EQ(erste, zweite);
  EXPECT_EQ(sprecher, 1);
  EXPECT_EQ(registriert, 1);
  EXPECT_EQ(erste->parent(), &backend);
}

TEST_F(BrueckeTest, FehlendeNachbarnWerdenProtokolliertUndStoerenNicht) {
  nachbarn() = {};
  QObject backend;
  KonverterBruecke* b = bruecke_anhaengen(backend, nullptr);
  ASSERT_NE(b, nullptr);
  b->schliessen();
  const auto zeilen = fang->zeilen();
  for (const char* zeile : {"Sprecher-Ziel nicht angemeldet", "Konverter: Abschrift nicht angebunden",
                            "Konverter: Abschrift-Ziele nicht abgemeldet"}) {
    EXPECT_EQ(std::count(zeilen.begin(), zeilen.end(), zeile), 1) << zeile;
  }
  // Without settings the rule still answers and changes in memory.
  EXPECT_EQ(b->qualitaetStufe(), "ausgewogen");
  EXPECT_TRUE(b->regelSetzen("video", "mp4", "beste"));
  EXPECT_EQ(b->voreinstellung(), "mp4");
}

TEST_F(BrueckeTest, SchliessenZweimalMeldetNurDieZieleNochmalsAb) {
  auto b = neue_bruecke();
  EXPECT_FALSE(b->geschlossen());
  b->schliessen();
  b->schliessen();
  EXPECT_TRUE(b->geschlossen());
  EXPECT_EQ(entfernt, 2);
}

TEST_F(BrueckeTest, EinstellungNichtGespeichertBehaeltDenNeuenWert) {
  class Kaputt final : public config::Einstellungen {
   public:
    nlohmann::ordered_json get(const std::string&, const nlohmann::ordered_json& v) const override { return v; }
    void set(const std::string&, const nlohmann::ordered_json&) override {}
    std::error_code save() override { return std::make_error_code(std::errc::no_space_on_device); }
  } kaputt;
  KonverterBruecke b(nullptr, &kaputt);
  QSignalSpy spy(&b, &KonverterBruecke::voreinstellungGeaendert);
  b.setVoreinstellung("mp3");
  EXPECT_EQ(b.voreinstellung(), "mp3");
  EXPECT_EQ(spy.count(), 1);
  const auto zeilen = fang->zeilen();
  EXPECT_EQ(std::count(zeilen.begin(), zeilen.end(), "Konverter: Einstellung nicht gespeichert"), 1);
}

TEST_F(BrueckeTest, UiTextFragtDenKatalogZuerst) {
  nachbarn().hat = [](const std::string& k) { return k == "da"; };
  nachbarn().t = [](const std::string& k) { return k == "da" ? std::string("There") : std::string("English or key"); };
  EXPECT_EQ(ui_text("da", "Da"), "There");
  EXPECT_EQ(ui_text("fehlt", "Deutsch"), "Deutsch");
  nachbarn().hat = [](const std::string&) -> bool { throw std::runtime_error("kaputt"); };
  EXPECT_EQ(ui_text("da", "Da"), "Da");
  EXPECT_EQ(ui_sprache(), "");
  nachbarn().sprache = [] { return std::string("fr"); };
  EXPECT_EQ(ui_sprache(), "fr");
}

TEST_F(BrueckeTest, SatzMapTraegtSchluesselUndVerschachtelteSaetze) {
  const konverter::texte::T satz("konv.m.keinSondern", "Das ist {soll}.",
                                 {{"soll", konverter::texte::satz(konverter::texte::T("konv.typ.kein.video", "kein Video"))}});
  const QVariantMap m = satz_map(satz);
  EXPECT_EQ(m["k"].toString(), "konv.m.keinSondern");
  EXPECT_EQ(m["p"].toMap()["soll"].toString(), "@konv.typ.kein.video");
  const QVariantMap leer = satz_map(konverter::texte::T("nur Text"));
  EXPECT_EQ(leer["k"].toString(), "");
  EXPECT_TRUE(leer["p"].toMap().isEmpty());
}

}  // namespace
}  // namespace quorvel::konverter_bruecke
