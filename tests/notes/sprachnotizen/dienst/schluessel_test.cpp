#include "dienst_fixture.h"
#include "notes/sprachnotizen/groq/geheimnis.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <system_error>

namespace quorvel::sprachnotizen::dienst {
namespace {

class KaputterSpeicher final : public groq::Schluesselspeicher {
 public:
  void speichern(groq::GeheimnisPtr) override { throw std::system_error(std::make_error_code(std::errc::io_error), "x"); }
  groq::GeheimnisPtr lesen() override { throw std::system_error(std::make_error_code(std::errc::io_error), "x"); }
  void loeschen() override {}
};

class Schluessel : public Dienst {
 protected:
  std::shared_ptr<SprachnotizDienst> mit(const std::string& erkennung, const std::string& titel_ki) {
    auto o = optionen();
    o.einstellungen = Dienst::mit([&](Einstellungen& e) {
      e.erkennung = erkennung;
      e.titel_ki = titel_ki;
    });
    o.umgebung->groq_basis = "http://127.0.0.1:9/openai/v1";
    return bauen(std::move(o));
  }
};

TEST_F(Schluessel, TheCloudRecognisesOnlyWhenChosenAndAKeyIsStored) {
  auto lokal = mit("Lokal", "Lokal");
  lokal->schluessel_setzen("  gsk_abc123\t");
  EXPECT_TRUE(lokal->schluessel_vorhanden());
  EXPECT_EQ(lokal->groq(), nullptr);

  auto wolke = mit("Groq", "Lokal");
  EXPECT_EQ(wolke->groq(), nullptr);
  wolke->schluessel_setzen("gsk_abc123");
  auto a = wolke->groq();
  auto b = wolke->groq();
  ASSERT_NE(a, nullptr);
  EXPECT_NE(a, b);
  wolke->schluessel_entfernen();
  EXPECT_EQ(wolke->groq(), nullptr);
  wolke->schluessel_entfernen();  // nothing stored is no error
}

TEST_F(Schluessel, StoringAndRemovingRebuildTheCloudTitleGiver) {
  auto d = mit("Lokal", "Groq");
  EXPECT_EQ(d->titelgeber()->name(), "ohne-ki");
  d->schluessel_setzen("gsk_abc123");
  EXPECT_EQ(d->titelgeber()->name(), "groq-titel");
  d->schluessel_entfernen();
  EXPECT_EQ(d->titelgeber()->name(), "ohne-ki");
}

TEST_F(Schluessel, ARefusedKeyLeavesTheStoredOne) {
  auto d = mit("Groq", "Lokal");
  d->schluessel_setzen("gsk_alt");
  const std::pair<std::string, const char*> faelle[] = {
      {" \t ", "Der Schlüssel ist leer"},
      {"gsk_a b", "Das sieht nicht nach einem Schlüssel aus"},
      {std::string(513, 'k'), "Das sieht nicht nach einem Schlüssel aus"},
  };
  for (const auto& [text, satz] : faelle) {
    try {
      d->schluessel_setzen(text);
      ADD_FAILURE() << "stored";
    } catch (const groq::UngueltigerSchluessel& f) {
      EXPECT_STREQ(f.what(), satz);
    }
  }
  EXPECT_NO_THROW(d->schluessel_setzen(std::string(512, 'k')));
  EXPECT_TRUE(d->schluessel_vorhanden());
}

TEST_F(Schluessel, TheCheckNeverRaisesAndNeverShowsTheKey) {
  auto d = mit("Groq", "Lokal");
  EXPECT_EQ(d->schluessel_pruefen(), (std::pair<bool, std::string>{false, "Es ist noch kein Schlüssel gespeichert"}));
  d->schluessel_setzen("gsk_geheim42");
  const auto [ok, satz] = d->schluessel_pruefen();
  EXPECT_FALSE(ok);
  EXPECT_EQ(satz.rfind("Groq ist nicht erreichbar, der Schlüssel wurde nicht geprüft (", 0), 0u) << satz;
  EXPECT_EQ(satz.find("gsk_geheim42"), std::string::npos);

  auto o = optionen();
  o.umgebung->schluessel = std::make_shared<KaputterSpeicher>();
  auto kaputt = bauen(std::move(o));
  EXPECT_FALSE(kaputt->schluessel_vorhanden());
  EXPECT_EQ(kaputt->groq(), nullptr);
  EXPECT_EQ(kaputt->schluessel_pruefen(), (std::pair<bool, std::string>{false, "Der Schlüssel ließ sich nicht lesen"}));
}

}  // namespace
}  // namespace quorvel::sprachnotizen::dienst
