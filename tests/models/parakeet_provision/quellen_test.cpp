#include "fixture.h"

namespace quorvel::parakeet_provision::testing {
namespace {

using Host = quorvel::testing::FakeModelHost;

const std::string MODELL(models_catalog::PARAKEET_MODELL_ASSET);

class ParakeetQuellenTest : public ParakeetTest {
 protected:
  void SetUp() override {
    ParakeetTest::SetUp();
    klein_am_server();
    dl = work() / "p.dl";
    tmp = work() / "p.tmp";
    fs::create_directories(dl);
    fs::create_directories(tmp);
  }
  Mitglieder hf() { return quelle_hf(MODELL, Json::object(), dl, tmp, {}, {}, {}); }
  fs::path dl, tmp;
};

TEST_F(ParakeetQuellenTest, SingleFilesComeFromTheMirrorAndMoveIntoTheBuildWithTheNotice) {
  spiegel_bedienen();
  Mitglieder m = hf();
  ASSERT_EQ(m.size(), 6u);
  const std::string notiz = _namensnennung_hf();
  EXPECT_EQ(m.back(), (std::pair<std::string, std::int64_t>{"NOTICE.txt", static_cast<std::int64_t>(notiz.size())}));
  EXPECT_EQ(read_file(tmp / "NOTICE.txt"), notiz);
  EXPECT_TRUE(notiz.ends_with("legalcode\n"));
  EXPECT_EQ(std::count(notiz.begin(), notiz.end(), '\n'), 24);
  for (const auto& d : modell) {
    EXPECT_EQ(read_file(tmp / d.name), d.inhalt);
    EXPECT_FALSE(fs::exists(dl / d.name));
  }
  EXPECT_TRUE(_pruefe_inhalt(tmp, pflicht_modell(), m).empty());
}

TEST_F(ParakeetQuellenTest, MissingOnTheMirrorIsFetchedFromTheHubAndTheNextFileAsksTheMirrorAgain) {
  spiegel_bedienen();
  hub_bedienen();
  host->fehler(spiegel_pfad("encoder-model.int8.onnx"), {Host::status(404)});
  hf();
  auto pfade = angefragt();
  ASSERT_GE(pfade.size(), 3u);
  EXPECT_EQ(pfade[0], spiegel_pfad("encoder-model.int8.onnx"));
  EXPECT_EQ(pfade[1], hub_pfad("encoder-model.int8.onnx"));
  EXPECT_EQ(pfade[2], spiegel_pfad("decoder_joint-model.int8.onnx"));
  EXPECT_NE(log().find("encoder-model.int8.onnx: Spiegel liefert nicht (nicht_da): "), std::string::npos) << log();
  EXPECT_NE(log().find(" - weiter mit " + host->url(hub_pfad("encoder-model.int8.onnx"))), std::string::npos);
}

TEST_F(ParakeetQuellenTest, WrongDigestOnTheMirrorFallsBackToTheHubIntoTheSameBuffer) {
  spiegel_bedienen();
  hub_bedienen();
  host->fehler(spiegel_pfad("nemo128.onnx"), {Host::nur(Host::Art::FalscheBytes)});
  hf();
  EXPECT_EQ(read_file(tmp / "nemo128.onnx"), "nemo");
  EXPECT_NE(log().find("nemo128.onnx: Spiegel liefert nicht (beschaedigt)"), std::string::npos) << log();
}

// Which mirror failures go on to the hub; the rest reach the caller at once.
TEST_F(ParakeetQuellenTest, MirrorFallbackByReason) {
  struct Fall {
    std::string_view grund;
    bool zum_hub;
  };
  for (const Fall& f : {Fall{downloader::GRUND_NICHT_DA, true}, Fall{downloader::GRUND_ABGELEHNT, true},
                        Fall{downloader::GRUND_SERVER, true}, Fall{downloader::GRUND_BESCHAEDIGT, true},
                        Fall{downloader::GRUND_NETZ, false}, Fall{downloader::GRUND_UNVOLLSTAENDIG, false},
                        Fall{downloader::GRUND_PLATTE_VOLL, false}}) {
    SCOPED_TRACE(std::string(f.grund));
    std::vector<std::string> adressen;
    Download download = [&](const std::string& url, const std::string& dest, const downloader::Optionen& o) {
      adressen.push_back(url);
      EXPECT_EQ(o.expected_size, 4);
      if (url.find("/einzeln/") != std::string::npos) throw downloader::DownloadError("spiegel", f.grund);
      return dest;
    };
    std::string grund = engine_provision::testing::grund([&] {
      _einzeldatei_laden(download, "nemo128.onnx", dl / "nemo128.onnx", 4, std::string(64, 'a'), {});
    });
    EXPECT_EQ(adressen.size(), f.zum_hub ? 2u : 1u);
    EXPECT_EQ(grund.empty(), f.zum_hub);
  }
}

TEST_F(ParakeetQuellenTest, BothAddressesFailingGiveTheHubsError) {
  Download download = [](const std::string& url, const std::string&, const downloader::Optionen&) -> std::string {
    bool spiegel = url.find("/einzeln/") != std::string::npos;
    throw downloader::DownloadError(spiegel ? "vom spiegel" : "vom hub",
                                    spiegel ? downloader::GRUND_NICHT_DA : downloader::GRUND_SERVER);
  };
  EXPECT_EQ(engine_provision::testing::grund([&] { _einzeldatei_laden(download, "vocab.txt", dl / "v", 1, "", {}); }),
            "server: vom hub");
  EXPECT_NE(log().find("vom spiegel"), std::string::npos);
}

TEST_F(ParakeetQuellenTest, FailureAtTheFourthFileKeepsTheFirstThreeForTheNextAttempt) {
  spiegel_bedienen();
  host->fehler(spiegel_pfad("vocab.txt"), {Host::status(404)});
  host->fehler(hub_pfad("vocab.txt"), {Host::status(404)});
  EXPECT_THROW(hf(), downloader::DownloadError);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(read_file(dl / modell[i].name), modell[i].inhalt);
  EXPECT_TRUE(fs::is_empty(tmp));
  const auto vorher = angefragt().size();
  hf();
  auto pfade = angefragt();
  EXPECT_EQ(std::vector<std::string>(pfade.begin() + static_cast<long>(vorher), pfade.end()),
            (std::vector<std::string>{spiegel_pfad("vocab.txt"), spiegel_pfad("config.json")}));
}

TEST_F(ParakeetQuellenTest, PackedRouteUnpacksAndClearsItsArchiveFromTheBuffer) {
  host->inhalt("/parakeet/" + MODELL, modell_zip("parakeet/"));
  write_file(dl / (MODELL + ".part"), "");  // nothing yet: begins anew
  Mitglieder m = quelle_zip(MODELL, Json::object(), dl, tmp, {}, {}, {});
  EXPECT_EQ(m.size(), 7u);
  EXPECT_EQ(m[0].first, "encoder-model.int8.onnx");
  EXPECT_EQ(read_file(tmp / "NOTICE.txt"), "notice");
  EXPECT_FALSE(fs::exists(dl / MODELL));
  EXPECT_FALSE(fs::exists(dl / (MODELL + ".part")));
}

TEST_F(ParakeetQuellenTest, PackedRoutePassesTheManifestEntryOnlyWhereKnown) {
  std::vector<downloader::Optionen> gesehen;
  const std::string bytes = modell_zip("parakeet/");
  Download download = [&](const std::string& url, const std::string& dest, const downloader::Optionen& o) {
    EXPECT_EQ(url, host->url("/parakeet/" + MODELL));
    gesehen.push_back(o);
    write_file(dest, bytes);
    return dest;
  };
  quelle_zip(MODELL, Json::object(), dl, tmp, download, {}, {});
  fs::remove_all(tmp);
  fs::create_directories(tmp);
  quelle_zip(MODELL, Json{{"sha256", std::string(64, 'b')}, {"size", 77}}, dl, tmp, download, {}, {});
  ASSERT_EQ(gesehen.size(), 2u);
  EXPECT_FALSE(gesehen[0].sha256 || gesehen[0].expected_size);
  EXPECT_EQ(gesehen[1].sha256, std::string(64, 'b'));
  EXPECT_EQ(gesehen[1].expected_size, 77);
}

TEST_F(ParakeetQuellenTest, DamagedArchiveIsDeletedWithItsPartAndCalledDamaged) {
  Download download = [](const std::string&, const std::string& dest, const downloader::Optionen&) {
    write_file(dest, "kein zip");
    write_file(dest + ".part", "rest");
    return dest;
  };
  EXPECT_TRUE(engine_provision::testing::grund([&] {
                quelle_zip(MODELL, Json::object(), dl, tmp, download, {}, {});
              }).starts_with("beschaedigt: "));
  EXPECT_FALSE(fs::exists(dl / MODELL));
  EXPECT_FALSE(fs::exists(dl / (MODELL + ".part")));
}

TEST_F(ParakeetQuellenTest, TooLittleSpaceStopsBeforeAnyTransfer) {
  frei_setzen(1000);
  for (auto* quelle : {&quelle_zip, &quelle_hf}) {
    try {
      quelle(MODELL, Json::object(), dl, tmp, {}, {}, {});
      ADD_FAILURE() << "no error";
    } catch (const downloader::DownloadError& e) {
      EXPECT_EQ(e.grund, downloader::GRUND_PLATTE_VOLL);
      EXPECT_GT(e.noetig, downloader::PLATZ_RESERVE);
      EXPECT_EQ(e.frei, 1000);
    }
  }
  EXPECT_TRUE(angefragt().empty());
}

}  // namespace
}  // namespace quorvel::parakeet_provision::testing
