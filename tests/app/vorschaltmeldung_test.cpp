#include "app/start/vorschaltmeldung.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "app/start/splash.h"
#include "app_test_support.h"
#include "scoped_env.h"

namespace quorvel {
namespace {

// Plays the native start window: a datagram socket that collects posts.
class Starter {
 public:
  explicit Starter(const std::filesystem::path& pfad) : pfad_(pfad.string()) {
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path, pfad_.c_str(), pfad_.size());
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  }
  ~Starter() {
    ::close(fd_);
    ::unlink(pfad_.c_str());
  }
  const std::string& pfad() const { return pfad_; }
  std::vector<std::string> posts() {
    std::vector<std::string> gelesen;
    pollfd p{fd_, POLLIN, 0};
    char puffer[128];
    while (::poll(&p, 1, 50) > 0) {
      ssize_t n = ::recv(fd_, puffer, sizeof(puffer), 0);
      if (n <= 0) break;
      gelesen.emplace_back(puffer, static_cast<std::size_t>(n));
    }
    return gelesen;
  }

 private:
  std::string pfad_;
  int fd_;
};

class VorschaltTest : public testing::StartTest {
 protected:
  void TearDown() override {
    env_.reset();
    vorschaltmeldung::neu_lesen();
    StartTest::TearDown();
  }
  Starter& starter() {
    std::filesystem::create_directories(work());
    starter_ = std::make_unique<Starter>(work() / "starter.sock");
    env_ = std::make_unique<testing::ScopedEnv>(vorschaltmeldung::UMGEBUNG, starter_->pfad());
    vorschaltmeldung::neu_lesen();
    return *starter_;
  }
  std::unique_ptr<Starter> starter_;
  std::unique_ptr<testing::ScopedEnv> env_;
};

TEST_F(VorschaltTest, WholeMarksRoundHalvesToEven) {
  EXPECT_EQ(vorschaltmeldung::ganze_marke(70.5), 70);
  EXPECT_EQ(vorschaltmeldung::ganze_marke(71.5), 72);
  EXPECT_EQ(vorschaltmeldung::ganze_marke(-3), 0);
  EXPECT_EQ(vorschaltmeldung::ganze_marke(140), 100);
}

TEST_F(VorschaltTest, SplashStepsWithoutSplashMoveOnlyTheStarterMarkForward) {
  Starter& s = starter();
  auto& app = testing::widget_app();
  for (double frac : {0.0, 0.5, -1.0, 1.0, 2.0}) start::splash_step(app, nullptr, frac);
  EXPECT_EQ(s.posts(), (std::vector<std::string>{"32769 41 0", "32769 70 0", "32769 100 0"}));
  start::close_splash(nullptr);
  EXPECT_EQ(s.posts(), (std::vector<std::string>{"32769 100 0", "32771 0 0"}));
}

TEST_F(VorschaltTest, DoneTellsWhetherAWindowStands) {
  Starter& s = starter();
  vorschaltmeldung::fertig(true);
  EXPECT_EQ(s.posts().back(), "32771 0 1");
  vorschaltmeldung::status(vorschaltmeldung::T_START_OBERFLAECHE);
  EXPECT_EQ(s.posts(), (std::vector<std::string>{"32770 28 0"}));
}

TEST_F(VorschaltTest, TheHandOverEndsWhenTheStarterSignalsOrGoes) {
  Starter& s = starter();
  ASSERT_TRUE(vorschaltmeldung::uebergabe_vorbereiten());
  EXPECT_FALSE(vorschaltmeldung::uebergabe_da());
  std::ofstream(s.pfad() + ".Local_QuorvelUebergabe-" + std::to_string(::getpid()));
  EXPECT_TRUE(vorschaltmeldung::uebergabe_da());
}

TEST_F(VorschaltTest, WithoutAStarterNothingIsSent) {
  vorschaltmeldung::neu_lesen();
  EXPECT_FALSE(vorschaltmeldung::aktiv());
  vorschaltmeldung::melde(50);
  EXPECT_EQ(vorschaltmeldung::hoechste_marke(), -1);
  EXPECT_FALSE(vorschaltmeldung::uebergabe_vorbereiten());
  EXPECT_TRUE(vorschaltmeldung::uebergabe_da());
}

}  // namespace
}  // namespace quorvel
