#include "files/konverter/ausfuehrung.h"
#include "files/konverter/ausgabe.h"
#include "files/konverter/ziele_verstehen.h"

#include <gtest/gtest.h>

#include <map>

#include "data_folders.h"
#include "konverter_korpus.h"
#include "test_files.h"

namespace quorvel::konverter::ausfuehrung {
namespace {

namespace fs = std::filesystem;
using fehler::KonverterFehler;
using texte::T;

ziele::Faehigkeiten alles() {
  ziele::Faehigkeiten f;
  f.h264 = "libx264";
  f.mpeg4 = f.vp9 = f.aac = f.opus = f.mp3 = f.flac = f.pcm = f.webp = f.avif = f.av_da = true;
  f.av1 = "libsvtav1";
  return f;
}

// Fake workers: each writes `bytes` bytes and notes that it ran.
class Laeufer : public quorvel::testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    fs::create_directories(work());
    arbeiter::Tabelle t;
    t.video_umwandeln = medien("video");
    t.ton_umwandeln = medien("ton");
    t.gif_umwandeln = medien("gif");
    t.bild_umwandeln = schreiber("bild");
    t.dokumente = [this](const std::string&, const std::string&, const fs::path&, const fs::path& aus) {
      gelaufen.push_back("dokument");
      testing::write_file(aus, std::string(bytes, 'd'));
      return std::vector<T>{};
    };
    arbeiter::tabelle_setzen(t);
  }
  void TearDown() override {
    arbeiter::tabelle_setzen(std::nullopt);
    ziele_verstehen::entferne("v_test");
    DataFolderTest::TearDown();
  }
  arbeiter::Arbeiter schreiber(std::string name) {
    return [this, name](const erkennung::Erkannt&, const ziele::Ziel&, const ziele::Optionen&,
                        const ziele::Faehigkeiten&, const fs::path& teil, const Fortschritt& m,
                        const fehler::Abbruch& a) {
      gelaufen.push_back(name);
      if (wirft) std::rethrow_exception(wirft);
      testing::write_file(teil, std::string(bytes, 'x'));
      if (m) m.wert(0.5);
      if (abbrechen_im_lauf) a.setzen();
      return std::vector<T>{};
    };
  }
  arbeiter::MedienArbeiter medien(std::string name) {
    return [w = schreiber(std::move(name))](const erkennung::Erkannt& e, const ziele::Ziel& z,
                                            const ziele::Optionen& o, const ziele::Faehigkeiten& f,
                                            const fs::path& teil, const Fortschritt& m, const fehler::Abbruch& a,
                                            std::optional<double> von, std::optional<double> laenge) {
      EXPECT_FALSE(von || laenge) << "the runner converts the whole file";
      return w(e, z, o, f, teil, m, a);
    };
  }
  // A PNG padded to `groesse` bytes: still read as the 32x32 picture.
  fs::path bild(std::uint64_t groesse) {
    std::string png = testing::read_file(testing::korpus::ordner() / "cover.png");
    png.resize(groesse, '\0');
    testing::write_file(work() / "bild.png", png);
    return work() / "bild.png";
  }
  fs::path kopie(const char* name) {
    fs::copy_file(testing::korpus::ordner() / name, work() / name, fs::copy_options::overwrite_existing);
    return work() / name;
  }
  int teile() const {
    int n = 0;
    for (const auto& e : fs::directory_iterator(work())) n += ausgabe::teilname_pid(e.path().filename().string()).has_value();
    return n;
  }
  std::string code_von(const Auftrag& a, const std::optional<fehler::Abbruch>& ab = std::nullopt,
                       ziele::Faehigkeiten f = alles()) {
    try {
      umwandeln(a, {}, ab, f);
    } catch (const KonverterFehler& e) {
      return e.code;
    } catch (const fehler::KonverterAbbruch&) {
      return "abbruch";
    }
    return "";
  }

  std::vector<std::string> gelaufen;
  std::size_t bytes = 10;
  std::exception_ptr wirft;
  bool abbrechen_im_lauf = false;
};

TEST_F(Laeufer, AWrongOrUnavailableTargetStopsBeforeAnyFile) {
  const auto quelle = kopie("film.mp4");
  ziele::Faehigkeiten ohne_vp9 = alles();
  ohne_vp9.vp9 = false;
  try {
    umwandeln(Auftrag(quelle, "webm"), {}, std::nullopt, ohne_vp9);
    ADD_FAILURE();
  } catch (const KonverterFehler& e) {
    EXPECT_EQ(e.code, "K-ZIEL");
    EXPECT_EQ(e.meldung.text(), "WebM ist in dieser Fassung noch nicht eingebaut.");
  }
  EXPECT_EQ(code_von(Auftrag(quelle, "png")), "K-ZIEL");
  EXPECT_EQ(code_von(Auftrag(quelle, "gibt-es-nicht")), "K-ZIEL");
  EXPECT_TRUE(gelaufen.empty());
  EXPECT_EQ(teile(), 0);
}

