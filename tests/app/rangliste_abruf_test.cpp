#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <semaphore>
#include <stdexcept>
#include <thread>
#include <vector>

#include "app/fenster/rangliste_abruf.h"
#include "app_test_support.h"
#include "core/config_appdata.h"
#include "data_folders.h"

namespace quorvel::fenster::rangliste {
namespace {

using leaderboard::Json;

// The ranking access on the virtual clock; jobs run at once unless a test
// hangs the token.
struct Aufbau {
  std::shared_ptr<platform::VirtualClock> uhr = std::make_shared<platform::VirtualClock>();
  std::string lage;
  std::vector<std::function<std::string()>> tokens;  // one per step; the last repeats
  std::vector<leaderboard::Ergebnis> antworten;      // one per request; the last repeats
  int token_schritte = 0;
  std::vector<double> anfragen_frist;

  Zugang zugang() {
    Zugang z;
    z.uhr = uhr;
    z.anmeldelage = [this] { return lage; };
    z.token = [this] {
      const auto& f = tokens.at(std::min<std::size_t>(token_schritte++, tokens.size() - 1));
      return f();
    };
    z.starten = [](std::function<void()> job) {
      job();
      return true;
    };
    z.abrufen = [this](const std::string&, const std::string& token, double frist) {
      EXPECT_EQ(token, "tok");
      anfragen_frist.push_back(frist);
      return antworten.at(std::min(anfragen_frist.size() - 1, antworten.size() - 1));
    };
    return z;
  }
  double jetzt() { return uhr->seconds(); }
};

std::function<std::string()> gibt(const std::string& t) {
  return [t] { return t; };
}

TEST(RanglisteAbruf, TheRejectionIsToldBeforeTheMissingSignIn) {
  EXPECT_EQ(anmeldelage(true, false), "abgelehnt");
  EXPECT_EQ(anmeldelage(true, true), "abgelehnt");
  EXPECT_EQ(anmeldelage(false, true), "");
  EXPECT_EQ(anmeldelage(false, false), "nologin");
}

TEST(RanglisteAbruf, TheTokenStepTellsWhyThereIsNone) {
  Aufbau a;
  a.tokens = {gibt("tok")};
  EXPECT_EQ(token_holen(a.zugang(), 8.0), (TokenErgebnis{"tok", "", false}));
  a.tokens = {gibt("")};
  a.lage = "nologin";
  EXPECT_EQ(token_holen(a.zugang(), 8.0), (TokenErgebnis{"", "nologin", true}));
  a.lage = "";
  EXPECT_EQ(token_holen(a.zugang(), 8.0), (TokenErgebnis{"", "kein_token", false}));
  // A throwing token fetch is a defect: the cycle stops.
  a.tokens = {[]() -> std::string { throw std::runtime_error("x"); }};
  EXPECT_EQ(token_holen(a.zugang(), 8.0), (TokenErgebnis{"", "kein_token", true}));
  Zugang ohne = a.zugang();
  ohne.starten = [](std::function<void()>) { return false; };
  EXPECT_EQ(token_holen(ohne, 8.0), (TokenErgebnis{"", "kein_token", false}));
}

TEST(RanglisteAbruf, AHungRenewalEndsTheStepAtItsDeadline) {
  Aufbau a;
  auto los = std::make_shared<std::binary_semaphore>(0);
  std::vector<std::thread> faeden;
  Zugang z = a.zugang();
  z.token = [los] {
    los->acquire();
    return std::string("zu spaet");
  };
  z.starten = [&faeden](std::function<void()> job) {
    faeden.emplace_back(std::move(job));
    return true;
  };
  for (const auto& [rest, frist] : {std::pair{8.0, 6.5}, {0.05, 0.1}, {3.0, 3.0}}) {
    const double vorher = a.jetzt();
    EXPECT_EQ(token_holen(z, rest), (TokenErgebnis{"", "kein_token", false})) << rest;
    EXPECT_NEAR(a.jetzt() - vorher, frist, 1e-6) << rest;
  }
  los->release(3);
  for (auto& f : faeden) f.join();
}

TEST(RanglisteAbruf, TheCycleTriesThreeTimesWithinItsLimit) {
  struct Fall {
    const char* name;
    std::string lage;
    std::vector<std::function<std::string()>> tokens;
    std::vector<leaderboard::Ergebnis> antworten;
    long long netz_vorher;
    const char* grund;
    long long netz;
    double dauer;
    bool antwort;
  };
  const Json daten = {{"top", Json::array()}};
  const std::vector<Fall> faelle = {
      {"no account", "nologin", {gibt("")}, {std::monostate{}}, 0, "nologin", 0, 0.0, false},
      {"no token in an outage", "", {gibt("")}, {std::monostate{}}, 0, "kein_token", 0, 1.8, false},
      {"an empty object is retried", "", {gibt("tok")}, {Json::object(), daten}, 0, "", 2, 0.6, true},
      {"rate limited at once", "", {gibt("tok")}, {leaderboard::RATE_LIMITED, daten}, 0, "gedrosselt", 1, 0.0, true},
      {"a record keeps counting", "", {gibt("tok")}, {daten}, 2, "", 3, 0.0, true},
      {"three failures", "", {gibt("tok")}, {std::monostate{}}, 0, "server", 3, 1.8, false},
  };
  for (const Fall& f : faelle) {
    Aufbau a;
    a.lage = f.lage;
    a.tokens = f.tokens;
    a.antworten = f.antworten;
    Notiz notiz{"alt", f.netz_vorher};
    const double vorher = a.jetzt();
    const auto ergebnis = hole_mit_geduld(a.zugang(), "week", notiz);
    EXPECT_EQ(notiz.grund, f.grund) << f.name;
    EXPECT_EQ(notiz.netz, f.netz) << f.name;
    EXPECT_NEAR(a.jetzt() - vorher, f.dauer, 1e-6) << f.name;
    EXPECT_EQ(!std::holds_alternative<std::monostate>(ergebnis), f.antwort) << f.name;
    for (double frist : a.anfragen_frist) EXPECT_LE(frist, 4.0) << f.name;
  }
}

TEST(RanglisteAbruf, LittleTimeLeftAfterTheTokenSendsNothing) {
  Aufbau a;
  a.tokens = {gibt("tok"), [&a] {
                a.uhr->sleep_for(std::chrono::milliseconds(11300));
                return std::string("tok");
              }};
  a.antworten = {std::monostate{}};
  Notiz notiz;
  EXPECT_TRUE(std::holds_alternative<std::monostate>(hole_mit_geduld(a.zugang(), "week", notiz)));
  EXPECT_EQ(notiz.grund, "timeout");
  EXPECT_EQ(notiz.netz, 1);
}

class RanglistenLog : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    if (const char* z = std::getenv("TZ")) alt_ = z;
    setenv("TZ", "UTC", 1);
    tzset();
  }
  void TearDown() override {
    if (alt_) setenv("TZ", alt_->c_str(), 1);
    else unsetenv("TZ");
    tzset();
    DataFolderTest::TearDown();
  }
  std::optional<std::string> alt_;
};

TEST_F(RanglistenLog, OneLineWithTheTimeToTheMillisecond) {
  const auto wann = std::chrono::system_clock::time_point(std::chrono::milliseconds(1700000000005));
  EXPECT_EQ(lb_zeile("woche ok 3", wann), "[----] 22:13:20.005 rangliste: woche ok 3");
  config::config_path_neu_bestimmen();
  lb_log("woche gedrosselt");
  const std::string log = testing::datei_lesen(config::appdata_dir() / "quorvel.log");
  EXPECT_NE(log.find(" rangliste: woche gedrosselt\n"), std::string::npos) << log;
  EXPECT_EQ(log.rfind("[----] ", 0), 0u) << log;
}

}  // namespace
}  // namespace quorvel::fenster::rangliste
