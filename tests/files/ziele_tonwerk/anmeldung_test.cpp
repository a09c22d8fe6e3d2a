#include "files/konverter/ziele_tonwerk/ziele_tonwerk.h"

#include <gtest/gtest.h>

#include "attrappe.h"
#include "data_folders.h"
#include "log_fang.h"
#include "test_files.h"

namespace quorvel::konverter::ziele_tonwerk {
namespace {

namespace fs = std::filesystem;

fehler::KonverterFehler als_fehler(std::exception_ptr e, const std::string& fn = {}) {
  auto k = fehler_aus(e, fn);
  EXPECT_TRUE(k);
  return k ? *k : fehler::KonverterFehler(texte::T("x"));
}

TEST(FehlerAus, NotReadyCodesBecomeSentencesWithCodes) {
  struct Fall {
    std::exception_ptr e;
    std::string fn, schluessel, code, technisch;
  };
  const Fall faelle[] = {
      {std::make_exception_ptr(OcrNichtBereit("modell_fehlt")), "_text_aus_bild", "tonwerk.m.modellOcr",
       "K-MODELL-FEHLT", "NichtBereit:modell_fehlt"},
      {std::make_exception_ptr(StilleNichtBereit("modell_fehlt")), "_stille", "tonwerk.m.modellVad", "K-MODELL-FEHLT",
       "NichtBereit:modell_fehlt"},
      {std::make_exception_ptr(StimmeNichtBereit("modell_fehlt")), "_uebersetzt_hoeren", "tonwerk.m.modellStimme",
       "K-MODELL-FEHLT", "NichtBereit:modell_fehlt"},
      {std::make_exception_ptr(VorlesenNichtBereit("modell_fehlt")), "", "tonwerk.m.modellStimme", "K-MODELL-FEHLT",
       "NichtBereit:modell_fehlt"},
      {std::make_exception_ptr(WerkNichtBereit("paket_fehlt")), "", "tonwerk.m.encoderFehlt", "K-PAKET-FEHLT",
       "NichtBereit:paket_fehlt"},
      {std::make_exception_ptr(StimmeNichtBereit("stimme_unbekannt")), "", "tonwerk.m.stimmeUnbekannt", "K-STIMME",
       "NichtBereit:stimme_unbekannt"},
      {std::make_exception_ptr(StimmeNichtBereit("sprache_unbekannt")), "", "tonwerk.m.spracheUnbekannt", "K-SPRACHE",
       "NichtBereit:sprache_unbekannt"},
      {std::make_exception_ptr(VorlesenNichtBereit("pdf_geschuetzt")), "", "tonwerk.m.pdfGeschuetzt",
       "K-PDF-GESCHUETZT", "NichtBereit:pdf_geschuetzt"},
      {std::make_exception_ptr(VorlesenNichtBereit("pdf_defekt")), "", "tonwerk.m.pdfDefekt", "K-PDF-DEFEKT",
       "NichtBereit:pdf_defekt"},
      {std::make_exception_ptr(OcrNichtBereit("bild_unlesbar")), "", "tonwerk.m.bildDefekt", "K-BILD-DEFEKT",
       "NichtBereit:bild_unlesbar"},
      {std::make_exception_ptr(OcrNichtBereit("rechnen")), "", "tonwerk.m.rechnen", "K-RECHNEN", "NichtBereit:rechnen"},
      {std::make_exception_ptr(UebersetzerNichtBereit("paar_unbekannt")), "", "tonwerk.m.rechnen", "K-RECHNEN",
       "NichtBereit:paar_unbekannt"},
  };
  for (const auto& f : faelle) {
    const auto k = als_fehler(f.e, f.fn);
    EXPECT_EQ(k.meldung.k(), f.schluessel) << f.technisch;
    EXPECT_EQ(k.code, f.code);
    EXPECT_EQ(k.technisch, f.technisch);
  }
  const auto paar = als_fehler(std::make_exception_ptr(VorlesenNichtBereit("paar_fehlt", "fr-de-ch")));
  EXPECT_EQ(paar.code, "K-PAAR");
  EXPECT_EQ(paar.technisch, "");
  EXPECT_NE(paar.meldung.text().find("Aus fr nach de-ch"), std::string::npos);  // split at the first hyphen
  const auto leer = als_fehler(std::make_exception_ptr(VorlesenNichtBereit("paar_fehlt")));
  EXPECT_NE(leer.meldung.text().find("Aus  nach  kann"), std::string::npos);
  EXPECT_FALSE(fehler_aus(std::make_exception_ptr(std::runtime_error("x"))));
  EXPECT_FALSE(fehler_aus(std::make_exception_ptr(
      fs::filesystem_error("x", std::make_error_code(std::errc::permission_denied)))));
}

TEST(Umhuellt, PassesConverterErrorsAndCancelsAndKeepsTheCause) {
  const auto laeuft = [](auto werfen) {
    return umhuellt("_text_aus_bild", [werfen](const erkennung::Erkannt&, const ziele::Ziel&, const ziele::Optionen&,
                                               const ziele::Faehigkeiten&, const fs::path&,
                                               const ausfuehrung::Fortschritt&,
                                               const fehler::Abbruch&) -> std::vector<texte::T> { werfen(); return {}; });
  };
  const auto rufen = [](const arbeiter::Arbeiter& a) { a({}, {}, {}, {}, "x", {}, fehler::Abbruch()); };
  try {
    rufen(laeuft([] { throw OcrNichtBereit("modell_fehlt"); }));
    FAIL();
  } catch (const fehler::KonverterFehler& k) {
    EXPECT_EQ(k.meldung.k(), "tonwerk.m.modellOcr");
    EXPECT_EQ(k.code, "K-MODELL-FEHLT");
    ASSERT_TRUE(k.ursache);
    EXPECT_THROW(std::rethrow_exception(k.ursache), OcrNichtBereit);
  }
  EXPECT_THROW(rufen(laeuft([] { throw fehler::KonverterAbbruch(); })), fehler::KonverterAbbruch);
  try {
    rufen(laeuft([] { throw fehler::KonverterFehler(texte::T("a"), "", "K-EIGEN"); }));
  } catch (const fehler::KonverterFehler& k) {
    EXPECT_EQ(k.code, "K-EIGEN");
  }
  EXPECT_THROW(rufen(laeuft([] { throw std::logic_error("x"); })), std::logic_error);
}

TEST(Dauertext, MinutesAndTwoDigitSeconds) {
  const std::pair<double, const char*> faelle[] = {{0, "0:00"},     {59.4, "0:59"}, {59.6, "1:00"},   {61, "1:01"},
                                                   {2.5, "0:02"},   {3.5, "0:04"},  {3599.7, "60:00"}, {-3, "0:00"}};
  for (const auto& [s, text] : faelle) EXPECT_EQ(dauertext(s), text) << s;
  EXPECT_GE(kerne(), 1);
}

class Anmeldung : public ::testing::Test {
 protected:
  void TearDown() override {
    registry_setzen(std::nullopt);
    for (const auto& id : VERSTEHEN()) ziele_verstehen::entferne(id);
  }
  testing::tonwerk::Attrappe a;
};

TEST_F(Anmeldung, WithoutARegistryNothingAndNoLog) {
  auto fang = std::make_shared<testing::LogFang>();
  logging::get("konverter.ziele_tonwerk").add_handler(fang);
  registry_setzen(std::shared_ptr<const Registry>());
  EXPECT_TRUE(registriere_verstehen().empty());
  EXPECT_TRUE(angemeldete_verstehen().empty());
  EXPECT_TRUE(fang->zeilen().empty());
  // A failing one: no ids and one warning per question.
  Registry r;
  r.ist_verstehen = [](const std::string&) -> bool { throw std::runtime_error("weg"); };
  registry_setzen(std::make_shared<const Registry>(r));
  EXPECT_TRUE(angemeldete_verstehen().empty());
  EXPECT_EQ(fang->zeilen(), (std::vector<std::string>{"Registry von W1 nicht lesbar"}));
  logging::get("konverter.ziele_tonwerk").remove_handler(fang);
}

TEST_F(Anmeldung, RegistersOncePerIdAndChecksLikeTheOwnList) {
  EXPECT_EQ(registriere_verstehen(), VERSTEHEN());
  EXPECT_EQ(registriere_verstehen(), VERSTEHEN());
  int zahl = 0;
  for (const auto& z : ziele_verstehen::alle())
    if (ist_tonwerk(z->id)) ++zahl;
  EXPECT_EQ(zahl, 3);
  EXPECT_EQ(angemeldete_verstehen(), (std::set<std::string>(VERSTEHEN().begin(), VERSTEHEN().end())));
  const auto vorlesen = ziele_verstehen::finde("vorlesen");
  ASSERT_TRUE(vorlesen);
  EXPECT_EQ(vorlesen->ordnung, 50);
  EXPECT_EQ(vorlesen->endung, ".m4a");
  EXPECT_EQ(ziele_verstehen::finde("uebersetzt_hoeren")->typen.size(), 3u);
  erkennung::Erkannt html("x.html", erkennung::Typ::DOKUMENT, "html", "HTML");
  const auto p = vorlesen->pruefe(html);
  EXPECT_FALSE(p.ok);
  EXPECT_EQ(p.grund.text(), "Dieses Ziel passt nicht zu dieser Datei.");
  erkennung::Erkannt txt("x.txt", erkennung::Typ::DOKUMENT, "txt", "Text");
  const auto q = vorlesen->pruefe(txt);
  EXPECT_FALSE(q.ok);  // the voice is missing here
  EXPECT_EQ(q.grund.k(), alle_ziele_fuer(txt, ziele::faehigkeiten()).at(0).grund.k());
  EXPECT_TRUE(ziele_fuer(txt, ziele::faehigkeiten()).empty());  // the registry shows both now
}

}  // namespace
}  // namespace quorvel::konverter::ziele_tonwerk
