#include <future>
#include <thread>

#include "modell_fixture.h"
#include "models/qwen_provision.h"

namespace quorvel::model_manager {
namespace {

using downloader::Bericht;
using downloader::fehler_von;
using Host = testing::FakeModelHost;

class GgmlLadenTest : public ModellTest {
 protected:
  fs::path stufe() const { return paths::neben(gemeinsam().string(), STUFE); }
};

TEST_F(GgmlLadenTest, AnUnverifiedLicenceIsRefusedBeforeAnyFileIsLookedAt) {
  ablegen(eigen(), ggml.inhalt());
  ASSERT_TRUE(asr_integrity::verify(eigen(), ggml.size, ggml.sha256, _receipt_root()));
  katalog_aendern([](models_catalog::Katalog& k) {
    for (auto& [code, e] : k.CATALOG) e.license_verified = false;
    k.FALLBACK_ENTRY.license_verified = false;
  });
  const std::pair<Lang, const char*> faelle[] = {
      {"de", "Modell für 'de' ist nicht als lizenzgeprüft freigegeben."},
      {std::nullopt, "Modell für 'None' ist nicht als lizenzgeprüft freigegeben."},
  };
  for (const auto& [lang, text] : faelle) {
    auto e = fehler_von([&] { ensure_ggml(lang, mitschrift()); });
    EXPECT_STREQ(e.what(), text);
    EXPECT_EQ(e.grund, downloader::GRUND_UNBEKANNT);
  }
  EXPECT_TRUE(berichte.empty());
  EXPECT_FALSE(fs::exists(eigen().string() + ".download.lock"));
}

// The own folder: fetched once into the target, receipted from the
// download's own check, found at once afterwards.
TEST_F(GgmlLadenTest, DownloadsIntoTheOwnFolderOnceAndReturnsAtOnceAfterwards) {
  gemeinsam_gesperrt();
  EXPECT_EQ(ensure_ggml("de", mitschrift()), eigen().string());
  EXPECT_EQ(testing::read_file(eigen()), ggml.inhalt());
  EXPECT_TRUE(beleg(eigen(), ggml));
  ASSERT_FALSE(phasen.empty());
  EXPECT_EQ(phasen.front(), "download");
  EXPECT_EQ(berichte.back(), (Bericht{ggml.size, ggml.size}));
  std::vector<std::string> namen;
  for (const auto& e : fs::directory_iterator(eigen().parent_path())) namen.push_back(e.path().filename());
  std::sort(namen.begin(), namen.end());
  EXPECT_EQ(namen, (std::vector<std::string>{"ggml-large-v3.bin", "ggml-large-v3.bin.download.lock"}));

  berichte.clear();
  phasen.clear();
  EXPECT_EQ(ensure_ggml("de-AT", mitschrift()), eigen().string());
  EXPECT_EQ(berichte, (std::vector<Bericht>{{ggml.size, ggml.size}}));
  EXPECT_TRUE(phasen.empty());
  EXPECT_EQ(abrufe(ggml), 1u);
}

// A second user finds the first user's shared file: read once for this
// user's receipt, nothing fetched.
TEST_F(GgmlLadenTest, AValidSharedFileIsVerifiedOnceAndUsedWithoutADownload) {
  ablegen(gemeinsam(), ggml.inhalt());
  EXPECT_EQ(ensure_ggml("de", mitschrift()), gemeinsam().string());
  EXPECT_TRUE(beleg(gemeinsam(), ggml));
  EXPECT_EQ(berichte.back(), (Bericht{ggml.size, ggml.size}));
  EXPECT_EQ(std::count(phasen.begin(), phasen.end(), "verifying"), 1);
  phasen.clear();
  EXPECT_EQ(ensure_ggml("de", mitschrift()), gemeinsam().string());
  EXPECT_TRUE(phasen.empty());
  EXPECT_EQ(abrufe(ggml), 0u);
  EXPECT_FALSE(fs::exists(eigen()));
}

TEST_F(GgmlLadenTest, ASharedDownloadGoesThroughThisUsersNeighbourFile) {
  std::vector<std::string> geschrieben;
  file_ops::set_fault_injector([&](file_ops::Op op, const fs::path& ziel) {
    if (op == file_ops::Op::Write) geschrieben.push_back(ziel);
    return std::error_code{};
  });
  EXPECT_EQ(ensure_ggml("de"), gemeinsam().string());
  EXPECT_EQ(testing::read_file(gemeinsam()), ggml.inhalt());
  EXPECT_TRUE(beleg(gemeinsam(), ggml));  // carried along from the neighbour file
  EXPECT_FALSE(fs::exists(stufe()));
  ASSERT_FALSE(geschrieben.empty());
  for (const std::string& ziel : geschrieben) EXPECT_EQ(ziel, stufe().string() + ".part");
  EXPECT_TRUE(stufe().filename().string().ends_with("." + paths::benutzer_kuerzel() + ".neu"));
}

// The shared folder refuses at different steps; a refused write falls back
// to the own folder, with no second download of a finished neighbour file,
// and any other fault is the caller's.
TEST_F(GgmlLadenTest, TheSharedFolderRefusingAWriteFallsBackToTheOwnFolder) {
  enum class Wo { LockFile, PartFile, MoveOnTarget, FullDisk };
  struct Fall {
    const char* was;
    Wo wo;
    std::string_view grund;  // empty: the own path comes back
    std::size_t abrufe;      // the shared attempt's request included
  };
  const Fall faelle[] = {
      {"lock file refused", Wo::LockFile, "", 1},
      {"part file refused", Wo::PartFile, "", 2},
      {"final move refused: the finished file is renamed", Wo::MoveOnTarget, "", 1},
      {"a full disk is no refusal", Wo::FullDisk, downloader::GRUND_PLATTE_VOLL, 1},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.was);
    file_ops::set_fault_injector({});
    fs::remove_all(eigen().parent_path());
    fs::remove_all(gemeinsam().parent_path());
    paths::schreibprobe_vergessen();
    ASSERT_EQ(ggml_local_path("de"), gemeinsam().string());  // the probe's verdict is kept
    std::size_t vorher = abrufe(ggml);
    fs::path shared = gemeinsam().parent_path();
    bool umzug_verweigert = false;
    file_ops::set_fault_injector([&](file_ops::Op op, const fs::path& ziel) {
      bool drin = ziel.string().starts_with(shared.string());
      if (f.wo == Wo::LockFile && op == file_ops::Op::CreateDirectories && drin) {
        return std::make_error_code(std::errc::permission_denied);
      }
      if ((f.wo == Wo::PartFile || f.wo == Wo::FullDisk) && op == file_ops::Op::Write && drin) {
        return std::make_error_code(f.wo == Wo::FullDisk ? std::errc::no_space_on_device
                                                         : std::errc::permission_denied);
      }
      if (f.wo == Wo::MoveOnTarget && op == file_ops::Op::Rename && ziel == stufe() && !umzug_verweigert) {
        umzug_verweigert = true;
        return std::make_error_code(std::errc::permission_denied);
      }
      return std::error_code{};
    });
    if (!f.grund.empty()) {
      EXPECT_EQ(fehler_von([&] { ensure_ggml("de"); }).grund, f.grund);
      EXPECT_FALSE(fs::exists(eigen()));
      EXPECT_EQ(abrufe(ggml) - vorher, f.abrufe);
      continue;
    }
    EXPECT_EQ(ensure_ggml("de"), eigen().string());
    EXPECT_EQ(testing::read_file(eigen()), ggml.inhalt());
    EXPECT_TRUE(beleg(eigen(), ggml));
    EXPECT_TRUE(fs::exists(eigen().string() + ".download.lock"));
    EXPECT_FALSE(fs::exists(gemeinsam()));
    EXPECT_FALSE(fs::exists(stufe()));
    EXPECT_EQ(abrufe(ggml) - vorher, f.abrufe);
  }
  file_ops::set_fault_injector({});
}

TEST_F(GgmlLadenTest, ARefusedMoveOntoAValidCopyOfAnotherUserKeepsThatCopy) {
  file_ops::set_fault_injector([&](file_ops::Op op, const fs::path& ziel) {
    if (op != file_ops::Op::Rename || ziel != stufe()) return std::error_code{};
    ablegen(gemeinsam(), ggml.inhalt());  // the other user was quicker
    return std::make_error_code(std::errc::permission_denied);
  });
  EXPECT_EQ(ensure_ggml("de"), gemeinsam().string());
  EXPECT_FALSE(fs::exists(stufe()));
  EXPECT_TRUE(beleg(gemeinsam(), ggml));
  EXPECT_FALSE(fs::exists(eigen()));
}

// Failures of the download itself reach the caller, also from the shared
// folder, where only a refused write falls back.
TEST_F(GgmlLadenTest, DownloadFailuresReachTheCallerWithTheirReason) {
  struct Fall {
    const char* was;
    Host::Fehler fehler;
    std::string_view grund;
  };
  const Fall faelle[] = {
      {"404", Host::status(404), downloader::GRUND_NICHT_DA},
      {"wrong bytes", Host::nur(Host::Art::FalscheBytes), downloader::GRUND_BESCHAEDIGT},
  };
  for (const Fall& f : faelle) {
    host.fehler(ggml.url_pfad, {f.fehler});
    EXPECT_EQ(fehler_von([&] { ensure_ggml("de"); }).grund, f.grund) << f.was;
    EXPECT_FALSE(fs::exists(gemeinsam())) << f.was;
    EXPECT_FALSE(fs::exists(eigen())) << f.was;
  }
}

TEST_F(GgmlLadenTest, ACancelPassesUnchangedAndTheNextCallResumes) {
  gemeinsam_gesperrt();
  downloader::Progress abbrechen;
  abbrechen.report = [](std::int64_t done, std::int64_t) {
    if (done > 0) throw Abgebrochen();
  };
  host.fehler(ggml.url_pfad, {Host::abbrechen_nach(1000)});
  try {
    ensure_ggml("de", abbrechen);
    ADD_FAILURE() << "no cancel";
  } catch (const Abgebrochen&) {
  }
  EXPECT_FALSE(fs::exists(eigen()));
  EXPECT_EQ(fs::file_size(eigen().string() + ".part"), 1000u);
  ASSERT_TRUE(_lock_for(eigen().string()).try_lock());
  _lock_for(eigen().string()).unlock();
  EXPECT_EQ(ensure_ggml("de"), eigen().string());
  EXPECT_EQ(host.anfragen().back().range, "bytes=1000-");
  EXPECT_TRUE(beleg(eigen(), ggml));
}

// A cancel while the finished download is hashed leaves no file that
// readiness trusts; the next call settles it without fetching again.
TEST_F(GgmlLadenTest, ACancelDuringTheFinalHashLeavesNothingTrustedAndTheNextCallSettlesIt) {
  gemeinsam_gesperrt();
  downloader::Progress abbrechen;
  abbrechen.report = [](std::int64_t, std::int64_t) {};
  abbrechen.verify = [](std::int64_t, std::int64_t) { throw Abgebrochen(); };
  EXPECT_THROW(ensure_ggml("de", abbrechen), Abgebrochen);
  EXPECT_FALSE(is_ggml_available("de"));
  EXPECT_EQ(ensure_ggml("de"), eigen().string());
  EXPECT_TRUE(is_ggml_available("de"));
  EXPECT_EQ(abrufe(ggml), 1u);
}

TEST_F(GgmlLadenTest, ASecondThreadWaitsForTheFirstsDownloadAndSeesItsProgress) {
  gemeinsam_gesperrt();
  _set_uhr(platform::system_clock());  // the waiter sleeps until the writer lets go
  std::promise<void> im_download, angemeldet, weiter;
  std::shared_future<void> tor = weiter.get_future().share();
  downloader::Progress schreiber;
  bool einmal = false;
  schreiber.report = [&](std::int64_t done, std::int64_t) {
    if (done > 0 && !einmal) {
      einmal = true;
      im_download.set_value();
      tor.wait();
    }
  };
  std::vector<Bericht> gesehen;
  bool gemeldet = false;
  downloader::Progress warter;
  warter.report = [&](std::int64_t d, std::int64_t t) {
    gesehen.push_back({d, t});
    if (!gemeldet) {
      gemeldet = true;
      angemeldet.set_value();
    }
  };
  std::future<std::string> erster = std::async(std::launch::async, [&] { return ensure_ggml("de", schreiber); });
  im_download.get_future().wait();
  std::future<std::string> zweiter = std::async(std::launch::async, [&] { return ensure_ggml("de", warter); });
  angemeldet.get_future().wait();
  weiter.set_value();
  EXPECT_EQ(erster.get(), eigen().string());
  EXPECT_EQ(zweiter.get(), eigen().string());
  EXPECT_EQ(abrufe(ggml), 1u);
  ASSERT_GE(gesehen.size(), 2u);
  EXPECT_GT(gesehen.front().done, 0);
  EXPECT_EQ(gesehen.back(), (Bericht{ggml.size, ggml.size}));
}

TEST_F(GgmlLadenTest, AWaiterGivesUpOnASilentWriterWithItsOwnSentence) {
  std::string dest = ggml_local_path("de");
  ASSERT_TRUE(_lock_for(dest).try_lock());
  double ankunft = uhr->seconds();
  auto e = fehler_von([&] { ensure_ggml("de"); });
  EXPECT_STREQ(e.what(), "Ein früherer Ladevorgang blockiert noch. Bitte den Vorgang neu starten.");
  EXPECT_EQ(e.grund, downloader::GRUND_BLOCKIERT);
  EXPECT_EQ(uhr->seconds() - ankunft, 181.0);
  _lock_for(dest).unlock();
}

// Without the program's licence texts the Qwen provisioning stops at its
// first step, already under its own lock and before any request.
TEST_F(GgmlLadenTest, AQwenLanguageGoesToTheQwenProvisioning) {
  qwen_provision::set_lizenzordner(work() / "keine-lizenzen");
  EXPECT_THROW(ensure_ggml("en"), std::system_error);
  qwen_provision::set_lizenzordner({});
  EXPECT_TRUE(host.anfragen().empty());
  EXPECT_EQ(ggml_local_path("en"), qwen_provision::model_path());
  EXPECT_TRUE(fs::exists(qwen_provision::model_path() + ".download.lock"));
}

}  // namespace
}  // namespace quorvel::model_manager
