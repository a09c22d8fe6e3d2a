#include "files/abschrift/saetze.h"

#include <gtest/gtest.h>

#include "data_folders.h"
#include "files/abschrift/sitzung_datei.h"
#include "test_files.h"
#include "ton_wav.h"

namespace quorvel::abschrift::saetze {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

std::vector<Satz> reihe(std::initializer_list<std::tuple<double, double, std::string>> l) {
  std::vector<Satz> s;
  for (const auto& [a, e, t] : l) s.push_back({a, e, t});
  return s;
}

TEST(AlsAbsaetze, PausesOfTwoSecondsAndSixHundredCharactersSplit) {
  EXPECT_EQ(als_absaetze(reihe({{0.0, 1.0, "Eins."}, {3.0, 4.0, "Zwei."}})), "Eins.\n\nZwei.");
  EXPECT_EQ(als_absaetze(reihe({{0.0, 1.0, "Eins."}, {2.9, 4.0, "Zwei."}})), "Eins. Zwei.");
  EXPECT_EQ(als_absaetze(reihe({{0.0, 10.0, "a"}, {1.0, 2.0, "b"}, {4.5, 5.0, "c"}})), "a b\n\nc");
  EXPECT_EQ(als_absaetze({}), "");
  EXPECT_EQ(als_absaetze(reihe({{50.0, 51.0, "  erst \n "}, {51.0, 52.0, "   "}})), "erst");

  const std::string lang(590, 'x');
  EXPECT_EQ(als_absaetze(reihe({{0, 1, lang}, {1, 2, std::string(9, 'y')}})), lang + " " + std::string(9, 'y'));
  EXPECT_EQ(als_absaetze(reihe({{0, 1, lang}, {1, 2, std::string(10, 'y')}})), lang + "\n\n" + std::string(10, 'y'));
  const std::string umlaute(590, 'a');
  const std::string mit_ae = std::string("ä") + std::string(8, 'y');  // 9 code points, 10 bytes
  EXPECT_EQ(als_absaetze(reihe({{0, 1, umlaute}, {1, 2, mit_ae}})), umlaute + " " + mit_ae);
  const std::string riesig(700, 'z');
  EXPECT_EQ(als_absaetze(reihe({{0, 1, "kurz"}, {1, 2, riesig}, {2, 3, "danach"}})),
            "kurz\n\n" + riesig + "\n\ndanach");
}

class SaetzeFuerDatei : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    quelle = work() / "notiz.wav";
    testing::ton_wav(quelle, 16000, 1, 1.0);
    d.aendere([this](dienst::Anbieter& a) {
      a.basis = [this] { return work() / "sitzungen"; };
      a.besitzer = [] { return std::string("konto"); };
      a.weg = [] { return lauf::Weg{}; };
      a.fertig = [this](const std::string& k) { gemeldet.push_back(k); };
    });
  }
  // A finished recording of the file, as an earlier run left it.
  void fertig_mit(const Json& saetze) {
    lauf::Optionen o;
    o.erkennung_fabrik = [](const fs::path&, const fs::path& ordner) -> std::shared_ptr<lauf::Erkennungslauf> {
      throw std::logic_error(ordner.string());
    };
    try {
      lauf::schreibe_ab({quelle}, work() / "sitzungen", "konto", o);
    } catch (const fehler::AbschriftFehler&) {
    }
    const fs::path ordner = fs::directory_iterator(work() / "sitzungen")->path();
    testing::write_file(ordner / "erkennung" / "ergebnis.json", Json({{"fehler_stellen", 0}, {"saetze", saetze}}).dump());
    sitzung_datei::aendere(ordner, Json::parse(R"({"abschrift": {"zustand": "fertig"}})"));
  }
  fs::path quelle;
  dienst::Dienst d;
  std::vector<std::string> gemeldet;
};

TEST_F(SaetzeFuerDatei, StoredSentencesComeBackCleanAndInOrder) {
  fertig_mit(Json::parse(R"([
    {"start_s": 5.0, "ende_s": 3.0, "text": " \t fünf \n  Uhr "},
    {"start_s": 1.0, "ende_s": 2.0, "text": "erst"},
    {"start_s": 1.0, "ende_s": 1.5, "text": "gleich"},
    {"start_s": "bald", "ende_s": 9.0, "text": "ohne Zeit"},
    {"start_s": 7.0, "ende_s": 8.0, "text": "   "},
    {"start_s": 8.0, "text": "ohne Ende"}])"));
  const auto s = saetze_fuer_datei(quelle, {}, {}, &d);
  const std::vector<Satz> erwartet = {
      {0.0, 0.0, "ohne Zeit"}, {1.0, 2.0, "erst"}, {1.0, 1.5, "gleich"}, {5.0, 5.0, "fünf Uhr"}, {8.0, 8.0, "ohne Ende"}};
  EXPECT_EQ(s, erwartet);
  ASSERT_EQ(gemeldet.size(), 1u);
  EXPECT_EQ(text_fuer_datei(quelle, "fr", {}, {}, &d), text_fuer_datei(quelle, std::nullopt, {}, {}, &d));
}

TEST_F(SaetzeFuerDatei, AServiceThatIsNotReadyStartsNothing) {
  d.aendere([](dienst::Anbieter& a) { a.bereit = []() -> std::pair<bool, lauf::T> { return {false, lauf::T()}; }; });
  try {
    saetze_fuer_datei(quelle, {}, {}, &d);
    FAIL();
  } catch (const fehler::AbschriftFehler& f) {
    EXPECT_EQ(f.code, "A-NICHT-BEREIT");
    EXPECT_EQ(f.meldung.k(), "abschrift.m.nichtBereit");
  }
  EXPECT_FALSE(fs::exists(work() / "sitzungen"));
  EXPECT_FALSE(bereit(&d).first);
}

TEST_F(SaetzeFuerDatei, TheSessionsRecognitionRunsThroughThePathOfTheService) {
  testing::ton_wav(quelle, 16000, 1, 3.0);
  int aufrufe = 0;
  d.aendere([&](dienst::Anbieter& a) {
    a.weg = [&] {
      lauf::Weg w;
      w.erkenne = [&](const std::vector<float>& ton) {
        ++aufrufe;
        EXPECT_FALSE(ton.empty());
        return Json("  Hallo   Welt ");
      };
      return w;
    };
    a.nachbearbeite = [] { return dienst::Nachbearbeite([](const std::string& s) { return s + "!"; }); };
  });
  const std::string text = text_fuer_datei(quelle, std::nullopt, {}, {}, &d);
  EXPECT_GT(aufrufe, 0);
  EXPECT_NE(text.find("Hallo Welt!"), std::string::npos) << text;
  const int vorher = aufrufe;
  EXPECT_EQ(text_fuer_datei(quelle, std::nullopt, {}, {}, &d), text);
  EXPECT_EQ(aufrufe, vorher) << "a finished transcript is only read";
}

}  // namespace
}  // namespace quorvel::abschrift::saetze
