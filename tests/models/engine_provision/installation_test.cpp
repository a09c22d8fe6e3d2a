#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "core/sha256.h"
#include "dictation/engines/whispercpp/ordner_vertrauen.h"
#include "fake_model_host.h"
#include "fixture.h"
#include "platform/child_process.h"
#include "ci_pflicht.h"

namespace quorvel::engine_provision::testing {
namespace {

using Host = quorvel::testing::FakeModelHost;

class InstallationTest : public EngineProvisionTest {
 protected:
  void SetUp() override {
    EngineProvisionTest::SetUp();
    if (!fs::is_regular_file(echter_server())) QUORVEL_SKIP_OR_FAIL_IN_CI("whisper-server not built (tools/build-engines.sh)");
    server_ = lesen(echter_server());
    downloader::set_netzeinstellungen({host.url(""), {}});
  }
  // The variant's archive on the host, with or without its manifest entry.
  std::string anbieten(const std::string& variant, std::vector<Mitglied> weitere = {{"bin/ggml.dll", "ggml"}},
                       bool mit_manifest = true, bool mit_server = true) {
    std::vector<Mitglied> mitglieder;
    if (mit_server) mitglieder.push_back({"bin/whisper-server", server_, 0644});
    for (auto& m : weitere) mitglieder.push_back(std::move(m));
    fs::path zip = work() / asset_name(variant);
    fs::create_directories(work());
    zip_bauen(zip, mitglieder);
    std::string bytes = lesen(zip);
    host.inhalt("/engines/" + asset_name(variant), bytes);
    if (mit_manifest) {
      manifest_[asset_name(variant)] = {{"sha256", downloader::sha256_file(zip)},
                                        {"size", static_cast<std::int64_t>(bytes.size())}};
    }
    host.inhalt("/engines/manifest.json", manifest_.dump());
    return bytes;
  }
  std::size_t anfragen(const std::string& pfad) const {
    std::size_t n = 0;
    for (const auto& a : host.anfragen()) n += a.path == pfad;
    return n;
  }
  // Refuses every write below `ordner` with `fehler`.
  static void verweigern(const fs::path& ordner, std::errc fehler) {
    std::string unter = ordner.string();
    file_ops::set_fault_injector([unter, fehler](file_ops::Op, const fs::path& ziel) {
      return ziel.string().starts_with(unter) ? std::make_error_code(fehler) : std::error_code{};
    });
  }

