#include "files/sprecher/ablage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/atomic_file.h"
#include "data_folders.h"
#include "sessions/sitzung/ordner_sperre.h"
#include "test_files.h"

namespace quorvel::sprecher::ablage {
namespace {

namespace fs = std::filesystem;
using quorvel::testing::read_file;
using quorvel::testing::write_file;

Json J(const char* text) { return Json::parse(text); }

// Ten sentences a second apart, none with a speaker.
std::string zehn_saetze() {
  std::string s = R"({"saetze": [)";
  for (int i = 0; i < 10; ++i)
    s += (i ? ", " : "") + std::string(R"({"start_s": )") + std::to_string(i) + R"(, "ende_s": )" +
         std::to_string(i + 1) + R"(, "text": "t)" + std::to_string(i) + R"(", "spur": 1})";
  return s + "]}";
}

class SprecherAblage : public quorvel::testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    basis = work() / "sitzungen";
    fs::create_directories(basis);
  }
  void TearDown() override {
    atomic_file::set_fault_injector(nullptr);
    DataFolderTest::TearDown();
  }
  fs::path ordner(const std::string& k = "s1") const { return basis / k; }
  fs::path kopf(const std::string& k = "s1") const { return ordner(k) / META; }
  fs::path erk(const std::string& k = "s1") const { return ordner(k) / ERK_ORDNER / ERK_ERGEBNIS; }
  void sitzung(const std::string& kopf_text, const std::optional<std::string>& erk_text = std::nullopt) {
    write_file(kopf(), kopf_text);
    if (erk_text) write_file(erk(), *erk_text);
  }
  Json block_mit_s1() const {
    return J(R"({"segmente": [[0, 5, "S1"], [5, 10, "S2"]],
                 "liste": {"S1": {"name": "Sprecher 1", "farbe": "#7AA2F7", "eigen": false},
                           "S2": {"name": "Sprecher 2", "farbe": "#F7768E", "eigen": false}}})");
  }

  fs::path basis;
  SitzungsAblage ablage{fs::path()};
};

TEST_F(SprecherAblage, IdsOfTheWrongFormOpenNoFolder) {
  fs::create_directories(basis / "ohne");
  fs::create_directories(basis / "ordner" / META);
  write_file(basis / META, "{}");
  write_file(basis.parent_path() / META, "{}");
  const SitzungsAblage a(basis);
  for (const std::string& k : std::vector<std::string>{"", ".", "..", "../sitzungen", "a/b", "a\\b", "a b", std::string(121, 'x'), "ohne",
                              "ordner", "fehlt"}) {
    EXPECT_EQ(a.laden(k), std::nullopt) << k;
    EXPECT_EQ(a.audio_pfad(k), std::nullopt) << k;
    EXPECT_THROW(a.speichern(k, J("{}")), SitzungFehlt) << k;
  }
  write_file(basis / std::string(120, 'x') / META, "{}");
  EXPECT_NE(a.laden(std::string(120, 'x')), std::nullopt);
}

