#include "app/start/zustellung.h"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <thread>

#include "app_test_support.h"

namespace quorvel::start::eingaenge::zustellung {
namespace {

using namespace std::chrono_literals;

class ZustellungTest : public testing::StartTest {
 protected:
  std::string datei(const std::string& name) {
    std::filesystem::create_directories(work());
    auto pfad = (work() / name).string();
    std::ofstream(pfad) << "x";
    return pfad;
  }
};

TEST_F(ZustellungTest, TheCommandLineFilesStopAtTheNextSwitch) {
  std::string a = datei("a.wav"), b = datei("b.wav"), c = datei("c.wav");
  auto gross = (work() / "A.WAV").string();
  EXPECT_EQ(dateien_aus_argv({"prog", "--umwandeln", a, (work() / "fehlt.wav").string(), b, a, "--weiter", c}),
            (std::vector<std::string>{a, b}));
  EXPECT_TRUE(dateien_aus_argv({"prog", a}).empty());
  std::rename(a.c_str(), gross.c_str());
  std::ofstream(a) << "x";
  // Names that differ in case are two files here; one file spelled twice is one.
  EXPECT_EQ(dateien_aus_argv({"prog", "--umwandeln", a, gross}), (std::vector<std::string>{a, gross}));
  EXPECT_EQ(dateien_aus_argv({"prog", "--umwandeln", a, (work() / "." / "a.wav").string()}).size(), 1u);
}

TEST_F(ZustellungTest, MessagesRoundTripAndRejectWhatIsNotUsable) {
  std::string a = datei("ä.wav");
  EXPECT_EQ(kodiere({}), "show");
  std::string nachricht = kodiere({a, (work() / "weg.wav").string()}, "ordner");
  EXPECT_NE(nachricht.find("ä.wav"), std::string::npos);
  auto lieferung = dekodiere(nachricht);
  ASSERT_TRUE(lieferung);
  EXPECT_EQ(lieferung->dateien, (std::vector<std::string>{a}));
  EXPECT_EQ(lieferung->quelle, "ordner");
  EXPECT_FALSE(dekodiere("show"));
  EXPECT_FALSE(dekodiere("show\n"));
  EXPECT_FALSE(dekodiere("show\n{\"v\": 2, \"dateien\": [\"" + a + "\"]}"));
  EXPECT_FALSE(dekodiere(kodiere({(work() / "weg.wav").string()})));
  EXPECT_EQ(dekodiere("show\n{\"v\": 1, \"dateien\": [\"" + a + "\"], \"quelle\": 3}")->quelle, "explorer");
}

TEST_F(ZustellungTest, TheMessageBytesAndWhatDecodesToNothing) {
  const std::string k = kodiere({"C:\\a.mp3"});
  EXPECT_EQ(k.size(), 61u);
  EXPECT_TRUE(k.starts_with("show\n{\"v\": 1, \"d")) << k;
  const std::string a = datei("a.wav");
  struct Fall {
    const char* name;
    std::string roh;
    std::optional<std::vector<std::string>> dateien;
  };
  const std::string liste = "[\"" + a + "\"]";
  const Fall faelle[] = {
      {"v 1", "show\n{\"v\": 1, \"dateien\": " + liste + "}", std::vector<std::string>{a}},
      {"v 1.0", "show\n{\"v\": 1.0, \"dateien\": " + liste + "}", std::vector<std::string>{a}},
      {"v true", "show\n{\"v\": true, \"dateien\": " + liste + "}", std::nullopt},
      {"v text", "show\n{\"v\": \"1\", \"dateien\": " + liste + "}", std::nullopt},
      {"twice", "show\n{\"v\": 1, \"dateien\": [\"" + a + "\", \"" + a + "\"]}", std::vector<std::string>{a}},
      // The system would read "a.wav\0x" as a.wav.
      {"NUL", "show\n{\"v\": 1, \"dateien\": [\"" + a + "\\u0000x\"]}", std::nullopt},
      {"invalid UTF-8", "show\n{\"v\": 1, \"dateien\": [\"" + a + "\xC3\"]}", std::nullopt},
      {"nesting bomb", "show\n" + std::string(256 * 1024, '['), std::nullopt},
  };
  for (const auto& f : faelle) {
    const auto l = dekodiere(f.roh);
    EXPECT_EQ(l.has_value(), f.dateien.has_value()) << f.name;
    if (l && f.dateien) {
      EXPECT_EQ(l->dateien, *f.dateien) << f.name;
    }
  }
}

TEST_F(ZustellungTest, ATooLargeListIsHalvedUntilItFits) {
  std::vector<std::string> viele(500, std::string(1000, 'x'));
  std::string nachricht = kodiere(viele);
  EXPECT_LE(nachricht.size(), MAX_NUTZLAST);
  EXPECT_GT(nachricht.size(), MAX_NUTZLAST / 2);
}

TEST_F(ZustellungTest, TheCollectorMergesFilesThatArriveTogether) {
  std::mutex mutex;
  std::vector<std::vector<std::string>> geliefert;
  Sammler sammler(
      [&](const std::vector<std::string>& d, const std::string&) {
        std::lock_guard lock(mutex);
        geliefert.push_back(d);
      },
      60ms, 300ms);
  sammler.hinzu({"/a"}, "explorer");
  std::this_thread::sleep_for(20ms);
  sammler.hinzu({"/b", "/./a"}, "explorer");
  std::this_thread::sleep_for(250ms);
  std::lock_guard lock(mutex);
  ASSERT_EQ(geliefert.size(), 1u);
  EXPECT_EQ(geliefert[0], (std::vector<std::string>{"/a", "/b"}));
}

TEST_F(ZustellungTest, NoInstanceNoDeliveryWithinTheTries) {
  auto anfang = std::chrono::steady_clock::now();
  EXPECT_FALSE(sende(1, std::string(64, 'a'), {"/x"}, "explorer", 3, 10ms));
  EXPECT_LT(std::chrono::steady_clock::now() - anfang, 2s);
}

}  // namespace
}  // namespace quorvel::start::eingaenge::zustellung