  Host host;
  std::string server_;
  nlohmann::ordered_json manifest_ = nlohmann::ordered_json::object();
};

TEST_F(InstallationTest, InstallsIntoTheSharedFolderAndTheServerStarts) {
  anbieten("vulkan");
  std::string exe = ensure_engine("vulkan");
  EXPECT_EQ(exe, (gemeinsam() / "whisper-server").string());
  EXPECT_EQ(lesen(gemeinsam() / _INSTALLED_MARKER),
            R"({"variant": "vulkan", "members": ["whisper-server", "ggml.dll"]})");
  EXPECT_TRUE(is_installed("vulkan"));
  EXPECT_FALSE(fs::exists(paths::neben(gemeinsam().string(), ".tmp")));
  EXPECT_FALSE(fs::exists(paths::neben(gemeinsam().string(), ".dl")));
  EXPECT_EQ(fs::status(exe).permissions(), fs::perms(0755));
  EXPECT_EQ(whispercpp::gemeinsamer_ordner_unsicher(gemeinsam().string()), "");

  auto ausgabe = platform::AppendFile::open(work() / "server.log");
  ASSERT_TRUE(ausgabe.ok());
  auto kind = platform::start_child({exe, {"--help"}, {}, ausgabe.value, true, false, true});
  ASSERT_TRUE(kind.ok()) << kind.error_text;
  bool zu_ende = kind.value->wait(std::chrono::minutes(2));
  if (!zu_ende) kind.value->kill();
  ASSERT_TRUE(zu_ende);
  EXPECT_EQ(kind.value->exit_code(), 0);
  EXPECT_NE(lesen(work() / "server.log").find("--port"), std::string::npos);

  // Installed: no second download, no manifest request.
  auto vorher = host.anfragen().size();
  EXPECT_EQ(ensure_engine("vulkan"), exe);
  EXPECT_EQ(host.anfragen().size(), vorher);
}

// Another variant's engine stays until the new one is in its place and
// complete: a failed download leaves it working, a done one replaces it,
// and one set aside by a run that died mid-swap is the engine again.
TEST_F(InstallationTest, AnotherVariantStaysUntilTheNewOneIsInPlace) {
  const fs::path alt = paths::neben(eigen().string(), ".alt");
  engine_ablegen(eigen(), "cuda");
  const std::string cuda = lesen(eigen() / _INSTALLED_MARKER);
  fs::remove_all(programdata());
  schreiben(programdata(), "");  // no shared root can be made
  host.fehler("/engines/whisper-vulkan.zip", std::vector<Host::Fehler>(8, Host::status(404)));
  anbieten("vulkan");
  EXPECT_THROW(ensure_engine("vulkan"), downloader::DownloadError);
  EXPECT_TRUE(is_installed("cuda"));
  EXPECT_EQ(lesen(eigen() / _INSTALLED_MARKER), cuda);
  EXPECT_FALSE(fs::exists(paths::neben(eigen().string(), ".tmp")));
  EXPECT_FALSE(fs::exists(alt));

  fs::rename(eigen(), alt);
  host.fehler("/engines/whisper-vulkan.zip", std::vector<Host::Fehler>(8, Host::status(404)));
  EXPECT_THROW(ensure_engine("vulkan"), downloader::DownloadError);
  EXPECT_TRUE(is_installed("cuda"));
  EXPECT_FALSE(fs::exists(alt));

  host.fehler("/engines/whisper-vulkan.zip", {});
  EXPECT_EQ(ensure_engine("vulkan"), (eigen() / "whisper-server").string());
  EXPECT_TRUE(is_installed("vulkan"));
  EXPECT_FALSE(fs::exists(alt));
}

TEST_F(InstallationTest, ASharedEngineOfAnotherVariantStaysAndTheUserGetsAnOwnCopy) {
  engine_ablegen(gemeinsam(), "cuda");
  std::string vorher = lesen(gemeinsam() / _INSTALLED_MARKER);
  anbieten("vulkan");
  EXPECT_EQ(ensure_engine("vulkan"), (eigen() / "whisper-server").string());
  EXPECT_EQ(lesen(gemeinsam() / _INSTALLED_MARKER), vorher);
  EXPECT_TRUE(fs::exists(gemeinsam() / "whisper-server"));
}

TEST_F(InstallationTest, ARefusingSharedFolderFallsBackSilentlyAFullDiskIsReported) {
  anbieten("cpu");
  // The write probe passes; the installation's own writes are refused.
  ASSERT_EQ(whisper_dir(), gemeinsam().string());
  verweigern(programdata(), std::errc::permission_denied);
  EXPECT_EQ(ensure_engine("cpu"), (eigen() / "whisper-server").string());
  EXPECT_TRUE(is_installed("cpu"));

  fs::remove_all(eigen());
  verweigern(programdata(), std::errc::no_space_on_device);
  EXPECT_EQ(grund([] { ensure_engine("cpu"); }).substr(0, 11), "platte_voll");
  EXPECT_FALSE(fs::exists(eigen()));
}

TEST_F(InstallationTest, IncompleteArchivesNameTheFirstThreeMissingMembers) {
  anbieten("cpu", {{"ggml.dll", "x"}}, true, false);
  EXPECT_EQ(grund([] { ensure_engine("cpu"); }),
            "unvollstaendig: Quorvel konnte nicht vollständig eingerichtet werden (es fehlt: whisper-server). "
            "Bitte den Vorgang wiederholen.");
  EXPECT_FALSE(fs::exists(paths::neben(gemeinsam().string(), ".tmp")));

  anbieten("cpu", {{"a.dll", ""}, {"b.dll", ""}, {"c.dll", ""}, {"d.dll", ""}, {"e.dll", ""}});
  EXPECT_EQ(grund([] { ensure_engine("cpu"); }),
            "unvollstaendig: Quorvel konnte nicht vollständig eingerichtet werden (es fehlt: a.dll, b.dll, c.dll). "
            "Bitte den Vorgang wiederholen.");
  EXPECT_FALSE(is_installed());
}

TEST_F(InstallationTest, ACutDownloadResumesFromTheBuffer) {
  anbieten("cuda");
  std::vector<Host::Fehler> folge = {Host::abbrechen_nach(100000)};
  folge.resize(1 + downloader::VERSUCHE, Host::status(503));
  host.fehler("/engines/whisper-cuda.zip", folge);
  Installation wege;
  wege.download = [this](const std::string& url, const std::string& dest, const downloader::Optionen& optionen) {
    auto mit_uhr = optionen;
    mit_uhr.uhr = uhr;
    return downloader::download(url, dest, mit_uhr);
  };
  EXPECT_THROW(ensure_engine("cuda", {}, wege), downloader::DownloadError);
  fs::path part = paths::neben(gemeinsam().string(), ".dl") + "/whisper-cuda.zip.part";
  ASSERT_TRUE(fs::exists(part));
  EXPECT_EQ(fs::file_size(part), 100000u);
  EXPECT_EQ(ensure_engine("cuda", {}, wege), (gemeinsam() / "whisper-server").string());
  EXPECT_EQ(host.anfragen().back().range, "bytes=100000-");
}

TEST_F(InstallationTest, ADamagedArchiveInTheBufferIsDeleted) {
  anbieten("cpu", {}, false);
  fs::path dl = paths::neben(gemeinsam().string(), ".dl");
  schreiben(dl / "whisper-cpu.zip", "no archive");  // a finished download, no manifest digest
  EXPECT_THROW(ensure_engine("cpu", {}, {{}, {}, Manifest::object()}), std::runtime_error);
  EXPECT_FALSE(fs::exists(dl / "whisper-cpu.zip"));
  EXPECT_EQ(ensure_engine("cpu", {}, {{}, {}, Manifest::object()}), (gemeinsam() / "whisper-server").string());
}

TEST_F(InstallationTest, APassedManifestIsUsedAndAWrongDigestRefused) {
  anbieten("cpu");
  Manifest falsch = {{"whisper-cpu.zip", {{"sha256", std::string(64, '0')}}}};
  EXPECT_EQ(grund([&falsch] { ensure_engine("cpu", {}, {{}, {}, falsch}); }).substr(0, 11), "beschaedigt");
  EXPECT_EQ(anfragen("/engines/manifest.json"), 0u);
  EXPECT_EQ(ensure_engine("cpu", {}, {{}, {}, Manifest::object()}), (gemeinsam() / "whisper-server").string());
  EXPECT_EQ(anfragen("/engines/manifest.json"), 0u);
}

TEST_F(InstallationTest, TwoThreadsMakeOneDownload) {
  anbieten("vulkan");
  std::string a, b;
  std::thread eins([&a] { a = ensure_engine("vulkan"); });
  std::thread zwei([&b] { b = ensure_engine("vulkan"); });
  eins.join();
  zwei.join();
  EXPECT_EQ(a, b);
  EXPECT_EQ(anfragen("/engines/whisper-vulkan.zip"), 1u);
}

// A second process that found no engine waits for the first one's lock; once
// it has it, the first one's finished install is taken as it is, never
// wiped and loaded again (offline that left the user with no engine).
TEST_F(InstallationTest, AProcessThatWaitedForAnotherOnesInstallTakesIt) {
  anbieten("vulkan");
  const std::string erwartet = (gemeinsam() / "whisper-server").string();
  pid_t zweiter = -1;
  Installation wege;
  wege.download = [&](const std::string& url, const std::string& dest, const downloader::Optionen& o) {
    int wartet[2];
    EXPECT_EQ(::pipe(wartet), 0);
    zweiter = ::fork();
    if (zweiter == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      ::close(wartet[0]);
      set_uhr(platform::system_clock());
      downloader::Progress bericht;
      bericht.report = [&wartet](std::int64_t, std::int64_t) {
        if (wartet[1] >= 0 && ::write(wartet[1], "w", 1) == 1) ::close(wartet[1]);
        wartet[1] = -1;
      };
      Installation nie;
      nie.download = [](const std::string&, const std::string&, const downloader::Optionen&) -> std::string {
        ::_exit(3);
      };
      try {
        ::_exit(_ensure_engine_gesperrt("vulkan", bericht, nie, "") == erwartet ? 0 : 5);
      } catch (...) {
        ::_exit(4);
      }
    }
    ::close(wartet[1]);
    char c = 0;
    // The second process reports while it waits for our lock.
    EXPECT_EQ(::read(wartet[0], &c, 1), 1);
    ::close(wartet[0]);
    return downloader::download(url, dest, o);
  };
  EXPECT_EQ(ensure_engine("vulkan", {}, wege), erwartet);
  ASSERT_GT(zweiter, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(zweiter, &status, 0), zweiter);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "3: loaded again, 4: failed";
  EXPECT_TRUE(is_installed("vulkan"));
  EXPECT_EQ(anfragen("/engines/whisper-vulkan.zip"), 1u);
}

TEST_F(InstallationTest, AFailedMoveLeavesNoEngine) {
  anbieten("cpu");
  fs::remove_all(programdata());
  schreiben(programdata(), "");
  file_ops::set_fault_injector([](file_ops::Op op, const fs::path& quelle) {
    bool umzug = op == file_ops::Op::Rename && quelle.extension() == ".tmp";
    return umzug ? std::make_error_code(std::errc::io_error) : std::error_code{};
  });
  EXPECT_THROW(ensure_engine("cpu"), std::system_error);
  EXPECT_FALSE(is_installed());
}

}  // namespace
}  // namespace quorvel::engine_provision::testing
