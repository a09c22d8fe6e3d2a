#include "files/sprecher/konverter_ziel.h"

#include <gtest/gtest.h>

#include <string>

#include "data_folders.h"
#include "files/sprecher/angebot.h"
#include "files/sprecher/modelle.h"
#include "konverter_korpus.h"
#include "scoped_env.h"
#include "test_files.h"

namespace quorvel::sprecher::konverter_ziel {
namespace {

namespace fs = std::filesystem;
namespace zv = kv::ziele_verstehen;
using kv::fehler::KonverterAbbruch;
using kv::fehler::KonverterFehler;
using trennung::Ergebnis;
using trennung::LaufOptionen;
using trennung::Segment;

Json J(const char* t) { return Json::parse(t); }

class SprecherZiel : public quorvel::testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    fs::create_directories(work());
    quelle = work() / "gespraech.wav";
    quorvel::testing::korpus::ffmpeg(
        {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=16000:duration=1", quelle.string()});
    ergebnis.segmente = {{0.0, 4.2, "S1"}, {4.2, 9.8, "S2"}};
    setze_trennung_fabrik([this] {
      return [this](std::span<const float> audio, const LaufOptionen& o) {
        gesehen_anzahl = o.anzahl;
        samples = audio.size();
        if (o.fortschritt) o.fortschritt(0.5, "stimmen");
        if (waehrend) waehrend();
        return ergebnis;
      };
    });
  }
  void TearDown() override {
    setze_trennung_fabrik({});
    setze_saetze_quelle({});
    setze_uebersetzer({});
    DataFolderTest::TearDown();
  }
  zv::VerstehenErgebnis lauf(const Json& extra = Json::object()) {
    zv::VerstehenAuftrag a;
    a.quelle = quelle;
    a.extra = extra;
    kv::ausfuehrung::Fortschritt m;
    m.wert = [this](double w) { werte.push_back(w); };
    m.phase = [this](const kv::fehler::T& t) { phasen.push_back(t.k()); };
    const auto r = ausfuehren(a, m, abbruch);
    return *r;
  }
  // Nothing but the source: no output and no part file.
  void nur_die_quelle() {
    int n = 0;
    for (const auto& e : fs::directory_iterator(work())) {
      ++n;
      EXPECT_EQ(e.path(), quelle);
    }
    EXPECT_EQ(n, 1);
  }
  fs::path quelle;
  Ergebnis ergebnis;
  std::optional<double> gesehen_anzahl;
  std::size_t samples = 0;
  std::function<void()> waehrend;
  kv::fehler::Abbruch abbruch;
  std::vector<double> werte;
  std::vector<std::string> phasen;
};

TEST_F(SprecherZiel, WithoutSentencesEachSpeakersTimeSpans) {
  const auto r = lauf();
  ASSERT_EQ(r.ausgaben.size(), 1U);
  EXPECT_EQ(r.ausgaben[0], work() / "gespraech (umgewandelt).txt");
  EXPECT_EQ(quorvel::testing::read_file(r.ausgaben[0]),
            "Sprecher 1: [00:00:00 \u2192 00:00:04]\nSprecher 2: [00:00:04 \u2192 00:00:10]\n");
  ASSERT_EQ(r.hinweise.size(), 1U);
  EXPECT_EQ(r.hinweise[0].k(), "sprecher_ziel_ohne_text");
  EXPECT_EQ(samples, 16000U);
  EXPECT_EQ(phasen, (std::vector<std::string>{"sprecher_phase_laden", "sprecher_phase_trennen"}));
  EXPECT_EQ(werte, (std::vector<double>{0.4, 1.0}));
  ergebnis.segmente.clear();
  EXPECT_EQ(quorvel::testing::read_file(lauf().ausgaben[0]), "\n");
}

TEST_F(SprecherZiel, WithSentencesOneParagraphPerSpeaker) {
  setze_saetze_quelle([this](const fs::path& p, const kv::ausfuehrung::Fortschritt& m, const kv::fehler::Abbruch&) {
    EXPECT_EQ(p, quelle);
    m.wert(0.5);
    return J(R"([{"start_s": 0.5, "ende_s": 2.0, "text": "Hallo"}, {"start_s": 2.1, "ende_s": 3.0, "text": "du"},
                 {"start_s": 3.5, "ende_s": 3.6, "text": "   "}, {"start_s": 4.5, "ende_s": 6.0, "text": "Ja"}])");
  });
  const auto r = lauf();
  EXPECT_EQ(quorvel::testing::read_file(r.ausgaben[0]), "Sprecher 1: Hallo du\n\nSprecher 2: Ja\n");
  EXPECT_TRUE(r.hinweise.empty());
  EXPECT_EQ(werte, (std::vector<double>{0.4, 0.84, 1.0}));
  EXPECT_EQ(phasen.back(), "sprecher_phase_text");
}

TEST_F(SprecherZiel, ATranscriptErrorGivesTheTimeSpansWithItsReason) {
  for (const char* grund : {"Die Erkennung ist nicht bereit.", ""}) {
    setze_saetze_quelle([grund](const fs::path&, const kv::ausfuehrung::Fortschritt&, const kv::fehler::Abbruch&) -> Json {
      throw KonverterFehler(kv::fehler::T("a.nb", grund), "", "A-NICHT-BEREIT");
    });
    const auto r = lauf();
    EXPECT_EQ(quorvel::testing::read_file(r.ausgaben[0]).substr(0, 12), "Sprecher 1: ");
    ASSERT_EQ(r.hinweise.size(), std::string(grund).empty() ? 1U : 2U) << grund;
    if (*grund) {
      EXPECT_EQ(r.hinweise[1], grund);
    }
    fs::remove(r.ausgaben[0]);
  }
}

TEST_F(SprecherZiel, ACancelAnywhereLeavesNoFile) {
  struct Fall {
    const char* wo;
    std::function<void()> vorbereiten;
  } faelle[] = {
      {"vor dem Lesen", [this] { abbruch.setzen(); }},
      {"beim Trennen",
       [this] {
         waehrend = [this] {
           abbruch.setzen();
           throw fehler::SprecherFehler("abgebrochen");
         };
       }},
      {"nach dem Trennen", [this] { waehrend = [this] { abbruch.setzen(); }; }},
      {"bei den Saetzen",
       [] {
         setze_saetze_quelle([](const fs::path&, const kv::ausfuehrung::Fortschritt&, const kv::fehler::Abbruch& a) -> Json {
           a.setzen();
           a.pruefen();
           return Json::array();
         });
       }},
  };
  for (const auto& f : faelle) {
    abbruch = kv::fehler::Abbruch();
    waehrend = {};
    setze_saetze_quelle({});
    f.vorbereiten();
    EXPECT_THROW(lauf(), KonverterAbbruch) << f.wo;
    nur_die_quelle();
  }
}

TEST_F(SprecherZiel, SeparationErrorsBecomeConverterErrors) {
  struct Fall {
    const char* code;
    const char* key;
    const char* k_code;
  } faelle[] = {
      {"rechnen", "sprecher_ziel_fehler", "K-SPRECHER-RECHNEN"},
      {"abgebrochen", "sprecher_ziel_fehler", "K-SPRECHER-ABGEBROCHEN"},
      {"zu_gross", "sprecher_fehler_gross", "K-SPRECHER-ZU_GROSS"},
      {"eigenes_fehlt", "sprecher_fehler_eigenes", "K-SPRECHER-EIGENES_FEHLT"},
      {"speicher", "sprecher_fehler_speicher", "K-SPRECHER-SPEICHER"},
  };
  for (const auto& f : faelle) {
    const std::string code = f.code;
    waehrend = [code] { throw fehler::SprecherFehler(code, "innen"); };
    try {
      lauf();
      ADD_FAILURE() << f.code;
    } catch (const KonverterFehler& e) {
      EXPECT_EQ(e.code, f.k_code);
      EXPECT_EQ(e.meldung.k(), f.key);
      EXPECT_EQ(e.technisch, f.code);
    }
    nur_die_quelle();
  }
}

TEST_F(SprecherZiel, OnlyAWholeCountFromOneToEightIsPassedOn) {
  struct Fall {
    Json extra;
    std::optional<double> anzahl;
  } faelle[] = {{J(R"({"anzahl": 3})"), 3.0}, {J(R"({"anzahl": 0})"), std::nullopt}, {J(R"({"anzahl": 9})"), std::nullopt},
                {J(R"({"anzahl": "3"})"), std::nullopt}, {J(R"({"anzahl": 2.0})"), std::nullopt},
                {J(R"([3])"), std::nullopt}, {J("{}"), std::nullopt}};
  for (const auto& f : faelle) {
    const auto r = lauf(f.extra);
    EXPECT_EQ(gesehen_anzahl, f.anzahl) << f.extra;
    fs::remove(r.ausgaben[0]);
  }
}

TEST_F(SprecherZiel, RegisteredOnlyWhileOffered) {
  const quorvel::testing::EnvRestore env({std::string(angebot::UMGEBUNG), std::string(modelle::UMGEBUNG)});
  zv::entferne(std::string(ZIEL_ID));
  ::setenv(std::string(angebot::UMGEBUNG).c_str(), "nein", 1);
  EXPECT_FALSE(registriere());
  EXPECT_EQ(zv::finde(std::string(ZIEL_ID)), nullptr);
  ::setenv(std::string(angebot::UMGEBUNG).c_str(), "ja", 1);
  EXPECT_TRUE(registriere());
  EXPECT_TRUE(registriere());
  const auto z = zv::finde(std::string(ZIEL_ID));
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(z->ordnung, 20);
  EXPECT_EQ(z->name.k(), "sprecher_ziel_name");
  EXPECT_EQ(z->typen, (std::set<kv::erkennung::Typ>{kv::erkennung::Typ::AUDIO, kv::erkennung::Typ::VIDEO}));
  int gleiche = 0;
  for (const auto& ziel : zv::alle()) gleiche += ziel->id == ZIEL_ID;
  EXPECT_EQ(gleiche, 1);
  // No own voice-print model chosen: not available.
  ::setenv(std::string(modelle::UMGEBUNG).c_str(), (work() / "modelle").c_str(), 1);
  const auto p = pruefe(kv::erkennung::Erkannt());
  EXPECT_FALSE(p.ok);
  EXPECT_EQ(p.grund, "Die Sprechermodelle sind noch nicht geladen.");
  // Through the registry, with this test's engine.
  zv::VerstehenAuftrag a;
  a.quelle = quelle;
  const auto r = zv::ausfuehren(std::string(ZIEL_ID), a, {}, abbruch);
  EXPECT_EQ(r.ausgaben.size(), 1U);
  zv::entferne(std::string(ZIEL_ID));
}

TEST(SprecherZielText, TimesAndTemplates) {
  struct Fall {
    double s;
    const char* t;
  } faelle[] = {{725.4, "00:12:05"}, {0.5, "00:00:00"}, {1.5, "00:00:02"}, {2.5, "00:00:02"},
                {59.5, "00:01:00"},  {-3, "00:00:00"},  {360000, "100:00:00"}};
  for (const auto& f : faelle) EXPECT_EQ(_zeit(f.s), f.t) << f.s;
  EXPECT_EQ(vorlage_ui(), "Sprecher {n}");
  for (const auto& [antwort, vorlage] :
       {std::pair<std::optional<std::string>, std::string>{"Speaker {n}", "Speaker {n}"},
        {"Speaker", "Sprecher {n}"},
        {std::nullopt, "Sprecher {n}"}}) {
    setze_uebersetzer([antwort](std::string_view k) {
      EXPECT_EQ(k, "sprecher_label");
      return antwort;
    });
    EXPECT_EQ(vorlage_ui(), vorlage);
  }
  setze_uebersetzer([](std::string_view) -> std::optional<std::string> { throw std::runtime_error("x"); });
  EXPECT_EQ(vorlage_ui(), "Sprecher {n}");
  setze_uebersetzer({});
  // Equal overlap goes to S1; 0.8 s from an edge is near enough, 1.2 s is not.
  const std::vector<Segment> segs = {{0, 2, "S1"}, {2, 4, "S2"}};
  EXPECT_EQ(text_aus(segs, J(R"([{"start_s": 1, "ende_s": 3, "text": "beide"}])")), "Sprecher 1: beide\n");
  EXPECT_EQ(text_aus(segs, J(R"([{"start_s": 4.7, "ende_s": 4.9, "text": "nah"}])")), "Sprecher 2: nah\n");
  EXPECT_EQ(text_aus(segs, J(R"([{"start_s": 5.1, "ende_s": 5.3, "text": "fern"}])")), "fern\n");
  EXPECT_EQ(text_aus(segs, std::nullopt, "Gast {n}"), "Gast 1: [00:00:00 \u2192 00:00:02]\nGast 2: [00:00:02 \u2192 00:00:04]\n");
}

}  // namespace
}  // namespace quorvel::sprecher::konverter_ziel
