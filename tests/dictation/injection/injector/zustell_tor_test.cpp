#include "dictation/injection/injector/zustell_tor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>
#include <utility>

namespace quorvel::injector {
namespace {

using namespace std::chrono_literals;

TEST(ZustelltorTest, OneHolderAtATimeAndLetGoOnce) {
  EXPECT_TRUE(warte_auf_freie_zustellung(0ms));
  {
    Zustelltor tor;
    EXPECT_TRUE(tor.haelt());
    EXPECT_FALSE(warte_auf_freie_zustellung(0ms));
    // The same thread asking again would wait for itself for ever.
    EXPECT_THROW(Zustelltor zweites, std::logic_error);
    Zustelltor weiter(std::move(tor));
    EXPECT_FALSE(tor.haelt());
    EXPECT_TRUE(weiter.haelt());
    EXPECT_FALSE(warte_auf_freie_zustellung(0ms));
    weiter.freigeben();
    EXPECT_TRUE(warte_auf_freie_zustellung(0ms));
    Zustelltor danach;  // a moved-from or released holder lets nothing go twice
  }
  EXPECT_TRUE(warte_auf_freie_zustellung(0ms));
}

TEST(ZustelltorTest, AnotherThreadWaitsUntilTheHolderLetsGo) {
  auto tor = std::make_unique<Zustelltor>();
  std::atomic<bool> durch{false};
  std::thread anderer([&] {
    Zustelltor meins;
    durch = true;
  });
  EXPECT_FALSE(durch);
  // Let go on this thread; a stream may also end on another one.
  std::thread([&] { tor.reset(); }).join();
  anderer.join();
  EXPECT_TRUE(durch);
  EXPECT_TRUE(warte_auf_freie_zustellung(std::nullopt));
}

}  // namespace
}  // namespace quorvel::injector