TEST_F(SprecherAblage, TheUsersNamesAreLaidOverTheBlock) {
  Json kopf_j = J(R"({"titel": "T", "sprecher_namen": {"S1": " Vizo ", "S2": "   ", "S7": "Gone"}})");
  kopf_j["sprecher"] = block_mit_s1();
  sitzung(kopf_j.dump());
  const SitzungsAblage a(basis);
  const auto d = a.laden("s1");
  ASSERT_TRUE(d);
  EXPECT_EQ((*d)["saetze"], Json::array());
  EXPECT_EQ((*d)["sprecher"]["liste"]["S1"], J(R"({"name": " Vizo ", "farbe": "#7AA2F7", "eigen": true})"));
  EXPECT_EQ((*d)["sprecher"]["liste"]["S2"], block_mit_s1()["liste"]["S2"]);

  // An unchanged save keeps the own name and drops the one of no speaker.
  a.speichern("s1", *d);
  EXPECT_EQ(read_file(kopf()),
            "{\n \"titel\": \"T\",\n \"sprecher_namen\": {\n  \"S1\": \" Vizo \"\n },\n \"sprecher\": {\n"
            "  \"segmente\": [\n   [\n    0,\n    5,\n    \"S1\"\n   ],\n   [\n    5,\n    10,\n    \"S2\"\n   ]\n  ],\n"
            "  \"liste\": {\n   \"S1\": {\n    \"name\": \" Vizo \",\n    \"farbe\": \"#7AA2F7\",\n    \"eigen\": true\n"
            "   },\n   \"S2\": {\n    \"name\": \"Sprecher 2\",\n    \"farbe\": \"#F7768E\",\n    \"eigen\": false\n"
            "   }\n  }\n }\n}");
  EXPECT_FALSE(fs::exists(erk()));
}

TEST_F(SprecherAblage, WithoutAnObjectListThereIsNoBlock) {
  sitzung(R"({"sprecher": {"liste": []}, "sprecher_namen": {"S1": "A"}})", zehn_saetze());
  const auto d = SitzungsAblage(basis).laden("s1");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->size(), 1U);
  EXPECT_EQ((*d)["saetze"].size(), 10U);
}

TEST_F(SprecherAblage, OwnNameRule) {
  struct Fall {
    const char* eintrag;
    bool eigen;
  } faelle[] = {
      {R"({"name": "Sprecher 3", "eigen": true})", true},  {R"({"name": "Sprecher 3"})", false},
      {R"({"name": "Anna"})", true},                       {R"({"name": "Anna", "eigen": false})", false},
      {R"({"name": "Anna", "eigen": 1})", false},          {R"({"name": "Anna", "eigen": "true"})", false},
  };
  for (const auto& f : faelle) EXPECT_EQ(_eigen("S3", J(f.eintrag)), f.eigen) << f.eintrag;
  // An empty name is never stored, whatever the rule says.
  sitzung("{}");
  const SitzungsAblage a(basis);
  a.speichern("s1", J(R"({"sprecher": {"liste": {"S1": {"name": "", "eigen": true}, "S2": {"name": "Bo"}}}})"));
  EXPECT_EQ(J(read_file(kopf()).c_str())["sprecher_namen"], J(R"({"S2": "Bo"})"));
}

TEST_F(SprecherAblage, UnassignedSentencesAreAssignedOnLoadOnly) {
  Json kopf_j = Json::object();
  kopf_j["sprecher"] = block_mit_s1();
  sitzung(kopf_j.dump(), zehn_saetze());
  const std::string kopf_vorher = read_file(kopf());
  const std::string erk_vorher = read_file(erk());
  const SitzungsAblage a(basis);
  const auto d = a.laden("s1");
  ASSERT_TRUE(d);
  EXPECT_EQ((*d)["saetze"][0]["sprecher"], "S1");
  EXPECT_EQ((*d)["saetze"][9]["sprecher"], "S2");
  EXPECT_EQ(read_file(kopf()), kopf_vorher);
  EXPECT_EQ(read_file(erk()), erk_vorher);

  Json eins = J(zehn_saetze().c_str());
  eins["saetze"][3]["sprecher"] = "S2";
  write_file(erk(), eins.dump());
  const auto e = a.laden("s1");
  EXPECT_EQ((*e)["saetze"], eins["saetze"]);
}

TEST_F(SprecherAblage, ResultFileIsCreatedOnlyForSentences) {
  sitzung("{}");
  const SitzungsAblage a(basis);
  a.speichern("s1", J(R"({"saetze": []})"));
  EXPECT_FALSE(fs::exists(erk()));
  Json fuenf = J(zehn_saetze().c_str());
  fuenf["saetze"].get_ref<Json::array_t&>().resize(5);
  a.speichern("s1", fuenf);
  EXPECT_EQ(J(read_file(erk()).c_str()), fuenf);
}

TEST_F(SprecherAblage, AnUnreadableResultIsNeverReplaced) {
  for (const char* erk_text : {"{kaputt", "[1, 2]", "\xEF\xBB\xBF{}"}) {
    sitzung(R"({"titel": "T"})", erk_text);
    const SitzungsAblage a(basis);
    const auto d = a.laden("s1");
    ASSERT_TRUE(d);
    EXPECT_EQ((*d)["saetze"], Json::array());
    try {
      a.speichern("s1", J(R"({"sprecher": {"liste": {}}})"));
      ADD_FAILURE() << erk_text;
    } catch (const DatenUngueltig& f) {
      EXPECT_STREQ(f.what(), "ergebnis_unlesbar");
    }
    EXPECT_EQ(read_file(kopf()), R"({"titel": "T"})");
    EXPECT_EQ(read_file(erk()), erk_text);
  }
}

TEST_F(SprecherAblage, SpeakersAreCopiedOnlyOntoTheSameSentences) {
  struct Fall {
    int anzahl;         // new sentences
    double verschiebung;  // added to every time of sentence 4
    bool ok;
  } faelle[] = {{10, 0.04, true}, {10, -0.04, true}, {10, 0.06, false}, {9, 0, false}, {0, 0, false}};
  for (const auto& f : faelle) {
    sitzung("{}", zehn_saetze());
    const std::string vorher = read_file(erk());
    Json neu = J(zehn_saetze().c_str());
    neu["saetze"].get_ref<Json::array_t&>().resize(static_cast<std::size_t>(f.anzahl));
    for (auto& s : neu["saetze"]) {
      s["sprecher"] = "S2";
      s["text"] = "anders";
    }
    if (f.anzahl > 4) neu["saetze"][4]["start_s"] = 4 + f.verschiebung;
    const SitzungsAblage a(basis);
    if (f.ok) {
      a.speichern("s1", neu);
      const Json erg = J(read_file(erk()).c_str());
      EXPECT_EQ(erg["saetze"][4], J(R"({"start_s": 4, "ende_s": 5, "text": "t4", "spur": 1, "sprecher": "S2"})"));
    } else {
      try {
        a.speichern("s1", neu);
        ADD_FAILURE() << f.anzahl << " " << f.verschiebung;
      } catch (const DatenUngueltig& e) {
        EXPECT_STREQ(e.what(), "saetze_veraendert");
      }
      EXPECT_EQ(read_file(erk()), vorher);
    }
  }
}

TEST_F(SprecherAblage, UnreadableTimesGiveNoVerdictAndEmptySpeakersAreRemoved) {
  Json gespeichert = J(zehn_saetze().c_str());
  gespeichert["saetze"][1]["sprecher"] = "S1";
  gespeichert["saetze"][2]["sprecher"] = "S1";
  sitzung(R"({"abschrift": {"zustand": "fertig"}})", gespeichert.dump());
  Json neu = gespeichert;
  neu["saetze"][0]["start_s"] = "keine Zahl";
  neu["saetze"][0]["ende_s"] = 99;
  neu["saetze"][1]["sprecher"] = "";
  neu["saetze"][2].erase("sprecher");
  neu["saetze"][3]["start_s"] = " 3.01 ";
  neu["saetze"][3]["sprecher"] = "S4";
  SitzungsAblage(basis).speichern("s1", neu);
  const Json erg = J(read_file(erk()).c_str());
  EXPECT_FALSE(erg["saetze"][1].contains("sprecher"));
  EXPECT_FALSE(erg["saetze"][2].contains("sprecher"));
  EXPECT_EQ(erg["saetze"][3], J(R"({"start_s": 3, "ende_s": 4, "text": "t3", "spur": 1, "sprecher": "S4"})"));
  EXPECT_EQ(erg["saetze"][0]["ende_s"], 1);
}

TEST_F(SprecherAblage, ARunningTranscriptionKeepsItsSentences) {
  for (const char* zustand : {"laeuft", "wartet"}) {
    sitzung(std::string(R"({"abschrift": {"zustand": ")") + zustand + R"("}})", zehn_saetze());
    const std::string vorher = read_file(erk());
    Json d = J(R"({"saetze": [1]})");
    d["sprecher"] = block_mit_s1();
    SitzungsAblage(basis).speichern("s1", d);
    EXPECT_EQ(read_file(erk()), vorher);
    EXPECT_EQ(J(read_file(kopf()).c_str())["sprecher"], block_mit_s1());
  }
}

TEST_F(SprecherAblage, AFailedWriteLeavesItsTargetAndNoWorkFile) {
  sitzung(R"({"titel": "T"})", zehn_saetze());
  write_file(fs::path(kopf().string() + WERKSTUECK), "alt");
  const std::string erk_vorher = read_file(erk());
  Json neu = J(zehn_saetze().c_str());
  neu["saetze"][0]["sprecher"] = "S1";
  neu["sprecher"] = block_mit_s1();
  // The header's rename is refused after the result file was replaced.
  atomic_file::set_fault_injector([&](atomic_file::Step s, const fs::path& ziel) {
    return s == atomic_file::Step::Rename && ziel == kopf() ? std::make_error_code(std::errc::permission_denied)
                                                             : std::error_code();
  });
  const SitzungsAblage a(basis);
  EXPECT_THROW(a.speichern("s1", neu), std::system_error);
  EXPECT_EQ(read_file(kopf()), R"({"titel": "T"})");
  EXPECT_FALSE(fs::exists(kopf().string() + WERKSTUECK));
  EXPECT_EQ(J(read_file(erk()).c_str())["saetze"][0]["sprecher"], "S1");

  atomic_file::set_fault_injector(nullptr);
  write_file(erk(), erk_vorher);
  write_file(fs::path(kopf().string() + WERKSTUECK), "alt");
  a.speichern("s1", neu);
  EXPECT_FALSE(fs::exists(kopf().string() + WERKSTUECK));
  EXPECT_FALSE(fs::exists(erk().string() + WERKSTUECK));
  EXPECT_EQ(J(read_file(kopf()).c_str())["sprecher"], block_mit_s1());
}

TEST_F(SprecherAblage, ABadListOrAHeldFolderWritesNothing) {
  sitzung(R"({"titel": "T"})");
  const SitzungsAblage a(basis, 0.05);
  EXPECT_THROW(a.speichern("s1", J(R"({"sprecher": {"liste": [1]}})")), std::invalid_argument);
  {
    const sitzung::OrdnerSperre andere(ordner());
    EXPECT_THROW(a.speichern("s1", J(R"({"sprecher": {"liste": {}}})")), sitzung::OrdnerBelegt);
    EXPECT_THROW(a.laden("s1"), sitzung::OrdnerBelegt);
  }
  EXPECT_EQ(read_file(kopf()), R"({"titel": "T"})");
  // Unknown fields keep their order and number forms; an empty save only
  // rewrites the header.
  sitzung(R"({"z": 1.0, "a": 5, "titel": "\u00e4"})");
  a.speichern("s1", J("{}"));
  EXPECT_EQ(read_file(kopf()), "{\n \"z\": 1.0,\n \"a\": 5,\n \"titel\": \"\xC3\xA4\"\n}");
}

TEST_F(SprecherAblage, AudioPathOnlyForAnExistingFile) {
  write_file(ordner() / "ton.wav", "x");
  write_file(work() / "weit.wav", "x");
  fs::create_directories(ordner() / "mappe");
  struct Fall {
    Json datei;
    std::optional<fs::path> pfad;
  } faelle[] = {
      {Json("ton.wav"), ordner() / "ton.wav"},
      {Json((work() / "weit.wav").string()), work() / "weit.wav"},
      {Json("fehlt.wav"), std::nullopt},
      {Json(""), std::nullopt},
      {Json(5), std::nullopt},
      {Json("mappe"), std::nullopt},
  };
  const SitzungsAblage a(basis);
  for (const auto& f : faelle) {
    sitzung(Json({{"datei", f.datei}}).dump());
    const auto p = a.audio_pfad("s1");
    EXPECT_EQ(p ? std::optional<fs::path>(*p) : std::nullopt, f.pfad) << f.datei;
  }
}

}  // namespace
}  // namespace quorvel::sprecher::ablage
