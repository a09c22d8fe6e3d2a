#include "overlays/zielrahmen/faeden.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <future>
#include <stdexcept>

#include "overlays/zielrahmen/bindungen.h"

namespace quorvel::zielrahmen::intern {
namespace {

class ZielrahmenFaeden : public ::testing::Test {
 protected:
  void TearDown() override { setze_protokoll_haken({}); }
  std::vector<std::string> zeilen;
};

TEST_F(ZielrahmenFaeden, QuitJoinsEndedThreadsAndLetsGoOfOneStillRunning) {
  setze_protokoll_haken([&](const std::string& z) { zeilen.push_back(z); });
  Faeden f;
  std::promise<std::string> name;
  // The OS keeps 15 bytes of the name; an escaping failure is logged with all of it.
  f.starten("zielrahmen-dauer", [&] {
    char kurz[32] = {};
    pthread_getname_np(pthread_self(), kurz, sizeof kurz);
    name.set_value(kurz);
    throw std::runtime_error("x");
  });
  EXPECT_EQ(name.get_future().get(), "zielrahmen-daue");
  EXPECT_TRUE(f.beenden(std::chrono::seconds(60)));
  EXPECT_EQ(zeilen, std::vector<std::string>{"zielrahmen: zielrahmen-dauer: Ausfall"});

  std::promise<void> los;
  std::atomic<bool> ende{false};
  f.starten("zielrahmen", [&, warten = los.get_future().share()] {
    warten.wait();
    ende = true;
  });
  EXPECT_FALSE(f.beenden(std::chrono::milliseconds(0)));
  EXPECT_EQ(zeilen.back(), "zielrahmen: Rahmenfaeden: beim Beenden nicht rechtzeitig fertig");
  // The let-go thread still ends cleanly and is forgotten by the next round.
  los.set_value();
  while (!ende) std::this_thread::yield();
  EXPECT_TRUE(f.beenden(std::chrono::seconds(60)));
}

}  // namespace
}  // namespace quorvel::zielrahmen::intern
