#include "files/abschrift/konverter_ziele.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "data_folders.h"
#include "files/abschrift/dienst.h"
#include "files/abschrift/sitzung_datei.h"
#include "files/konverter/ziele_tonwerk/ziele_tonwerk.h"
#include "test_files.h"
#include "ton_wav.h"

namespace quorvel::abschrift::konverter_ziele {
namespace {

namespace fs = std::filesystem;
using konverter::erkennung::Erkannt;
using konverter::erkennung::Typ;
using Json = nlohmann::ordered_json;

class KonverterZiele : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    dienst::dienst().setze({});
    dienst::dienst().aendere([this](dienst::Anbieter& a) {
      a.basis = [this] { return work() / "sitzungen"; };
      a.besitzer = [] { return std::string("konto"); };
      a.weg = [] {
        lauf::Weg w;
        w.erkenne = [](const std::vector<float>&) { return Json("Guten Tag"); };
        return w;
      };
      a.fertig = [this](const std::string& k) { gemeldet.push_back(k); };
    });
  }
  void TearDown() override {
    entferne_alle();
    konverter::ziele_tonwerk::transkribiere_setzen(std::nullopt);
    dienst::dienst().setze({});
    DataFolderTest::TearDown();
  }
  Erkannt erkannt(Typ typ, bool ton) {
    Erkannt e(work() / "x", typ, "", "x");
    e.hat_ton = ton;
    return e;
  }
  kv::VerstehenAuftrag auftrag(std::vector<fs::path> quellen, bool verlauf) {
    kv::VerstehenAuftrag a;
    a.quelle = quellen.front();
    a.quellen = quellen;
    if (verlauf) a.extra["verlauf"] = true;
    return a;
  }
  std::vector<std::string> gemeldet;
};

TEST_F(KonverterZiele, FiveTargetsInTheirOrderAndTheWorkshopsHook) {
  registriere_alle();
  registriere_alle();
  std::vector<std::string> ids;
  for (const auto& z : kv::ziele_fuer_erkannt(erkannt(Typ::AUDIO, true))) {
    if (z.id.rfind("v_", 0) == 0) {
      ids.push_back(z.id);
      EXPECT_TRUE(z.verfuegbar) << z.id;
    }
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"v_text", "v_srt", "v_vtt", "v_word", "v_md"}));
  EXPECT_TRUE(konverter::ziele_tonwerk::TRANSKRIBIERE());

  entferne_alle();
  EXPECT_FALSE(kv::finde("v_text"));
  EXPECT_FALSE(konverter::ziele_tonwerk::TRANSKRIBIERE());

  registriere_alle();
  konverter::ziele_tonwerk::transkribiere_setzen(
      konverter::ziele_tonwerk::Transkribiere([](auto&&...) { return std::string("fremd"); }));
  entferne_alle();
  EXPECT_TRUE(konverter::ziele_tonwerk::TRANSKRIBIERE()) << "another binding stays";
}

// The workshop's own Understand targets dock with the transcription's,
// listed after them, each once however often the converter registers; they
// leave with them.
TEST_F(KonverterZiele, TheWorkshopsThreeTargetsComeAndGoWithTheFive) {
  registriere_alle();
  registriere_alle();
  std::vector<std::pair<std::string, int>> reihe;
  for (const auto& z : kv::alle()) reihe.emplace_back(z->id, z->ordnung);
  const std::vector<std::pair<std::string, int>> erwartet = {{"v_text", 10},       {"v_srt", 11},    {"v_vtt", 12},
                                                             {"v_word", 13},       {"v_md", 14},     {"text_aus_bild", 40},
                                                             {"vorlesen", 50},     {"uebersetzt_hoeren", 60}};
  std::vector<std::pair<std::string, int>> unsere;
  for (const auto& r : reihe) {
    if (std::find(erwartet.begin(), erwartet.end(), r) != erwartet.end()) unsere.push_back(r);
  }
  EXPECT_EQ(unsere, erwartet);

  entferne_alle();
  for (const auto& [id, ordnung] : erwartet) EXPECT_FALSE(kv::finde(id)) << id;
}

