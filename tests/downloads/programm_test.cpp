// The service as its own program: killed in the middle of a download, the
// program's next download after the restart continues where the bytes
// ended, and the file that arrives is the whole file.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "fixture.h"

extern char** environ;

namespace quorvel::downloads {
namespace {

class Programm : public DienstTest {
 protected:
  void TearDown() override {
    beenden();
    DienstTest::TearDown();
  }

  // Starts the program on `port` (0: a free one); its port, once the port
  // file it writes says it listens, or 0 when it ended first.
  int starten(int port) {
    const fs::path datei = work() / "port";
    fs::remove(datei);
    std::vector<std::string> args{QUORVEL_DOWNLOADS_PROGRAMM, "serve", "--folder", freigabe.string(), "--port",
                                  std::to_string(port),      "--port-file", datei.string()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (::posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return 0;
    while (!fs::exists(datei)) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return 0;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::stoi(testing::read_file(datei));
  }
  void beenden(int signal = SIGTERM) {
    if (pid_ <= 0) return;
    ::kill(pid_, signal);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  pid_t pid_ = -1;
};

TEST_F(Programm, KilledMidDownloadTheNextDownloadContinuesFromWhereTheBytesEnded) {
  constexpr std::int64_t GROSS = 32 << 20;
  testing::write_file(freigabe / "engines" / "whisper-cpu.zip", Host::bytes(5, 0, GROSS));
  const int port = starten(0);
  ASSERT_GT(port, 0);
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/engines/whisper-cpu.zip";
  const std::string ziel = (work() / "whisper-cpu.zip").string();

  auto o = mit(std::nullopt, GROSS);
  o.progress.report = [&](std::int64_t done, std::int64_t) {
    if (done > 0) beenden(SIGKILL);
  };
  const auto e = downloader::fehler_von([&] { downloader::download(url, ziel, o); });
  EXPECT_EQ(e.grund, downloader::GRUND_NETZ) << e.what();
  const std::int64_t gehalten = downloader::intern::teilgroesse(ziel + ".part");
  ASSERT_GT(gehalten, 0);
  ASSERT_LT(gehalten, GROSS);
  EXPECT_EQ(testing::read_file(ziel + ".part"), Host::bytes(5, 0, gehalten));

  ASSERT_EQ(starten(port), port);
  berichte.clear();
  const auto weiter = mit(sha256::hex(Host::bytes(5, 0, GROSS)), GROSS);
  downloader::download(url, ziel, weiter);
  EXPECT_EQ(testing::read_file(ziel), Host::bytes(5, 0, GROSS));
  ASSERT_FALSE(berichte.empty());
  EXPECT_GE(berichte.front().done, gehalten) << "the second download began again at byte 0";
}

}  // namespace
}  // namespace quorvel::downloads