TEST_F(Laeufer, ACancelBeforeTheStartOpensNothing) {
  const auto quelle = kopie("film.mp4");
  const fehler::Abbruch ab;
  ab.setzen();
  EXPECT_EQ(code_von(Auftrag(quelle, "webm"), ab), "abbruch");
  EXPECT_TRUE(gelaufen.empty());
  EXPECT_EQ(teile(), 0);
  // A cancel while the worker runs: its part file goes.
  abbrechen_im_lauf = true;
  EXPECT_EQ(code_von(Auftrag(quelle, "webm"), fehler::Abbruch()), "abbruch");
  EXPECT_EQ(teile(), 0);
  EXPECT_EQ(fs::directory_iterator(work()) != fs::directory_iterator(), true);
}

TEST_F(Laeufer, TheWorkerForEachPairOfKindAndTarget) {
  const auto film = kopie("film.mp4");
  for (const auto& [ziel, worker] : std::vector<std::pair<const char*, const char*>>{
           {"mp3", "ton"}, {"gif", "gif"}, {"webm", "video"}, {"klein", "video"}}) {
    gelaufen.clear();
    bytes = 1;
    umwandeln(Auftrag(film, ziel), {}, std::nullopt, alles());
    EXPECT_EQ(gelaufen, std::vector<std::string>{worker}) << ziel;
  }
  gelaufen.clear();
  umwandeln(Auftrag(kopie("ton.wav"), "mp3"), {}, std::nullopt, alles());
  umwandeln(Auftrag(bild(500), "jpg"), {}, std::nullopt, alles());
  EXPECT_EQ(gelaufen, (std::vector<std::string>{"ton", "bild"}));
}

