#include "fixture.h"

namespace quorvel::parakeet_provision::testing {
namespace {

class ParakeetWegeTest : public PufferTest {
 protected:
  static Quelle fremd() { return {"eigene_quelle", {}, std::nullopt}; }
  static std::vector<Weg> wege(const std::vector<Quelle>& quellen) {
    std::vector<Weg> w;
    for (const auto& q : quellen) w.push_back(*q.weg);
    return w;
  }
};

TEST_F(ParakeetWegeTest, EmptyBufferPutsTheSingleFilesFirstAndSaysWhy) {
  EXPECT_EQ(wege(_reihe_nach_kosten(MODELL, dl, leer)), (std::vector<Weg>{Weg::Hf, Weg::Zip}));
  EXPECT_NE(log().find("[----] parakeet: " + MODELL +
                       ": die Einzeldateien kostet zusammen 671211520 Byte weniger als das geschnuerte Paket "
                       "(Leitung 670619803 statt 670906523, Platte 670638080 statt 1341562880) - die Einzeldateien "
                       "geht zuerst\n"),
            std::string::npos)
      << log();
}

TEST_F(ParakeetWegeTest, RuntimeHasTheOnePackedRouteWithoutALogLine) {
  EXPECT_EQ(wege(_reihe_nach_kosten(laufzeit_asset(), dl, leer)), (std::vector<Weg>{Weg::Zip}));
  EXPECT_EQ(log(), "");
}

TEST_F(ParakeetWegeTest, FinishedArchiveGoesFirstAlthoughItNeedsMoreDisk) {
  puffer(MODELL, 670638577);
  auto reihe = _reihe_nach_kosten(MODELL, dl, leer);
  EXPECT_EQ(wege(reihe), (std::vector<Weg>{Weg::Zip, Weg::Hf}));
  EXPECT_GT(*_bedarf(reihe[0], dl, MODELL, leer), *_bedarf(reihe[1], dl, MODELL, leer));
  EXPECT_EQ(log(), "");
}

TEST_F(ParakeetWegeTest, TiesGoToTheSmallerDiskThenToThePackedRoute) {
  puffer(MODELL, 100);  // both routes then need no line at all
  for (const auto& [name, pin] : models_catalog::katalog().PARAKEET_HF_DATEIEN) puffer(name, pin.size);
  ASSERT_EQ(*_leitung(_quelle_zip(), dl, MODELL, leer), 0);
  ASSERT_EQ(*_leitung(_quelle_hf(), dl, MODELL, leer), 0);
  EXPECT_EQ(_guenstigster_weg(dl, MODELL, leer, {{_quelle_zip(), 10}, {_quelle_hf(), 10}}).weg, Weg::Zip);
  EXPECT_EQ(_guenstigster_weg(dl, MODELL, leer, {{_quelle_zip(), 11}, {_quelle_hf(), 10}}).weg, Weg::Hf);
}

TEST_F(ParakeetWegeTest, AfterAFullDiskOnlyAReallyCheaperSourceIsTaken) {
  EXPECT_TRUE(_lohnt_wechsel(_quelle_zip(), _quelle_hf(), dl, MODELL, leer));
  EXPECT_NE(log().find(": der Platz reicht fuer diesen Weg nicht; die naechste Quelle kostet zusammen 671211520 "
                       "Byte weniger (Leitung 670619803 statt 670906523, Platte 670638080 statt 1341562880) - sie wird "
                       "genommen"),
            std::string::npos)
      << log();
  EXPECT_FALSE(_lohnt_wechsel(_quelle_hf(), _quelle_zip(), dl, MODELL, leer));
  EXPECT_NE(log().find("Byte MEHR (Leitung 670906523 statt 670619803, Platte 1341562880 statt 670638080). Es bleibt "
                       "bei der Absage, damit der Nutzer die 670638080 Byte freiraeumen kann, statt unbemerkt mehr zu "
                       "laden\n"),
            std::string::npos)
      << log();
  const auto zeilen = log();
  EXPECT_TRUE(_lohnt_wechsel(fremd(), _quelle_zip(), dl, MODELL, leer));
  _umweg_melden(fremd(), _quelle_zip(), dl, MODELL, leer);
  EXPECT_EQ(log(), zeilen);  // a source the tables do not know costs no line
}

TEST_F(ParakeetWegeTest, ForcedDetourLogsOnlyWhenItCostsMore) {
  _umweg_melden(_quelle_zip(), _quelle_hf(), dl, MODELL, leer);
  EXPECT_EQ(log(), "");
  _umweg_melden(_quelle_hf(), _quelle_zip(), dl, MODELL, leer);
  EXPECT_NE(log().find(MODELL + ": das geschnuerte Paket kostet zusammen 671211520 Byte MEHR als die Einzeldateien "
                                "(Leitung 670906523 statt 670619803, Platte 1341562880 statt 670638080) - es bleibt "
                                "nur dieser Weg"),
            std::string::npos)
      << log();
}

TEST_F(ParakeetWegeTest, FinalDiskFullErrorNamesTheCheapestSourcesFigures) {
  auto voll = [](std::int64_t noetig, std::int64_t frei) {
    return downloader::DownloadError("voll", downloader::GRUND_PLATTE_VOLL, noetig, frei);
  };
  struct Fall {
    const char* was;
    std::vector<std::pair<std::int64_t, std::int64_t>> fehler;  // (noetig, line bytes)
    std::int64_t letzter_noetig;
    std::string grund;
    std::int64_t erwartet;
  };
  const Fall faelle[] = {
      {"the last one was dearer", {{1000, 500}, {900, 5000}}, 900, "platte_voll", 1000},
      {"the last one was the cheapest", {{1000, 5000}, {900, 500}}, 900, "platte_voll", 900},
      {"the last failure is no full disk", {{1000, 500}}, 0, "netz", 0},
      {"no record with a figure", {{0, 5}}, 77, "platte_voll", 77},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.was);
    std::vector<Platznot> platznot;
    for (const auto& [noetig, leitung] : f.fehler) {
      platznot.emplace_back(std::make_exception_ptr(voll(noetig, noetig / 10)), leitung);
    }
    downloader::DownloadError e("zuletzt", f.grund, f.letzter_noetig, 1);
    _billigste_platznot(e, platznot);
    EXPECT_EQ(e.noetig, f.erwartet);
    EXPECT_STREQ(e.what(), "zuletzt");
  }
}

TEST_F(ParakeetWegeTest, RouteNamesForLogLines) {
  EXPECT_EQ(_wegname(_quelle_zip()), "das geschnuerte Paket");
  EXPECT_EQ(_wegname(_quelle_hf()), "die Einzeldateien");
  EXPECT_EQ(_wegname(fremd()), "eigene_quelle");
}

}  // namespace
}  // namespace quorvel::parakeet_provision::testing
