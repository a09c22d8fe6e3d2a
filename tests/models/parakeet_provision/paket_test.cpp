#include "fixture.h"
#include "core/json_text.h"
#include "models/asr_integrity.h"
#include "models/model_manager/koordination.h"

namespace quorvel::parakeet_provision::testing {
namespace {

using Host = quorvel::testing::FakeModelHost;

const std::string MODELL(models_catalog::PARAKEET_MODELL_ASSET);

class ParakeetPaketTest : public ParakeetTest {
 protected:
  void SetUp() override {
    ParakeetTest::SetUp();
    klein_am_server();
    ziel = eigen().string();
    dl = ziel + ".dl";
    tmp = ziel + ".tmp";
  }
  std::string paket(const std::vector<Quelle>& quellen = {}, const std::optional<Manifest>& manifest = {}) {
    return _ensure_paket(MODELL, ziel, pflicht_modell(), {}, {}, {}, manifest, quellen);
  }
  // A source on a route's cost entries that lays out the model, or raises.
  Quelle liefert(Weg weg, std::function<void()> vorher = {}) {
    return {"liefert", [this, vorher](const std::string&, const Json&, const fs::path&, const fs::path& bau,
                                      const Download&, const Unpack&, const downloader::Progress&) {
              if (vorher) vorher();
              Mitglieder m;
              for (const auto& d : modell) {
                write_file(bau / d.name, d.inhalt);
                m.emplace_back(d.name, static_cast<std::int64_t>(d.inhalt.size()));
              }
              ++gerufen;
              return m;
            },
            weg};
  }
  Quelle wirft(Weg weg, std::function<void()> werfen) {
    return {"wirft", [this, werfen](const std::string&, const Json&, const fs::path&, const fs::path&,
                                    const Download&, const Unpack&, const downloader::Progress&) -> Mitglieder {
              ++gerufen;
              werfen();
              return {};
            },
            weg};
  }
  static std::function<void()> grund(std::string_view g, std::string text = "kaputt") {
    return [g, text] { throw downloader::DownloadError(text, g); };
  }

