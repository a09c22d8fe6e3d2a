#include "files/abschrift/export.h"

#include <gtest/gtest.h>

#include "core/file_ops.h"
#include "data_folders.h"
#include "files/abschrift/sitzung_datei.h"
#include "test_files.h"

namespace quorvel::abschrift::export_ {
namespace {

namespace sd = sitzung_datei;
using fehler::AbschriftFehler;
using testing::read_file;
using testing::write_file;

ExportOptionen nach(const fs::path& ziel) {
  ExportOptionen o;
  o.ziel_ordner = ziel;
  return o;
}
ExportOptionen ersatz(const fs::path& ordner) {
  ExportOptionen o;
  o.ersatz_ordner = ordner;
  return o;
}
ExportOptionen ohne_zusammenfassung() {
  ExportOptionen o;
  o.mit_zusammenfassung = false;
  return o;
}

Json satz(double start, const std::string& text, const char* sprecher = nullptr) {
  Json s = {{"spur", "datei"}, {"start_s", start}, {"ende_s", start + 1.0}, {"text", text}};
  if (sprecher) s["sprecher"] = sprecher;
  return s;
}

class Export : public testing::DataFolderTest {
 protected:
  void TearDown() override {
    file_ops::set_fault_injector({});
    DataFolderTest::TearDown();
  }
  fs::path aufnahme(const Json& kopf, const Json& saetze) {
    const fs::path o = work() / "sitzungen" / "k1";
    sd::schreibe(o, kopf);
    if (!saetze.is_null()) write_file(o / "erkennung" / "ergebnis.json", Json({{"version", 1}, {"saetze", saetze}}).dump());
    return o;
  }
  Json kopf_fuer(const fs::path& quelle) const {
    return {{"version", 1},
            {"herkunft", "datei"},
            {"begonnen", "2026-03-14T09:05:00+01:00"},
            {"dauer_s", 12.0},
            {"datei", quelle.string()},
            {"original", {{"pfad", quelle.string()}}}};
  }
  std::string code_von(const std::function<void()>& f) {
    try {
      f();
    } catch (const AbschriftFehler& e) {
      return e.code + "|" + e.technisch;
    }
    return "kein Fehler";
  }
};

TEST_F(Export, FormatsAreNormalisedAndUnknownOnesRefused) {
  struct Fall {
    const char* ein;
    const char* key;
  };
  for (const Fall& f : {Fall{"SRT", "srt"}, Fall{".srt", "srt"}, Fall{"..Srt", "srt"}, Fall{"Word", "docx"},
                        Fall{".DOCX", "docx"}, Fall{"Markdown", "md"}, Fall{"pdf", "pdf"}, Fall{"txt", "txt"},
                        Fall{"text", ""}, Fall{"html", ""}, Fall{"doc", ""}, Fall{"", ""}}) {
    EXPECT_EQ(format_schluessel(f.ein), f.key) << f.ein;
  }
  EXPECT_EQ(code_von([&] { exportiere(work(), ".HTML"); }), "A-FORMAT|html");
}

TEST_F(Export, SubtitlesGoBesideTheVideoUnderAFreeName) {
  const fs::path film = work() / "Filme" / "Urlaub.mp4";
  write_file(film, "film");
  const fs::path o = aufnahme(kopf_fuer(film), Json::array({satz(0.0, "Hallo am Strand")}));
  const Exportiert erst = exportiere(o, "srt");
  EXPECT_EQ(erst, (Exportiert{work() / "Filme" / "Urlaub.srt", "srt", false}));
  const std::string inhalt = read_file(erst.pfad);
  EXPECT_NE(inhalt.find("00:00:00,000 --> 00:00:01,000"), std::string::npos);
  const Exportiert zweit = exportiere(o, "SRT");
  EXPECT_EQ(zweit.pfad, work() / "Filme" / "Urlaub (2).srt");
  EXPECT_EQ(read_file(erst.pfad), inhalt);

  const Exportiert dort = exportiere(o, "txt", nach(work() / "woanders"));
  EXPECT_EQ(dort.pfad, work() / "woanders" / "Urlaub.txt");
}

TEST_F(Export, ARecordingWithoutSourceGoesToTheStandardFolderUnderItsTitle) {
  Json kopf = {{"version", 1}, {"titel", "Planung"}, {"begonnen", "kaputt"}};
  const fs::path o = aufnahme(kopf, Json::array({satz(0.0, "eins")}));
  const Exportiert e = exportiere(o, "md");
  EXPECT_EQ(e.pfad.filename(), "Planung.md");
  EXPECT_EQ(e.pfad.parent_path().filename(), "Quorvel");
  kopf.erase("titel");
  sd::schreibe(o, kopf);
  EXPECT_EQ(exportiere(o, "md").pfad.filename(), "Abschrift.md");
}

TEST_F(Export, AJointHistoryGetsAMarkerBeforeEachMessage) {
  Json kopf = kopf_fuer(work() / "a" / "Sprachnachricht 1.ogg");
  kopf["teile"] = Json::parse(R"([
    {"pfad": "/x/a/Sprachnachricht 1.ogg", "name": "Sprachnachricht 1.ogg", "beginn": "2026-03-14T09:05:00+01:00", "versatz_s": 0.0},
    {"pfad": "/x/a/zwei.ogg", "beginn": "kein Datum", "versatz_s": 3.0},
    {"pfad": "/x/a/drei.ogg", "name": "drei.ogg", "versatz_s": "nein"},
    {"pfad": "/x/a/vier.ogg", "name": "vier.ogg", "beginn": "2026-03-14T10:00:00", "versatz_s": 7.5}])");
  const Json saetze = Json::array({satz(0.0, "eins"), satz(3.0, "zwei"), satz(8.0, "vier")});
  const Json m = mit_marken(saetze, kopf);
  std::vector<std::string> texte;
  for (const auto& s : m) texte.push_back(s["text"].get<std::string>());
  EXPECT_EQ(texte, (std::vector<std::string>{"Sprachnachricht 1.ogg (2026-03-14 09:05)", "eins", "zwei.ogg", "zwei",
                                             "vier.ogg (2026-03-14 10:00)", "vier"}));
  EXPECT_EQ(m[4], Json::parse(R"j({"spur": "marke", "start_s": 7.5, "ende_s": 8.5, "text": "vier.ogg (2026-03-14 10:00)"})j"));

