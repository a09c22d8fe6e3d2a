#include "files/konverter/ziele_tonwerk/ziele_tonwerk.h"

#include <gtest/gtest.h>

#include "attrappe.h"
#include "data_folders.h"
#include "test_files.h"

namespace quorvel::konverter::ziele_tonwerk {
namespace {

namespace fs = std::filesystem;
using erkennung::Typ;
using testing::tonwerk::alle_encoder;
using testing::tonwerk::Attrappe;

erkennung::Erkannt datei(Typ typ, const char* format, bool ton = false, bool bild = false, fs::path pfad = "x") {
  erkennung::Erkannt e(pfad, typ, format, format);
  e.hat_ton = ton;
  e.hat_bild = bild;
  e.breite = 640;
  e.hoehe = 360;
  e.dauer = 10.0;
  return e;
}

struct Zeile {
  std::string id;
  bool verfuegbar;
  std::string grund;  // key
  std::string endung;
};
std::vector<Zeile> zeilen(const std::vector<ziele::Ziel>& z) {
  std::vector<Zeile> aus;
  for (const auto& x : z) aus.push_back({x.id, x.verfuegbar, x.grund.k(), x.endung});
  return aus;
}
bool operator==(const Zeile& a, const Zeile& b) {
  return a.id == b.id && a.verfuegbar == b.verfuegbar && a.grund == b.grund && a.endung == b.endung;
}
void PrintTo(const Zeile& z, std::ostream* os) { *os << z.id << "/" << z.verfuegbar << "/" << z.grund << "/" << z.endung; }

class Liste : public ::testing::Test {
 protected:
  void SetUp() override { registry_setzen(std::shared_ptr<const Registry>()); }  // no registry: everything listed here
  void TearDown() override { registry_setzen(std::nullopt); }
  Attrappe a;
};

TEST_F(Liste, KindsModelsEncodersPlanAndHook) {
  const auto f = alle_encoder();
  ziele::Faehigkeiten stumm = f;
  stumm.aac = stumm.mp3 = false;
  const auto leer = std::vector<Zeile>{};
  // Nothing present.
  EXPECT_EQ(zeilen(alle_ziele_fuer(datei(Typ::BILD, "png"), f)),
            (std::vector<Zeile>{{"text_aus_bild", false, "tonwerk.m.modellOcr", ".txt"}}));
  EXPECT_EQ(zeilen(alle_ziele_fuer(datei(Typ::DOKUMENT, "txt"), f)),
            (std::vector<Zeile>{{"vorlesen", false, "tonwerk.m.modellStimme", ".m4a"},
                                {"uebersetzt_hoeren", false, "tonwerk.m.modellStimme", ".m4a"}}));
  EXPECT_EQ(zeilen(alle_ziele_fuer(datei(Typ::DOKUMENT, "html"), f)), leer);
  EXPECT_EQ(zeilen(alle_ziele_fuer(datei(Typ::TABELLE, "csv"), f)), leer);
  EXPECT_EQ(zeilen(alle_ziele_fuer(datei(Typ::AUDIO, "mp3", false), f)), leer);
  // Voice and encoder, no translation model; then the en->de model alone is enough.
  a.stimme = true;
  a.setzen();
  EXPECT_EQ(zeilen(alle_ziele_fuer(datei(Typ::DOKUMENT, "docx"), f)),
            (std::vector<Zeile>{{"vorlesen", true, "", ".m4a"},
                                {"uebersetzt_hoeren", false, "tonwerk.m.modellUebersetzung", ".m4a"}}));
  a.en_de = true;
  a.setzen();
  EXPECT_TRUE(alle_ziele_fuer(datei(Typ::DOKUMENT, "pdf"), f)[1].verfuegbar);
  // No speech encoder: ".mp3" and the encoder reason, whatever is present.
  EXPECT_EQ(zeilen(alle_ziele_fuer(datei(Typ::DOKUMENT, "md"), stumm)),
            (std::vector<Zeile>{{"vorlesen", false, "tonwerk.m.encoderFehlt", ".mp3"},
                                {"uebersetzt_hoeren", false, "tonwerk.m.encoderFehlt", ".mp3"}}));
  // Sound: without the transcription hook, then with it.
  EXPECT_EQ(zeilen(alle_ziele_fuer(datei(Typ::AUDIO, "mp3", true), f)),
            (std::vector<Zeile>{{"stille", false, "tonwerk.m.modellVad", ".mp3"},
                                {"aufraeumen", true, "", ".mp3"},
                                {"uebersetzt_hoeren", false, "tonwerk.m.abschriftFehlt", ".m4a"}}));
  transkribiere_setzen([](const fs::path&, const std::optional<std::string>&, const fehler::Abbruch&,
                          const std::function<void(double)>&) { return std::string("Hallo"); });
  a.vad = true;
  a.setzen();
  const auto ton = alle_ziele_fuer(datei(Typ::AUDIO, "wma", true), f);
  EXPECT_EQ(zeilen(ton), (std::vector<Zeile>{{"stille", true, "", ".m4a"},
                                             {"aufraeumen", true, "", ".m4a"},
                                             {"uebersetzt_hoeren", true, "", ".m4a"}}));
  EXPECT_FALSE(ton[2].nur_ton);
  // Video with sound and picture, then without sound.
  const auto film = alle_ziele_fuer(datei(Typ::VIDEO, "mp4", true, true), f);
  ASSERT_EQ(film.size(), 4u);
  EXPECT_EQ(film[3].id, "untertitel");
  EXPECT_TRUE(film[2].nur_ton);
  EXPECT_EQ(film[2].ausgabe_typ, Typ::AUDIO);
  EXPECT_EQ(zeilen(alle_ziele_fuer(datei(Typ::VIDEO, "mp4", false, true), f)),
            (std::vector<Zeile>{{"untertitel", true, "", ".mp4"}}));
  // No plan on this PC.
  a.mit_plan = false;
  a.setzen();
  EXPECT_EQ(zeilen(alle_ziele_fuer(datei(Typ::VIDEO, "mp4", true, true), f)),
            (std::vector<Zeile>{{"stille", false, "tonwerk.m.encoderFehlt", ".m4a"},
                                {"aufraeumen", false, "tonwerk.m.encoderFehlt", ".m4a"},
                                {"uebersetzt_hoeren", true, "", ".m4a"},
                                {"untertitel", false, "tonwerk.m.encoderFehlt", ".mp4"}}));
  auto kaputt = datei(Typ::VIDEO, "mp4", true, true);
  kaputt.lesbar = false;
  EXPECT_TRUE(alle_ziele_fuer(kaputt, f).empty());
  EXPECT_FALSE(ziel_versteckt(kaputt, "schnitt", f));
}

TEST_F(Liste, SubtitleNoteFollowsTheFileBesideTheVideo) {
  const fs::path d = testing::fresh_directory("srt");
  // Characters that file patterns treat specially are plain here.
  const fs::path video = d / "Urlaub [2024]*.mp4";
  testing::write_file(video, "");
  const auto e = datei(Typ::VIDEO, "mp4", false, true, video);
  EXPECT_EQ(alle_ziele_fuer(e, alle_encoder()).at(0).hinweis.k(), "tonwerk.h.srtFehlt");
  testing::write_file(d / "Urlaub [2024]x.srt", "");  // another name: still missing
  EXPECT_FALSE(finde_srt_neben(video));
  testing::write_file(d / "Urlaub [2024]*.fr.srt", "");
  testing::write_file(d / "Urlaub [2024]*.de.srt", "");
  EXPECT_EQ(finde_srt_neben(video), d / "Urlaub [2024]*.de.srt");
  EXPECT_TRUE(alle_ziele_fuer(e, alle_encoder()).at(0).hinweis.empty());
  testing::write_file(d / "Urlaub [2024]*.srt", "");
  EXPECT_EQ(finde_srt_neben(video), d / "Urlaub [2024]*.srt");
}

TEST_F(Liste, HiddenCutTargetOnlyByItsIdAndOnlyForMedia) {
  const auto f = alle_encoder();
  EXPECT_FALSE(ziel_versteckt(datei(Typ::AUDIO, "mp3", true), "stille", f));
  EXPECT_FALSE(ziel_versteckt(datei(Typ::BILD, "png"), "schnitt", f));
  const auto s = ziel_versteckt(datei(Typ::AUDIO, "flac", true), "schnitt", f);
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->verfuegbar);
  EXPECT_EQ(s->endung, ".flac");
  a.mit_plan = false;
  a.setzen();
  const auto ohne = ziel_versteckt(datei(Typ::VIDEO, "mp4", true, true), "schnitt", f);
  ASSERT_TRUE(ohne);
  EXPECT_FALSE(ohne->verfuegbar);
  EXPECT_EQ(ohne->grund.k(), "tonwerk.m.encoderFehlt");
  for (const auto& z : alle_ziele_fuer(datei(Typ::VIDEO, "mp4", true, true), f)) EXPECT_NE(z.id, "schnitt");
}

TEST_F(Liste, RegisteredUnderstandTargetsLeaveTheOwnList) {
  Registry r;
  r.ist_verstehen = [](const std::string& id) { return id == "vorlesen"; };
  r.registriere = [](ziele_verstehen::VerstehenZiel) {};
  registry_setzen(std::make_shared<const Registry>(r));
  a.stimme = true;
  a.setzen();
  const auto e = datei(Typ::DOKUMENT, "txt");
  ASSERT_EQ(ziele_fuer(e, alle_encoder()).size(), 1u);
  EXPECT_EQ(ziele_fuer(e, alle_encoder())[0].id, "uebersetzt_hoeren");
  EXPECT_EQ(alle_ziele_fuer(e, alle_encoder()).size(), 2u);
  // A failing registry hides nothing.
  r.ist_verstehen = [](const std::string&) -> bool { throw std::runtime_error("kaputt"); };
  registry_setzen(std::make_shared<const Registry>(r));
  EXPECT_EQ(ziele_fuer(e, alle_encoder()).size(), 2u);
}

TEST_F(Liste, FailingChecksAndPlansCountAsAbsentAndNeverThrow) {
  auto d = a.dienste();
  d.ocr_da = []() -> bool { throw std::runtime_error("platte weg"); };
  d.plan_fuer = [](const erkennung::Erkannt&, const ziele::Faehigkeiten&, const ziele::Optionen&,
                   bool) -> std::optional<Plan> { throw std::invalid_argument("kein Ziel"); };
  dienste_setzen(d);
  EXPECT_EQ(zeilen(alle_ziele_fuer(datei(Typ::BILD, "png"), alle_encoder())),
            (std::vector<Zeile>{{"text_aus_bild", false, "tonwerk.m.modellOcr", ".txt"}}));
  const auto film = alle_ziele_fuer(datei(Typ::VIDEO, "mp4", true, true), alle_encoder());
  ASSERT_EQ(film.size(), 4u);
  EXPECT_FALSE(film[0].verfuegbar || film[1].verfuegbar || film[3].verfuegbar);
  EXPECT_FALSE(ziel_versteckt(datei(Typ::AUDIO, "mp3", true), "schnitt", alle_encoder())->verfuegbar);
}

TEST(Optionswerte, ZahlAndEndungSprache) {
  using J = nlohmann::ordered_json;
  struct Fall {
    J wert;
    double erwartet;
  };
  const Fall faelle[] = {{"1.25", 1.25}, {" 7 ", 1.8}, {"abc", 1.0}, {nullptr, 1.0}, {J::array(), 1.0},
                         {"nan", 1.0},   {0.1, 0.6},  {"-inf", 0.6}, {1e308 * 10, 1.8}, {true, 1.0}};
  for (const auto& f : faelle) EXPECT_EQ(zahl(J{{"g", f.wert}}, "g", 1.0, 0.6, 1.8), f.erwartet) << f.wert.dump();
  EXPECT_EQ(zahl(J::object(), "g", 9.0, 0.6, 1.8), 9.0);  // missing: the default, unbounded
  EXPECT_EQ(zahl(J::array(), "g", 9.0, 0.6, 1.8), 9.0);

  auto f = alle_encoder();
  EXPECT_EQ(endung_sprache(f, J{{"format", "MP3"}}), (std::pair<std::string, std::string>{".mp3", "mp3"}));
  EXPECT_EQ(endung_sprache(f, J{{"format", "ogg"}}), (std::pair<std::string, std::string>{".m4a", "m4a"}));
  EXPECT_EQ(endung_sprache(f, J::object()).first, ".m4a");
  f.mp3 = false;
  EXPECT_EQ(endung_sprache(f, J{{"format", "mp3"}}).first, ".m4a");
  f.aac = false;
  EXPECT_EQ(endung_sprache(f, J{{"format", "m4a"}}).first, ".mp3");
  ziele::Optionen o;
  o.extra = J::array();
  EXPECT_TRUE(extra(o).is_object() && extra(o).empty());
}

}  // namespace
}  // namespace quorvel::konverter::ziele_tonwerk