  std::string ziel;
  fs::path dl, tmp;
  int gerufen = 0;
};

TEST_F(ParakeetPaketTest, InstalledTargetIsLeftWithItsBufferAndNoWorkFolder) {
  modell_ablegen(ziel);
  write_file(dl / "rest.part", "x");
  EXPECT_EQ(paket({wirft(Weg::Zip, grund("netz"))}), ziel);
  EXPECT_EQ(gerufen, 0);
  EXPECT_TRUE(fs::exists(dl / "rest.part"));
  EXPECT_FALSE(fs::exists(tmp));
}

TEST_F(ParakeetPaketTest, MarkedBuildFromAnEarlierRunIsMovedInWithoutASource) {
  modell_ablegen(tmp);
  EXPECT_EQ(paket({wirft(Weg::Zip, grund("netz"))}), ziel);
  EXPECT_EQ(gerufen, 0);
  EXPECT_TRUE(_installiert(ziel, pflicht_modell(), MODELL));
}

TEST_F(ParakeetPaketTest, SingleFilesThenPackedArchiveWhenTheMirrorAndHubLackThem) {
  // Empty buffer: the single files go first; here neither address has them.
  host->inhalt("/parakeet/" + MODELL, modell_zip());
  EXPECT_EQ(paket(), ziel);
  EXPECT_TRUE(_installiert(ziel, pflicht_modell(), MODELL));
  EXPECT_FALSE(fs::exists(dl));
  EXPECT_NE(log().find(MODELL + ": Quelle 1 liefert nichts (nicht_da: "), std::string::npos) << log();
  EXPECT_NE(log().find(") - naechste Quelle\n"), std::string::npos);
  EXPECT_NE(log().find("das geschnuerte Paket kostet zusammen "), std::string::npos);  // the detour's cost
  auto marker = _marker_lesen(ziel);
  ASSERT_TRUE(marker);
  EXPECT_EQ(json_text::dump(*marker),
            R"({"asset": "parakeet-tdt-0.6b-v3-int8.zip", "members": ["encoder-model.int8.onnx", )"
            R"("decoder_joint-model.int8.onnx", "nemo128.onnx", "vocab.txt", "config.json", "NOTICE.txt", )"
            R"("LICENSE-CC-BY-4.0.txt"]})");
  EXPECT_EQ(read_file(fs::path(ziel) / std::string(MARKER)), json_text::dump(*marker));
}

TEST_F(ParakeetPaketTest, OneSourcePackageFailingReportsOnceWithItsOwnMessage) {
  const std::string lz = laufzeit_asset();
  const std::string lz_ziel = eigen(LAUFZEIT_REL).string();
  try {
    _ensure_paket(lz, lz_ziel, pflicht_laufzeit(), {}, {}, {}, Manifest::object());
    FAIL() << "no error";
  } catch (const downloader::DownloadError& e) {
    EXPECT_EQ(e.grund, downloader::GRUND_NICHT_DA);
    EXPECT_EQ(std::string(e.what()).find(" | "), std::string::npos);
  }
  EXPECT_NE(log().find(lz + ": Quelle 1 von 1 fehlgeschlagen (nicht_da): "), std::string::npos) << log();
  EXPECT_EQ(log().find("naechste Quelle"), std::string::npos);
}

TEST_F(ParakeetPaketTest, GivenUpSourcesPrefixTheFinalMessageWhichKeepsItsReason) {
  try {
    paket({wirft(Weg::Zip, grund(downloader::GRUND_NICHT_DA, "erste")), wirft(Weg::Hf, grund("netz", "zweite"))});
    FAIL() << "no error";
  } catch (const downloader::DownloadError& e) {
    EXPECT_EQ(e.grund, "netz");
    EXPECT_STREQ(e.what(), "Quelle 1 (nicht_da): erste | zweite");
  }
  EXPECT_NE(log().find(": Quelle 2 von 2 fehlgeschlagen (netz): zweite"), std::string::npos) << log();
}

// A broken line, a server fault or a damaged download would meet the next
// source alike; a missing or refused file may not.
TEST_F(ParakeetPaketTest, OnlyMissingOrRefusedFilesChangeTheSource) {
  struct Fall {
    std::string_view grund;
    bool weiter;
  };
  for (const Fall& f : {Fall{downloader::GRUND_NETZ, false}, Fall{downloader::GRUND_SERVER, false},
                        Fall{downloader::GRUND_BESCHAEDIGT, false}, Fall{downloader::GRUND_NICHT_DA, true},
                        Fall{downloader::GRUND_ABGELEHNT, true}}) {
    SCOPED_TRACE(std::string(f.grund));
    _wegraeumen(ziel);
    gerufen = 0;
    std::string aus = engine_provision::testing::grund([&] { paket({wirft(Weg::Zip, grund(f.grund)), liefert(Weg::Hf)}); });
    EXPECT_EQ(aus.empty(), f.weiter) << aus;
    EXPECT_EQ(gerufen, f.weiter ? 2 : 1);
  }
}

TEST_F(ParakeetPaketTest, DefectivePackageMovesOnAndNamesAtMostThreeFiles) {
  Quelle fuenf_falsch{"falsch",
                      [](const std::string&, const Json&, const fs::path&, const fs::path&, const Download&,
                         const Unpack&, const downloader::Progress&) {
                        return Mitglieder{{"a", 1}, {"b", 1}};
                      },
                      Weg::Zip};
  EXPECT_EQ(paket({fuenf_falsch, liefert(Weg::Hf)}), ziel);
  EXPECT_NE(log().find("Quelle 1 liefert nichts (unvollstaendig: Die zweite Spracherkennung konnte nicht vollständig "
                       "eingerichtet werden (es fehlt: encoder-model.int8.onnx, decoder_joint-model.int8.onnx, "
                       "nemo128.onnx). Bitte den Vorgang wiederholen.) - naechste Quelle"),
            std::string::npos)
      << log();
  try {
    paket({fuenf_falsch});
  } catch (const PaketDefekt&) {
    ADD_FAILURE() << "installed package is not rebuilt";
  }
  _wegraeumen(ziel);
  EXPECT_THROW(paket({fuenf_falsch}), PaketDefekt);
}

TEST_F(ParakeetPaketTest, AnnouncedSizesAreHeldExactly) {
  auto quelle = [this](std::int64_t angesagt) {
    Quelle q = liefert(Weg::Zip);
    auto innen = q.tat;
    q.tat = [innen, angesagt](const std::string& a, const Json& i, const fs::path& d, const fs::path& t,
                              const Download& dn, const Unpack& u, const downloader::Progress& p) {
      Mitglieder m = innen(a, i, d, t, dn, u, p);
      write_file(t / "extra", std::string(9, 'x'));
      write_file(t / "leer", "");
      m.emplace_back("extra", angesagt);
      m.emplace_back("leer", 0);
      return m;
    };
    return q;
  };
  EXPECT_THROW(paket({quelle(10)}), PaketDefekt);
  EXPECT_EQ(paket({quelle(9)}), ziel);
}

TEST_F(ParakeetPaketTest, FullDiskWithoutCheaperNextSourceEndsWithTheCheapestFigures) {
  // The single files are cheaper on an empty buffer: no switch to the archive.
  auto voll = [](std::int64_t noetig) {
    return [noetig] { throw downloader::DownloadError("voll", downloader::GRUND_PLATTE_VOLL, noetig, 5); };
  };
  try {
    paket({wirft(Weg::Hf, voll(3000)), wirft(Weg::Zip, voll(9000))});
    FAIL() << "no error";
  } catch (const downloader::DownloadError& e) {
    EXPECT_EQ(e.grund, downloader::GRUND_PLATTE_VOLL);
    EXPECT_EQ(e.noetig, 3000);
  }
  EXPECT_EQ(gerufen, 1);
  EXPECT_NE(log().find("statt unbemerkt mehr zu laden"), std::string::npos) << log();
  // A source the tables do not know goes on without a cost line.
  gerufen = 0;
  Quelle fremd = wirft(Weg::Hf, voll(3000));
  fremd.weg.reset();
  EXPECT_EQ(paket({fremd, liefert(Weg::Zip)}), ziel);
}

TEST_F(ParakeetPaketTest, CancelDiscardsTheBuildKeepsTheBufferAndPassesUnchanged) {
  auto abbrechen = [this] {
    write_file(dl / "encoder-model.int8.onnx.part", "halb");
    write_file(tmp / "halb", "x");
    throw model_manager::Abgebrochen();
  };
  EXPECT_THROW(paket({wirft(Weg::Hf, abbrechen), liefert(Weg::Zip)}), model_manager::Abgebrochen);
  EXPECT_EQ(gerufen, 1);
  EXPECT_FALSE(fs::exists(tmp));
  EXPECT_TRUE(fs::exists(dl / "encoder-model.int8.onnx.part"));
}

TEST_F(ParakeetPaketTest, UnmarkedCompleteBuildGivesItsModelFilesBackToTheBuffer) {
  modell_ablegen(tmp, false);
  write_file(tmp / "nemo128.onnx", "nem");  // one byte short: not carried back
  write_file(dl / "vocab.txt", "anders");   // the buffer's own copy stays
  EXPECT_EQ(_puffer_zurueck(tmp, dl), static_cast<std::int64_t>(modell[0].inhalt.size() + modell[1].inhalt.size() +
                                                                modell[4].inhalt.size()));
  EXPECT_EQ(read_file(dl / "vocab.txt"), "anders");
  EXPECT_FALSE(fs::exists(dl / "nemo128.onnx"));
  _aufbau_verwerfen(tmp, dl);
  EXPECT_FALSE(fs::exists(tmp));
}

TEST_F(ParakeetPaketTest, KilledBeforeTheMarkerCostsNoSecondDownload) {
  modell_ablegen(tmp, false);
  spiegel_bedienen();
  EXPECT_EQ(paket(), ziel);
  EXPECT_TRUE(angefragt().empty());  // all five came back from the buffer, checked by digest
  EXPECT_TRUE(_installiert(ziel, pflicht_modell(), MODELL));
}

TEST_F(ParakeetPaketTest, FailedSwapKeepsBuildAndBuffer) {
  modell_ablegen(ziel, false);
  write_file(fs::path(ziel) / std::string(MARKER), R"({"members": ["fehlt"]})");
  write_file(dl / "rest", "r");
  fs::path t = tmp;
  file_ops::set_fault_injector([t](file_ops::Op op, const fs::path& pfad) {
    return op == file_ops::Op::Rename && pfad == t ? std::make_error_code(std::errc::device_or_resource_busy)
                                                   : std::error_code{};
  });
  EXPECT_EQ(engine_provision::testing::grund([&] { paket({liefert(Weg::Zip)}); }).substr(0, 10), "blockiert:");
  EXPECT_TRUE(fs::exists(tmp / std::string(MARKER)));
  EXPECT_TRUE(fs::exists(dl / "rest"));
  EXPECT_TRUE(fs::exists(fs::path(ziel) / "encoder-model.int8.onnx"));
}

TEST_F(ParakeetPaketTest, AnotherProcessesRunOnTheTargetIsWaitedForThenGivenUp) {
  asr_integrity::process_lock anderer(ziel);
  std::int64_t wartemeldungen = 0;
  downloader::Progress p;
  p.report = [&wartemeldungen](std::int64_t done, std::int64_t total) {
    if (done == 0 && total == 1) ++wartemeldungen;
  };
  auto vorher = uhr->now();
  EXPECT_EQ(engine_provision::testing::grund([&] {
              _ensure_paket(MODELL, ziel, pflicht_modell(), p, {}, {}, {}, {liefert(Weg::Zip)});
            }).substr(0, 10),
            "blockiert:");
  EXPECT_GT(uhr->now() - vorher, platform::Micros(180'000'000));
  EXPECT_GT(wartemeldungen, 0);
  EXPECT_EQ(gerufen, 0);
  EXPECT_FALSE(fs::exists(tmp));
}

}  // namespace
}  // namespace quorvel::parakeet_provision::testing