  write_file(work() / "a" / "Sprachnachricht 1.ogg", "x");
  kopf["teile"][0]["pfad"] = (work() / "a" / "Sprachnachricht 1.ogg").string();
  const fs::path o = aufnahme(kopf, saetze);
  const Exportiert e = exportiere(o, "vtt");
  EXPECT_EQ(e.pfad, work() / "a" / "Sprachnachricht 1 (Verlauf).vtt");
  EXPECT_NE(read_file(e.pfad).find("Sprachnachricht 1.ogg (2026-03-14 09:05)"), std::string::npos);

  kopf["teile"] = Json::array({kopf["teile"][0]});
  EXPECT_EQ(mit_marken(saetze, kopf), saetze);
  sd::schreibe(o, kopf);
  EXPECT_EQ(exportiere(o, "vtt").pfad.filename(), "Sprachnachricht 1.vtt");
}

TEST_F(Export, NothingToSaveOrNoRecordingFailsClearly) {
  const fs::path quelle = work() / "q.m4a";
  Json kopf = kopf_fuer(quelle);
  kopf["teile"] = Json::parse(R"([{"pfad": "/a.ogg", "versatz_s": 0}, {"pfad": "/b.ogg", "versatz_s": 2}])");
  const fs::path o = aufnahme(kopf, nullptr);
  EXPECT_EQ(code_von([&] { exportiere(o, "txt"); }), "A-KEIN-TEXT|k1");
  write_file(o / "erkennung" / "ergebnis.json", R"({"saetze": []})");
  EXPECT_EQ(code_von([&] { exportiere(o, "txt"); }), "A-KEIN-TEXT|k1");
  EXPECT_EQ(code_von([&] { exportiere(work() / "weg", "txt"); }), "A-SITZUNG|weg");
  EXPECT_FALSE(fs::exists(work() / "q.txt"));
}

TEST_F(Export, TheSummaryAndSpeakerNamesGoWhereTheFormatTakesThem) {
  const fs::path quelle = work() / "Treffen.m4a";
  Json kopf = kopf_fuer(quelle);
  kopf["sprecher_namen"] = {{"S1", "Anna"}};
  const fs::path o = aufnahme(kopf, Json::array({satz(0.0, "Hallo", "S1"), satz(2.0, "Servus", "S2")}));
  write_file(o / "zusammenfassung.json",
             R"({"version": 1, "zusammenfassung": {"titel": "T", "worum": "Es ging um das Budget.", "punkte": []}})");
  const std::string mit = read_file(exportiere(o, "txt").pfad);
  EXPECT_NE(mit.find("Es ging um das Budget."), std::string::npos);
  EXPECT_NE(mit.find("Anna"), std::string::npos);
  EXPECT_NE(mit.find("Sprecher 2"), std::string::npos);
  EXPECT_EQ(read_file(exportiere(o, "txt", ohne_zusammenfassung()).pfad).find("Budget"), std::string::npos);
  EXPECT_EQ(read_file(exportiere(o, "srt").pfad).find("Budget"), std::string::npos);
  write_file(o / "zusammenfassung.json", R"({"zusammenfassung": [1]})");
  EXPECT_EQ(read_file(exportiere(o, "md").pfad).find("Budget"), std::string::npos);
}

TEST_F(Export, AFolderThatRefusesTheFileSendsItToTheFallback) {
  const fs::path quelle = work() / "nur_lesen" / "Vortrag.m4a";
  write_file(quelle, "x");
  const fs::path o = aufnahme(kopf_fuer(quelle), Json::array({satz(0.0, "eins")}));
  std::vector<fs::path> verweigert;
  file_ops::set_fault_injector([&](file_ops::Op op, const fs::path& p) -> std::error_code {
    if (op == file_ops::Op::CreateDirectories && (p == quelle.parent_path() || p == work() / "ersatz_kaputt")) {
      verweigert.push_back(p);
      return std::make_error_code(std::errc::read_only_file_system);
    }
    return {};
  });
  const Exportiert e = exportiere(o, "txt", ersatz(work() / "ersatz"));
  EXPECT_EQ(e, (Exportiert{work() / "ersatz" / "Vortrag.txt", "txt", true}));
  EXPECT_EQ(exportiere(o, "txt").pfad.parent_path().filename(), "Quorvel");

  EXPECT_EQ(code_von([&] { exportiere(o, "txt", ersatz(work() / "ersatz_kaputt")); }).substr(0, 12),
            "A-SPEICHERN|");
  EXPECT_TRUE(fs::is_empty(quelle.parent_path()) || fs::directory_iterator(quelle.parent_path())->path() == quelle);
  EXPECT_FALSE(fs::exists(work() / "ersatz_kaputt"));
}

}  // namespace
}  // namespace quorvel::abschrift::export_