// "klein" must give a smaller file: equal size counts as not smaller.
TEST_F(Laeufer, TheMakeSmallerGuard) {
  struct Fall {
    const char* ziel;
    std::optional<double> mb;
    std::size_t ausgabe;
    const char* code;
  };
  const Fall faelle[] = {
      {"klein", std::nullopt, 500'000, "K-SCHON-KLEIN"},
      {"klein", std::nullopt, 499'999, ""},
      {"jpg", 0.2, 525'000, "K-SCHON-KLEIN"},  // a wished size below the source's
      {"jpg", 0.8, 525'000, ""},               // above it: no guard
      {"ico", 0.2, 525'000, ""},               // the target cannot honour a size
  };
  for (const auto& f : faelle) {
    const auto quelle = bild(500'000);
    Auftrag a(quelle, f.ziel);
    a.optionen.zielgroesse_mb = f.mb;
    bytes = f.ausgabe;
    EXPECT_EQ(code_von(a), f.code) << f.ziel << " " << f.ausgabe;
    EXPECT_EQ(teile(), 0);
    EXPECT_EQ(fs::file_size(quelle), 500'000u);
  }
}

TEST_F(Laeufer, SizeHints) {
  struct Fall {
    const char* ziel;
    std::size_t ausgabe;
    std::optional<std::int64_t> prozent;
  };
  const Fall faelle[] = {
      {"jpg", 1'234'000, 23},
      {"jpg", 1'125'000, 12},  // exactly 12.5 %: to the even neighbour
      {"ico", 1'234'000, std::nullopt},
      {"jpg", 1'000'000, std::nullopt},
  };
  for (const auto& f : faelle) {
    bytes = f.ausgabe;
    const auto r = umwandeln(Auftrag(bild(1'000'000), f.ziel), {}, std::nullopt, alles());
    if (!f.prozent) {
      EXPECT_TRUE(r.hinweise.empty()) << f.ausgabe;
    } else {
      ASSERT_EQ(r.hinweise.size(), 1u);
      EXPECT_EQ(r.hinweise[0].k(), "konv.h.groesserAlsOriginal");
      EXPECT_EQ(texte::als_dict(r.hinweise[0])["p"]["prozent"], std::to_string(*f.prozent));
    }
    fs::remove(r.ausgabe);
  }
  // Sound with a wished size of 2 MB: up to 2,100,000 bytes it is kept.
  const auto ton = kopie("ton.wav");
  for (const auto& [groesse, hinweise] : std::vector<std::pair<std::size_t, std::vector<std::string>>>{
           {2'100'000, {"konv.h.groesserAlsOriginal"}},
           {2'100'001, {"konv.h.groesserAlsOriginal", "konv.h.groesserGewuenscht"}}}) {
    bytes = groesse;
    Auftrag a(ton, "mp3");
    a.optionen.zielgroesse_mb = 2.0;
    const auto r = umwandeln(a, {}, std::nullopt, alles());
    std::vector<std::string> keys;
    for (const auto& h : r.hinweise) keys.push_back(h.k());
    EXPECT_EQ(keys, hinweise) << groesse;
  }
}

TEST_F(Laeufer, FailuresOfTheWorkerKeepTheirCodeAndLeaveNoPartFile) {
  const auto quelle = bild(500);
  struct Fall {
    std::exception_ptr fehler;
    const char* code;
  };
  const Fall faelle[] = {
      {std::make_exception_ptr(fs::filesystem_error("w", work() / "x", std::make_error_code(std::errc::no_space_on_device))),
       "K-PLATZ"},
      {std::make_exception_ptr(KonverterFehler(T("k.eigen", "Eigen"), "", "K-EIGEN")), "K-EIGEN"},
      {std::make_exception_ptr(std::logic_error("kaputt")), "K-UNBEKANNT"},
  };
  for (const auto& f : faelle) {
    wirft = f.fehler;
    EXPECT_EQ(code_von(Auftrag(quelle, "jpg")), f.code);
    EXPECT_EQ(teile(), 0);
  }
}

TEST_F(Laeufer, AResultAndTheProgressOfADocumentJob) {
  testing::write_file(work() / "notiz.txt", "Hallo");
  std::vector<double> werte;
  const auto r = umwandeln(Auftrag(work() / "notiz.txt", "html"), Fortschritt{[&](double w) { werte.push_back(w); }, {}},
                           std::nullopt, alles());
  EXPECT_EQ(werte, (std::vector<double>{0.0, 0.1, 1.0}));
  EXPECT_EQ(r.ausgabe, work() / "notiz (umgewandelt).html");
  EXPECT_EQ(r.groesse_vorher, 5u);
  EXPECT_EQ(r.groesse_nachher, 10u);
  EXPECT_EQ(r.gruppe, "umwandeln");
  EXPECT_GE(r.sekunden, 0.0);
  EXPECT_EQ(testing::read_file(work() / "notiz.txt"), "Hallo");
}

TEST_F(Laeufer, AnUnderstandTargetRunsThroughTheRegistry) {
  testing::write_file(work() / "notiz.txt", "Hallo");
  ziele_verstehen::VerstehenZiel z;
  z.id = "v_test";
  z.name = T("x.v_test", "Test");
  z.endung = ".txt";
  z.typen = {erkennung::Typ::DOKUMENT};
  std::string gesehen;
  z.ausfuehren = [&](const ziele_verstehen::VerstehenAuftrag& a, const Fortschritt&, const fehler::Abbruch&) {
    gesehen = a.ziel_id + "/" + a.auftrag_id;
    return std::optional<ziele_verstehen::VerstehenErgebnis>(ziele_verstehen::VerstehenErgebnis{{}, "s1", {T("h")}});
  };
  ziele_verstehen::registriere(z);
  Auftrag a(work() / "notiz.txt", "v_test");
  a.id = "auftrag1";
  const auto r = umwandeln(a, {}, std::nullopt, alles());
  EXPECT_EQ(gesehen, "v_test/auftrag1");
  EXPECT_EQ(r.ausgabe, work() / "notiz.txt");
  EXPECT_TRUE(r.ausgaben.empty());
  EXPECT_EQ(r.gruppe, "verstehen");
  EXPECT_EQ(r.sitzung_id, "s1");
  EXPECT_EQ(r.groesse_nachher, 5u);
}

TEST(Auftrag, FreshIdsAndOwnExtras) {
  Auftrag a("x", "mp4"), b("x", "mp4");
  EXPECT_NE(a.id, b.id);
  EXPECT_EQ(a.id.size(), 12u);
  EXPECT_EQ(a.id.find_first_not_of("0123456789abcdef"), std::string::npos);
  a.extra["k"] = 1;
  EXPECT_TRUE(b.extra.empty());
  EXPECT_EQ(b.namensart, "umgewandelt");
  EXPECT_FALSE(b.ausgabe_ordner);
  EXPECT_EQ(b.optionen, ziele::Optionen{});
}

TEST(Ergebnis, SavingsAndSmaller) {
  struct Fall {
    std::uint64_t vorher, nachher;
    bool kleiner;
    double ersparnis;
  };
  for (const auto& f : {Fall{0, 5, false, 0.0}, Fall{10'000'000, 6'000'000, true, 0.4},
                        Fall{10'000'000, 15'000'000, false, -0.5}, Fall{7, 7, false, 0.0}}) {
    Ergebnis r;
    r.groesse_vorher = f.vorher;
    r.groesse_nachher = f.nachher;
    EXPECT_EQ(r.kleiner(), f.kleiner);
    EXPECT_DOUBLE_EQ(r.ersparnis(), f.ersparnis);
  }
  EXPECT_EQ(Ergebnis{}.gruppe, "umwandeln");
}

}  // namespace
}  // namespace quorvel::konverter::ausfuehrung
