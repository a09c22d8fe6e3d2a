#include <future>
#include <thread>

#include "fixture.h"
#include "models/asr_integrity.h"
#include "models/model_manager/koordination.h"

namespace quorvel::parakeet_provision::testing {
namespace {

using engine_provision::testing::Mitglied;
using engine_provision::testing::zip_bauen;
using Meldungen = std::vector<std::pair<std::int64_t, std::int64_t>>;

const std::string MODELL(models_catalog::PARAKEET_MODELL_ASSET);

class ParakeetLaufTest : public ParakeetTest {
 protected:
  void SetUp() override {
    ParakeetTest::SetUp();
    server();
    kleiner_katalog();
    spiegel_bedienen();
    std::vector<Mitglied> mitglieder;
    for (const auto& name : pflicht_laufzeit()) mitglieder.push_back({"pkg/" + name, "bibliothek-" + name});
    mitglieder.push_back({"pkg/onnxruntime/__init__.py", ""});
    zip_bauen(work() / "lz.zip", mitglieder);
    laufzeit_zip = read_file(work() / "lz.zip");
    host->inhalt("/parakeet/" + laufzeit_asset(), laufzeit_zip);
  }
  Manifest manifest() const {
    return Manifest{{laufzeit_asset(), {{"sha256", sha256::hex(laufzeit_zip)}, {"size", laufzeit_zip.size()}}}};
  }
  downloader::Progress mitschreiben() {
    downloader::Progress p;
    p.report = [this](std::int64_t done, std::int64_t total) { meldungen.emplace_back(done, total); };
    return p;
  }
  bool manifest_gefragt() const {
    for (const auto& p : angefragt()) {
      if (p == "/parakeet/manifest.json") return true;
    }
    return false;
  }
  static bool steigend(const Meldungen& m) {
    for (std::size_t i = 1; i < m.size(); ++i) {
      if (m[i].first < m[i - 1].first || m[i].second != m[0].second) return false;
    }
    return true;
  }
  std::string laufzeit_zip;
  Meldungen meldungen;
};

TEST_F(ParakeetLaufTest, CompleteInstallationTouchesNoNetworkAndReportsNothing) {
  gemeinsam_gesperrt();
  modell_ablegen(eigen());
  laufzeit_ablegen(eigen(LAUFZEIT_REL));
  auto ordner = ensure_parakeet(mitschreiben());
  EXPECT_EQ(ordner, (std::pair<std::string, std::string>{eigen().string(), eigen(LAUFZEIT_REL).string()}));
  EXPECT_TRUE(angefragt().empty());
  EXPECT_TRUE(meldungen.empty());
}

TEST_F(ParakeetLaufTest, BothMissingRuntimeFirstOnOneBar) {
  gemeinsam_gesperrt();
  host->inhalt("/parakeet/manifest.json", manifest().dump());
  auto [m, lz] = ensure_parakeet(mitschreiben());
  EXPECT_TRUE(ist_bereit());
  EXPECT_EQ(lz, eigen(LAUFZEIT_REL).string());
  EXPECT_TRUE(fs::exists(eigen(LAUFZEIT_REL) / "onnxruntime" / "__init__.py"));
  EXPECT_EQ(angefragt().front(), "/parakeet/manifest.json");
  EXPECT_EQ(angefragt()[1], "/parakeet/" + laufzeit_asset());
  const auto lz_voll = static_cast<std::int64_t>(laufzeit_zip.size());
  const std::int64_t gesamt = lz_voll + models_catalog::parakeet_hf_bytes();
  ASSERT_FALSE(meldungen.empty());
  EXPECT_TRUE(steigend(meldungen));
  EXPECT_EQ(meldungen.front().second, gesamt);
  EXPECT_EQ(meldungen.back().first, gesamt);
  // The model's reports continue where the runtime's planned size ends.
  auto erste_modell = std::find_if(meldungen.begin(), meldungen.end(), [&](auto& r) { return r.first > lz_voll; });
  ASSERT_NE(erste_modell, meldungen.end());
  EXPECT_TRUE(std::any_of(meldungen.begin(), meldungen.end(), [&](auto& r) { return r.first == lz_voll; }));
}

TEST_F(ParakeetLaufTest, PassedEmptyManifestIsUsedAndLoadableRuntimeIsSkipped) {
  gemeinsam_gesperrt();
  set_laufzeit_probe([](const std::string&) { return true; });
  Wege wege;
  wege.manifest = Manifest::object();
  ensure_parakeet(mitschreiben(), wege);
  EXPECT_FALSE(manifest_gefragt());
  for (const auto& p : angefragt()) EXPECT_EQ(p.find(laufzeit_asset()), std::string::npos);
  ASSERT_FALSE(meldungen.empty());
  const std::int64_t m_voll = models_catalog::parakeet_hf_bytes();
  EXPECT_EQ(meldungen.back(), std::make_pair(m_voll, m_voll));
  EXPECT_TRUE(steigend(meldungen));
}

TEST_F(ParakeetLaufTest, SharedLeftoverOfAnotherUserSendsTheModelToTheOwnFolder) {
  set_laufzeit_probe([](const std::string&) { return true; });
  write_file(gemeinsam() / "encoder-model.int8.onnx", "fremd");
  write_file(gemeinsam() / std::string(MARKER), "{kaputt");
  Wege wege;
  wege.manifest = Manifest::object();
  auto [m, lz] = ensure_parakeet({}, wege);
  EXPECT_EQ(m, eigen().string());
  EXPECT_EQ(modell_dir(), eigen().string());
  EXPECT_EQ(read_file(gemeinsam() / "encoder-model.int8.onnx"), "fremd");
}

TEST_F(ParakeetLaufTest, EmptyWritableSharedFolderTakesTheModelForEveryone) {
  set_laufzeit_probe([](const std::string&) { return true; });
  Wege wege;
  wege.manifest = Manifest::object();
  auto [m, lz] = ensure_parakeet({}, wege);
  EXPECT_EQ(m, gemeinsam().string());
  EXPECT_TRUE(_installiert(gemeinsam().string(), pflicht_modell(), MODELL));
  EXPECT_FALSE(fs::exists(paths::neben(gemeinsam().string(), ".dl")));
}

TEST_F(ParakeetLaufTest, SharedFolderRefusingWritesIsLeftSilentlyForTheOwnOne) {
  set_laufzeit_probe([](const std::string&) { return true; });
  const fs::path geteilt = gemeinsam();
  ASSERT_EQ(modell_dir(), geteilt.string());  // the probe passed, then writing there fails
  const std::string wurzel = paths::shared_root();
  file_ops::set_fault_injector([wurzel](file_ops::Op op, const fs::path& pfad) {
    bool dort = pfad.string().rfind(wurzel, 0) == 0;
    return dort && op == file_ops::Op::Rename ? std::make_error_code(std::errc::permission_denied) : std::error_code{};
  });
  Wege wege;
  wege.manifest = Manifest::object();
  auto [m, lz] = ensure_parakeet(mitschreiben(), wege);
  EXPECT_EQ(m, eigen().string());
  EXPECT_TRUE(_installiert(eigen().string(), pflicht_modell(), MODELL));
  EXPECT_TRUE(steigend(meldungen));
  EXPECT_EQ(log().find("fehlgeschlagen"), log().find("fehlgeschlagen (gesperrt)"));
}

TEST_F(ParakeetLaufTest, BrokenLineInTheSharedFolderIsNotRetriedElsewhere) {
  set_laufzeit_probe([](const std::string&) { return true; });
  Wege wege;
  wege.manifest = Manifest::object();
  int aufrufe = 0;
  wege.download = [&aufrufe](const std::string&, const std::string&, const downloader::Optionen&) -> std::string {
    ++aufrufe;
    throw downloader::DownloadError("weg", downloader::GRUND_NETZ);
  };
  EXPECT_EQ(engine_provision::testing::grund([&] { ensure_parakeet({}, wege); }), "netz: weg");
  EXPECT_EQ(aufrufe, 1);
  EXPECT_FALSE(fs::exists(eigen()));
}

TEST_F(ParakeetLaufTest, CancelDuringTheModelStepPassesFreesTheLockAndTheNextRunResumes) {
  gemeinsam_gesperrt();
  set_laufzeit_probe([](const std::string&) { return true; });
  modell[0].inhalt = quorvel::testing::FakeModelHost::bytes(7, 0, 3 << 20);
  kleiner_katalog();
  spiegel_bedienen();
  downloader::Progress abbruch;
  abbruch.report = [](std::int64_t done, std::int64_t) {
    if (done > 0) throw model_manager::Abgebrochen();
  };
  Wege wege;
  wege.manifest = Manifest::object();
  EXPECT_THROW(ensure_parakeet(abbruch, wege), model_manager::Abgebrochen);
  auto frei = std::async(std::launch::async, [] {
    std::unique_lock lock(SPERRE(), std::try_to_lock);
    return lock.owns_lock();
  });
  EXPECT_TRUE(frei.get());
  const fs::path teil = fs::path(paths::neben(eigen().string(), ".dl")) / "encoder-model.int8.onnx.part";
  ASSERT_TRUE(fs::exists(teil));
  const auto schon = fs::file_size(teil);
  ASSERT_GT(schon, 0u);
  ASSERT_LT(schon, modell[0].inhalt.size());

  ensure_parakeet({}, wege);
  EXPECT_TRUE(modell_installiert());
  const auto anfragen = host->anfragen();
  EXPECT_EQ(anfragen.back().path, spiegel_pfad("config.json"));
  auto encoder = std::find_if(anfragen.rbegin(), anfragen.rend(),
                              [&](const auto& a) { return a.path == spiegel_pfad("encoder-model.int8.onnx"); });
  ASSERT_NE(encoder, anfragen.rend());
  EXPECT_EQ(encoder->range, "bytes=" + std::to_string(schon) + "-");
}

class ParakeetEntfernenTest : public ParakeetTest {
 protected:
  std::string fremd(const fs::path& b, const std::string& endung) const { return b.string() + ".0badc0de" + endung; }
  std::string eigenes(const fs::path& b, const std::string& endung) const {
    return b.string() + "." + paths::benutzer_kuerzel() + endung;
  }
};

TEST_F(ParakeetEntfernenTest, NothingThereNothingReported) {
  EXPECT_TRUE(entfernen().empty());
  EXPECT_TRUE(abgebrochene_reste_entfernen().empty());
}

TEST_F(ParakeetEntfernenTest, SharedModelGoesAndTheChooserNoLongerFindsIt) {
  modell_ablegen(gemeinsam());
  EXPECT_EQ(entfernen(), (std::vector<std::string>{gemeinsam().string()}));
  EXPECT_FALSE(_modell_da(modell_dir()));
}

TEST_F(ParakeetEntfernenTest, WorkFoldersOfTheUserGoOtherUsersStay) {
  const fs::path b = gemeinsam();
  write_file(b.string() + ".dl/x", "ungetaggt");
  write_file(eigenes(b, ".dl") + "/x", "meins");
  write_file(fremd(b, ".dl") + "/x", "fremd");
  write_file(eigen().string() + ".alt/x", "alt");
  write_file(eigen().string() + ".tmp", "eine datei");
  EXPECT_EQ(abgebrochene_reste_entfernen(), (std::vector<std::string>{eigen().string() + ".tmp", eigenes(b, ".dl")}));
  EXPECT_TRUE(fs::exists(eigen().string() + ".alt"));
  EXPECT_TRUE(fs::exists(b.string() + ".dl"));
  write_file(eigenes(b, ".dl") + "/x", "meins");
  write_file(eigen().string() + ".tmp", "eine datei");
  EXPECT_EQ(entfernen(), (std::vector<std::string>{eigen().string() + ".tmp", eigen().string() + ".alt",
                                                   b.string() + ".dl", eigenes(b, ".dl")}));
  EXPECT_TRUE(fs::exists(fremd(b, ".dl")));
}

TEST_F(ParakeetEntfernenTest, WhatCannotBeDeletedIsNotClaimed) {
  write_file(eigen().string() + ".dl/offen", "gehalten");
  write_file(eigen(LAUFZEIT_REL).string() + ".dl/x", "y");
  const fs::path offen = eigen().string() + ".dl";  // a file inside is held open
  file_ops::set_fault_injector([offen](file_ops::Op, const fs::path& pfad) {
    return pfad == offen ? std::make_error_code(std::errc::device_or_resource_busy) : std::error_code{};
  });
  try {
    abgebrochene_reste_entfernen();
    FAIL() << "no error";
  } catch (const std::system_error& e) {
    EXPECT_TRUE(std::string(e.what()).starts_with("Brimo-Rest bleibt belegt: " + eigen().string() + ".dl"))
        << e.what();
  }
  EXPECT_TRUE(fs::exists(eigen(LAUFZEIT_REL).string() + ".dl"));  // left for a later call
  EXPECT_EQ(entfernen(), (std::vector<std::string>{eigen(LAUFZEIT_REL).string() + ".dl"}));
  std::unique_lock frei(SPERRE(), std::try_to_lock);
  EXPECT_TRUE(frei.owns_lock());
}

TEST_F(ParakeetEntfernenTest, NothingIsRemovedWhileARunHoldsALock) {
  modell_ablegen(eigen());
  {
    // Another process's run: the byte of the target's lock file is taken.
    asr_integrity::process_lock lauf(eigen());
    EXPECT_TRUE(entfernen().empty());
  }
  auto lauf = std::make_unique<FremderLauf>();
  EXPECT_TRUE(entfernen().empty());
  lauf.reset();
  EXPECT_EQ(entfernen(), (std::vector<std::string>{eigen().string()}));
}

TEST(ParakeetBenutzerResteTest, TaggedNameOnlyForWorkEndings) {
  const std::string tag = paths::benutzer_kuerzel();
  EXPECT_EQ(_benutzer_reste("/a/parakeet.tmp"), (std::vector<std::string>{"/a/parakeet." + tag + ".tmp"}));
  EXPECT_EQ(_benutzer_reste("/a/parakeet.dl"), (std::vector<std::string>{"/a/parakeet." + tag + ".dl"}));
  EXPECT_TRUE(_benutzer_reste("/a/parakeet").empty());
  EXPECT_TRUE(_benutzer_reste("/a/x.part").empty());
  EXPECT_TRUE(_benutzer_reste("/a.tmp/.dl").empty());
}

}  // namespace
}  // namespace quorvel::parakeet_provision::testing