TEST_F(KonverterZiele, AvailabilityFollowsSoundAndReadiness) {
  EXPECT_TRUE(pruefe(erkannt(Typ::AUDIO, true)).ok);
  const kv::Pruefung stumm = pruefe(erkannt(Typ::VIDEO, false));
  EXPECT_FALSE(stumm.ok);
  EXPECT_EQ(stumm.grund, "In diesem Video ist kein Ton.");
  dienst::dienst().aendere([](dienst::Anbieter& a) { a.weg = nullptr; });
  const kv::Pruefung nicht = pruefe(erkannt(Typ::VIDEO, true));
  EXPECT_FALSE(nicht.ok);
  EXPECT_EQ(nicht.grund.k(), "abschrift.m.nichtBereit");
}

TEST_F(KonverterZiele, TheRunFillsNinetySevenHundredthsOfTheBar) {
  std::vector<double> werte;
  const auto f = teil({[&](double w) { werte.push_back(w); }, {}}, ABSCHRIFT);
  for (double w : {0.0, 0.5, 1.0, 1.2}) f.wert(w);
  EXPECT_EQ(werte, (std::vector<double>{0.0, 0.5 * 0.97, 0.97, 0.97}));
  EXPECT_FALSE(f.phase);
}

TEST_F(KonverterZiele, AJobTranscribesExportsAndAgainOnlyExports) {
  const fs::path q = work() / "Urlaub.wav";
  testing::ton_wav(q, 16000, 1, 2.0);
  std::vector<double> werte;
  const konverter::ausfuehrung::Fortschritt melde{[&](double w) { werte.push_back(w); }, {}};
  const auto erst = fuehre_aus(auftrag({q}, true), melde, {}, "srt");
  ASSERT_EQ(erst.ausgaben.size(), 1u);
  EXPECT_EQ(erst.ausgaben[0], work() / "Urlaub.srt");
  EXPECT_NE(testing::read_file(erst.ausgaben[0]).find("Guten Tag"), std::string::npos);
  EXPECT_EQ(gemeldet, std::vector<std::string>{erst.sitzung_id});
  EXPECT_FALSE(sitzung_datei::lies(work() / "sitzungen" / erst.sitzung_id)->contains("teile")) << "one file is no history";
  EXPECT_LE(*std::max_element(werte.begin(), werte.end()), ABSCHRIFT);

  const auto zweit = fuehre_aus(auftrag({q}, false), melde, {}, "srt");
  EXPECT_EQ(zweit.ausgaben[0], work() / "Urlaub (2).srt");
  ASSERT_FALSE(zweit.hinweise.empty());
  EXPECT_EQ(zweit.hinweise.back().k(), "abschrift.h.schonFertig");
  EXPECT_EQ(zweit.sitzung_id, erst.sitzung_id);
}

TEST_F(KonverterZiele, TwoMessagesWithTheOptionAreOneHistoryAndALateCancelExportsNothing) {
  const fs::path a = work() / "PTT-20260101-WA0001.wav";
  const fs::path b = work() / "PTT-20260101-WA0002.wav";
  testing::ton_wav(a, 16000, 1, 1.0);
  testing::ton_wav(b, 16000, 1, 1.0);
  konverter::fehler::Abbruch abbruch;
  // Cancelled the moment the run says it is done.
  const konverter::ausfuehrung::Fortschritt melde{[](double) {}, [&](const konverter::texte::T& p) {
                                                    if (p.k() == "abschrift.phase.fertig") abbruch.setzen();
                                                  }};
  EXPECT_THROW(fuehre_aus(auftrag({a, b}, true), melde, abbruch, "txt"), konverter::fehler::KonverterAbbruch);
  EXPECT_TRUE(gemeldet.empty());
  EXPECT_FALSE(fs::exists(work() / "PTT-20260101-WA0001 (Verlauf).txt"));
  const fs::path ordner = fs::directory_iterator(work() / "sitzungen")->path();
  const Json kopf = *sitzung_datei::lies(ordner);
  EXPECT_EQ(kopf["teile"].size(), 2u);
  EXPECT_EQ(kopf["abschrift"]["zustand"], "fertig");

  const auto wieder = fuehre_aus(auftrag({a, b}, true), {}, {}, "txt");
  EXPECT_EQ(wieder.ausgaben[0], work() / "PTT-20260101-WA0001 (Verlauf).txt");
}

}  // namespace
}  // namespace quorvel::abschrift::konverter_ziele
