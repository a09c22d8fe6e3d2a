#include "models/downloader/download.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <thread>

#include "core/schreibsperre.h"
#include "download_fixture.h"
#include "helper_process.h"

namespace quorvel::downloader {
namespace {

namespace fs = std::filesystem;
using Art = testing::FakeModelHost::Art;

constexpr std::int64_t GROESSE = 300'000;

// The helper: this binary started again to download the address before the
// "|" to the path behind it, killed at its first report as a program that
// ends in mid-transfer.
const bool LADE_HELFER = [] {
  const char* auftrag = std::getenv("QUORVEL_LADE_HELFER");
  if (!auftrag) return false;
  std::string a(auftrag);
  auto trenner = a.find('|');
  Optionen o;
  o.progress.report = [](std::int64_t done, std::int64_t) {
    if (done > 0) ::raise(SIGKILL);
  };
  try {
    download(a.substr(0, trenner), a.substr(trenner + 1), o);
  } catch (...) {
  }
  ::_exit(3);  // only when no report came
}();

struct LadenTest : DownloadTest {
  void SetUp() override {
    DownloadTest::SetUp();
    hash = datei("/m.bin", GROESSE);
  }
  std::string laden(const Optionen& o) { return download(host.url("/m.bin"), ziel(), o); }
  std::string laden() { return laden(mit(hash, GROESSE)); }
  fs::path teil() const { return ziel() + ".part"; }
  std::string ganz() const { return Host::bytes(1, 0, GROESSE); }
  void fehler(std::vector<Host::Fehler> folge) { host.fehler("/m.bin", std::move(folge)); }
  std::string hash;
};

TEST_F(LadenTest, AFreshDownloadIsCompleteVerifiedAndRemembered) {
  EXPECT_EQ(laden(), ziel());
  EXPECT_EQ(testing::read_file(ziel()), ganz());
  EXPECT_FALSE(fs::exists(teil()));
  EXPECT_EQ(berichte.back(), (Bericht{GROESSE, GROESSE}));
  EXPECT_TRUE(war_geprueft(ziel(), hash, GROESSE));
  EXPECT_TRUE(uhr->pausen.empty());
}

// A pin without an established source is never asked for: not by its
// digest, not by an address built from it, and not even when a part file
// already lies there to be continued.
TEST_F(LadenTest, APlaceholderPinIsRefusedBeforeAnyRequest) {
  const std::string platzhalter = "PLATZHALTER-ggml-base0000000000000000000000000000000000000000000";
  host.datei("/PLATZHALTER/whisper-ggml/resolve/m.bin", GROESSE);
  struct Fall {
    std::string url;
    std::optional<std::string> sha;
  };
  const Fall faelle[] = {
      {host.url("/m.bin"), platzhalter},
      {host.url("/PLATZHALTER/whisper-ggml/resolve/m.bin"), hash},
      {host.url("/PLATZHALTER/whisper-ggml/resolve/m.bin"), std::nullopt},
  };
  testing::write_file(teil(), ganz().substr(0, 1000));
  for (const Fall& f : faelle) {
    const DownloadError e = fehler_von([&] { download(f.url, ziel(), mit(f.sha, GROESSE)); });
    EXPECT_EQ(e.grund, GRUND_NICHT_DA) << f.url;
    EXPECT_FALSE(fs::exists(ziel())) << f.url;
  }
  EXPECT_EQ(anfragen(), 0u);
  EXPECT_EQ(fs::file_size(teil()), 1000u) << "what was fetched earlier stays for a real pin";
}

TEST_F(LadenTest, AnExistingTargetThatPassesNeedsNoRequest) {
  laden();
  berichte.clear();
  EXPECT_EQ(laden(), ziel());
  EXPECT_EQ(anfragen(), 1u);
  EXPECT_EQ(berichte.back(), (Bericht{GROESSE, GROESSE}));
  EXPECT_EQ(download(host.url("/m.bin"), ziel()), ziel());  // any non-empty file, without hash or size
  EXPECT_EQ(anfragen(), 1u);
  testing::write_file(ziel(), "");
  download(host.url("/m.bin"), ziel());
  EXPECT_EQ(anfragen(), 2u);
  EXPECT_EQ(testing::read_file(ziel()), ganz());
}

TEST_F(LadenTest, ATargetWithTheWrongHashIsReplaced) {
  testing::write_file(ziel(), Host::bytes(5, 0, GROESSE));
  laden();
  EXPECT_EQ(host.anfragen().at(0).range, "");
  EXPECT_EQ(testing::read_file(ziel()), ganz());
}

TEST_F(LadenTest, ACompletePartFileBecomesTheTargetWithoutARequest) {
  testing::write_file(teil(), ganz());
  laden();
  EXPECT_EQ(anfragen(), 0u);
  ASSERT_FALSE(berichte.empty());
  for (const auto& b : berichte) EXPECT_EQ(b, (Bericht{GROESSE, GROESSE}));  // the hash pass shows it full
  EXPECT_TRUE(war_geprueft(ziel(), hash, GROESSE));
  EXPECT_FALSE(fs::exists(teil()));
}

TEST_F(LadenTest, ACompletePartFileThatCannotBeRenamedIsASaveFailureNotARawSystemError) {
  testing::write_file(teil(), ganz());
  file_ops::set_fault_injector([](file_ops::Op op, const fs::path&) {
    return op == file_ops::Op::Rename ? std::make_error_code(std::errc::permission_denied) : std::error_code();
  });
  auto e = fehler_von([&] { laden(); });
  EXPECT_STREQ(e.what(), "Der Download ließ sich nicht speichern: Permission denied");
  EXPECT_EQ(e.grund, "gesperrt");
  EXPECT_EQ(anfragen(), 0u);
  EXPECT_EQ(testing::read_file(teil()), ganz());
}

TEST_F(LadenTest, APartFileLongerThanExpectedIsDeletedBeforeAnyRequest) {
  testing::write_file(teil(), ganz() + "zu viel");
  laden();
  ASSERT_EQ(anfragen(), 1u);
  EXPECT_EQ(host.anfragen()[0].range, "");
  EXPECT_EQ(testing::read_file(ziel()), ganz());
  testing::write_file(teil(), Host::bytes(9, 0, GROESSE));  // the size but not the bytes
  fs::remove(ziel());
  laden();
  EXPECT_EQ(host.anfragen().back().range, "");
}

TEST_F(LadenTest, APartFileThatCannotBeDeletedStopsBeforeAnyRequest) {
  testing::write_file(teil(), ganz() + "zu viel");
  file_ops::set_fault_injector([](file_ops::Op op, const fs::path&) {
    return op == file_ops::Op::Remove ? std::make_error_code(std::errc::permission_denied) : std::error_code();
  });
  auto e = fehler_von([&] { laden(); });
  EXPECT_EQ(std::string(e.what()), "Der beschädigte Downloadrest lässt sich nicht entfernen: Permission denied");
  EXPECT_EQ(e.grund, "gesperrt");
  EXPECT_EQ(anfragen(), 0u);
}

TEST_F(LadenTest, A416OnACompletePartFileIsAcceptedWhenOnlyTheHashIsKnown) {
  testing::write_file(teil(), ganz());
  fehler({Host::status(416)});
  laden(mit(hash, std::nullopt));
  EXPECT_EQ(anfragen(), 1u);
  EXPECT_EQ(testing::read_file(ziel()), ganz());
  EXPECT_TRUE(war_geprueft(ziel(), hash, GROESSE));
}

TEST_F(LadenTest, ABusyServerIsAskedFourTimesWithGrowingPauses) {
  fehler(std::vector<Host::Fehler>(4, Host::status(503)));
  auto e = fehler_von([&] { laden(); });
  EXPECT_STREQ(e.what(), "Der Server ist gerade nicht erreichbar (HTTP 503).");
  EXPECT_EQ(e.grund, "server");
  EXPECT_TRUE(e.ursache);
  EXPECT_EQ(uhr->pausen, (std::vector<double>{1.5, 3.0, 4.5}));
  EXPECT_EQ(anfragen(), 4u);
  EXPECT_FALSE(fs::exists(ziel()));
  fehler(std::vector<Host::Fehler>(3, Host::status(503)));
  EXPECT_EQ(laden(), ziel());
}

TEST_F(LadenTest, NoAttemptsBelowOneCountAsOne) {
  fehler({Host::status(503)});
  auto o = mit(hash, GROESSE);
  o.versuche = 0;
  EXPECT_EQ(fehler_von([&] { laden(o); }).grund, "server");
  EXPECT_TRUE(uhr->pausen.empty());
}

TEST_F(LadenTest, BeforeAndAfterEveryPauseTheBytesHeldAreReported) {
  fehler({Host::abbrechen_nach(70'000), Host::status(503), Host::abbrechen_nach(1000)});
  auto o = mit(hash, GROESSE);
  std::vector<std::pair<double, Bericht>> zeitlich;
  o.progress.report = [&](std::int64_t d, std::int64_t t) { zeitlich.push_back({uhr->seconds(), {d, t}}); };
  laden(o);
  EXPECT_EQ(uhr->pausen, (std::vector<double>{1.5, 1.5, 1.5}));  // each failure in a row: 0, 1, 0
  auto um = [&](double t) {
    std::vector<Bericht> b;
    for (const auto& [zeit, bericht] : zeitlich) {
      if (zeit == t) b.push_back(bericht);
    }
    return b;
  };
  // The pause runs between the last report of one moment and the first of the next.
  EXPECT_EQ(um(0).back(), (Bericht{70'000, GROESSE}));
  EXPECT_EQ(um(1.5).front(), (Bericht{70'000, GROESSE}));
  EXPECT_EQ(um(1.5).back(), (Bericht{70'000, GROESSE}));
  EXPECT_EQ(um(3.0).back(), (Bericht{71'000, GROESSE}));
  EXPECT_EQ(um(4.5).front(), (Bericht{71'000, GROESSE}));
  EXPECT_EQ(zeitlich.back().second, (Bericht{GROESSE, GROESSE}));
}

TEST_F(LadenTest, AConnectionThatBreaksAfterNewBytesEveryTimeIsContinuedUpToTwoHundredAttempts) {
  datei("/lang.bin", 10'000);
  host.fehler("/lang.bin", std::vector<Host::Fehler>(VERSUCHE_GESAMT_MAX, Host::abbrechen_nach(10)));
  auto e = fehler_von([&] { download(host.url("/lang.bin"), ziel(), mit(std::nullopt, 10'000)); });
  EXPECT_EQ(e.grund, "netz");
  EXPECT_STREQ(e.what(), "Die Verbindung ist nach 2000 von 10000 Byte abgerissen.");
  EXPECT_EQ(uhr->pausen, std::vector<double>(VERSUCHE_GESAMT_MAX - 1, 1.5));
  EXPECT_EQ(fs::file_size(teil()), 2000u);
}

TEST_F(LadenTest, RefusalsAreNotRepeatedAndSayWhoRefused) {
  struct Fall {
    int status;
    std::string grund, text;
  } faelle[] = {
      {404, "nicht_da", "Diese Datei liegt nicht auf dem Server (HTTP 404): " + host.url("/m.bin")},
      {410, "nicht_da", "Diese Datei liegt nicht auf dem Server (HTTP 410): " + host.url("/m.bin")},
      {407, "abgelehnt",
       "Ein Proxy in deinem Netz verlangt eine Anmeldung (HTTP 407) und lässt den Download nicht durch. Nicht der "
       "Downloadserver hat abgelehnt."},
      {403, "abgelehnt", "Der Server hat den Download abgelehnt (HTTP 403)."},
  };
  for (const auto& f : faelle) {
    testing::write_file(teil(), "abc");
    fehler({Host::status(f.status)});
    auto vorher = anfragen();
    auto e = fehler_von([&] { laden(); });
    EXPECT_EQ(std::string(e.what()), f.text);
    EXPECT_EQ(e.grund, f.grund);
    EXPECT_EQ(anfragen(), vorher + 1);
    EXPECT_EQ(testing::read_file(teil()), "abc");
    EXPECT_EQ(proxy_verlangt_anmeldung(e), f.status == 407);
  }
  EXPECT_TRUE(uhr->pausen.empty());
}

TEST_F(LadenTest, AFailedNameResolutionIsNotRepeatedAndSaysWhetherTheLineStands) {
  struct Fall {
    bool ziel, kontrolle;
    std::string anfang;
  } faelle[] = {{false, false, "Es besteht gerade keine Internetverbindung."},
                {true, true, "Der Name modelle.example ließ sich"},
                {false, true, "Der Zielserver modelle.example ist nicht erreichbar"}};
  int versuche = 0;
  intern::set_transport_seam([&](const std::string&) {
    ++versuche;
    return CURLE_COULDNT_RESOLVE_HOST;
  });
  for (const auto& f : faelle) {
    set_probe([&](const std::string& h, int, double) { return h == "modelle.example" ? f.ziel : f.kontrolle; });
    auto e = fehler_von([&] { download("https://modelle.example/m.bin", ziel(), mit(hash, GROESSE)); });
    EXPECT_EQ(std::string(e.what()).rfind(f.anfang, 0), 0u) << e.what();
    EXPECT_EQ(e.grund, "netz");
    EXPECT_TRUE(intern::ist_namensfehler(e));  // its cause is the failed request
  }
  EXPECT_EQ(versuche, 3);
  EXPECT_TRUE(uhr->pausen.empty());
}

TEST_F(LadenTest, OtherNetworkFailuresAreRetriedThenReportedAsABrokenLine) {
  intern::set_transport_seam([](const std::string&) { return CURLE_COULDNT_CONNECT; });
  auto e = fehler_von([&] { laden(); });
  EXPECT_STREQ(e.what(), "Die Verbindung ist während des Downloads abgerissen.");
  EXPECT_EQ(e.grund, "netz");
  EXPECT_EQ(uhr->pausen.size(), 3u);
}

TEST_F(LadenTest, AWrongSizeOrAWrongDigestLeavesNeitherFile) {
  host.datei("/gross.bin", GROESSE + 100);
  auto e = fehler_von([&] { download(host.url("/gross.bin"), ziel(), mit(hash, GROESSE)); });
  EXPECT_STREQ(e.what(), "Der Download ist unvollständig angekommen. Beim nächsten Versuch wird neu geladen.");
  EXPECT_EQ(e.grund, "unvollstaendig");
  EXPECT_FALSE(fs::exists(ziel()));
  EXPECT_FALSE(fs::exists(teil()));
  fehler({Host::nur(Art::FalscheBytes)});
  e = fehler_von([&] { laden(); });
  EXPECT_STREQ(e.what(), "Der Download ist beschädigt angekommen. Beim nächsten Versuch wird neu geladen.");
  EXPECT_EQ(e.grund, "beschaedigt");
  EXPECT_FALSE(fs::exists(ziel()));
  EXPECT_FALSE(fs::exists(teil()));
  EXPECT_EQ(laden(), ziel());  // the next call loads from byte 0
  EXPECT_EQ(host.anfragen().back().range, "");
}

TEST_F(LadenTest, TooLittleSpaceStopsBeforeAnyRequest) {
  testing::write_file(teil(), Host::bytes(1, 0, 100'000));
  platform::set_statvfs([](const char*, struct statvfs* out) {
    out->f_frsize = 4096;
    out->f_bavail = 1000;
    return 0;
  });
  auto e = fehler_von([&] { laden(); });
  EXPECT_EQ(e.grund, "platte_voll");
  EXPECT_EQ(platzbedarf(e), std::make_pair(GROESSE - 100'000 + PLATZ_RESERVE, std::int64_t{4096'000}));
  EXPECT_EQ(anfragen(), 0u);
  EXPECT_EQ(fs::file_size(teil()), 100'000u);
}

TEST_F(LadenTest, ADiskThatRunsFullWhileWritingKeepsWhatWasWritten) {
  int bloecke = 0;
  file_ops::set_fault_injector([&](file_ops::Op op, const fs::path&) {
    return op == file_ops::Op::Write && ++bloecke == 3 ? std::make_error_code(std::errc::no_space_on_device)
                                                       : std::error_code();
  });
  auto e = fehler_von([&] { laden(); });
  EXPECT_STREQ(e.what(), "Der Download ließ sich nicht speichern: No space left on device");
  EXPECT_EQ(e.grund, "platte_voll");
  EXPECT_EQ(platzbedarf(e), std::make_pair(std::int64_t{0}, std::int64_t{0}));
  EXPECT_FALSE(fs::exists(ziel()));
  EXPECT_EQ(testing::read_file(teil()), ganz().substr(0, fs::file_size(teil())));
  EXPECT_TRUE(uhr->pausen.empty());
}

TEST_F(LadenTest, AFolderThatCannotBeMadeIsReported) {
  file_ops::set_fault_injector([](file_ops::Op op, const fs::path&) {
    return op == file_ops::Op::CreateDirectories ? std::make_error_code(std::errc::permission_denied)
                                                 : std::error_code();
  });
  auto e = fehler_von([&] { laden(); });
  EXPECT_STREQ(e.what(), "Der Zielordner lässt sich nicht anlegen: Permission denied");
  EXPECT_EQ(e.grund, "gesperrt");
  EXPECT_EQ(anfragen(), 0u);
}

TEST_F(LadenTest, ACancelDuringTheBodyKeepsTheBytesForTheNextCall) {
  auto o = mit(hash, GROESSE);
  o.progress.report = [](std::int64_t done, std::int64_t) {
    if (done > 0 && done < GROESSE) throw Abbruch();
  };
  EXPECT_THROW(laden(o), Abbruch);
  EXPECT_FALSE(fs::exists(ziel()));
  auto gehalten = fs::file_size(teil());
  EXPECT_GT(gehalten, 0u);
  laden();
  EXPECT_EQ(host.anfragen().back().range, "bytes=" + std::to_string(gehalten) + "-");
  EXPECT_EQ(testing::read_file(ziel()), ganz());
}

TEST_F(LadenTest, APartFileOutlivesAProgramKilledInMidTransfer) {
  pid_t pid = testing::helfer_starten("QUORVEL_LADE_HELFER=" + host.url("/m.bin") + "|" + ziel());
  ASSERT_GT(pid, 0);
  int status = 0;
  pid_t geendet = 0;
  // A bound only so that a stuck helper cannot outlive the test.
  for (int i = 0; i < 1200 && (geendet = ::waitpid(pid, &status, WNOHANG)) == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (geendet != pid) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    FAIL() << "the helper did not end";
  }
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  EXPECT_FALSE(fs::exists(ziel()));
  auto gehalten = fs::file_size(teil());
  EXPECT_GT(gehalten, 0u);
  EXPECT_LT(gehalten, std::uintmax_t(GROESSE));
  laden();
  EXPECT_EQ(host.anfragen().back().range, "bytes=" + std::to_string(gehalten) + "-");
  EXPECT_EQ(testing::read_file(ziel()), ganz());
}

TEST_F(LadenTest, ACancelDuringTheHashLeavesTheCompleteTargetForTheNextCallToSettle) {
  auto o = mit(hash, GROESSE);
  o.progress.phase = [](const std::string&) { throw Abbruch(); };
  EXPECT_THROW(laden(o), Abbruch);
  EXPECT_EQ(testing::read_file(ziel()), ganz());
  EXPECT_FALSE(fs::exists(teil()));
  EXPECT_FALSE(war_geprueft(ziel(), hash, GROESSE));
  laden();
  EXPECT_EQ(anfragen(), 1u);
  EXPECT_TRUE(war_geprueft(ziel(), hash, GROESSE));
}

TEST_F(LadenTest, ADisplayFaultNeverStopsTheDownload) {
  auto o = mit(hash, GROESSE);
  o.progress.report = [](std::int64_t, std::int64_t) { throw std::domain_error("durch null"); };
  o.progress.phase = [](const std::string&) { throw std::runtime_error("Objekt zerstört"); };
  o.progress.verify = [](std::int64_t, std::int64_t) { throw std::out_of_range("Balken"); };
  fehler({Host::abbrechen_nach(1000)});
  EXPECT_EQ(laden(o), ziel());
  EXPECT_EQ(testing::read_file(ziel()), ganz());
}

TEST_F(LadenTest, TheWriteLocksRefusalPassesUnchanged) {
  auto geschuetzt = schreibsperre::geschuetzte();
  ASSERT_FALSE(geschuetzt.empty());
  auto echt = (geschuetzt.front() / "models" / "m.bin").string();
  EXPECT_THROW(download(host.url("/m.bin"), echt, mit(hash, GROESSE)), schreibsperre::SperreVerletzt);
  EXPECT_EQ(anfragen(), 0u);
}

}  // namespace
}  // namespace quorvel::downloader
