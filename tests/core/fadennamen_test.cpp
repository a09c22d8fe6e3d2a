#include "core/fadennamen.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <future>
#include <latch>
#include <thread>

namespace quorvel::fadennamen {
namespace {

TEST(Fadennamen, TheSystemGetsAtMostFifteenBytesAndNoHalfCharacter) {
  const struct {
    std::string_view name;
    std::string_view kurz;
  } faelle[] = {
      {"", ""},
      {"genau-15-zeich.", "genau-15-zeich."},
      {"sprachnotizen-ordnerwache", "sprachnotizen-o"},
      // 16 bytes of two-byte characters: the eighth would be cut in half.
      {"\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4", "\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4"},
      {"abcdefghijklmn\xe2\x82\xac", "abcdefghijklmn"},
  };
  for (const auto& f : faelle) EXPECT_EQ(kurzform(f.name), f.kurz) << f.name;
}

// Threads that name themselves and wait until the test lets them end.
class Benannte {
 public:
  Benannte(std::vector<std::pair<std::string, std::string>> namen) : bereit_(static_cast<std::ptrdiff_t>(namen.size())) {
    for (auto& [name, kurz] : namen) {
      faeden_.emplace_back([this, name, kurz] {
        benennen(name, kurz);
        char os[16] = {};
        ::pthread_getname_np(::pthread_self(), os, sizeof os);
        {
          std::lock_guard l(m_);
          os_namen.emplace_back(os);
        }
        bereit_.count_down();
        ende_.wait();
      });
    }
    bereit_.wait();
  }
  void beenden() {
    if (beendet_) return;
    beendet_ = true;
    los_.set_value();
    for (auto& t : faeden_) t.join();
  }
  ~Benannte() { beenden(); }
  std::vector<std::string> os_namen;

 private:
  std::mutex m_;
  std::latch bereit_;
  std::promise<void> los_;
  std::shared_future<void> ende_{los_.get_future().share()};
  std::vector<std::thread> faeden_;
  bool beendet_ = false;
};

TEST(Fadennamen, LiveThreadsAreListedByPrefixUntilTheyEnd) {
  const std::string p = "fadentest-" + std::to_string(::getpid()) + "-";
  Benannte b({{p + "zwei", ""}, {p + "eins", ""}, {p + "eins", ""}, {p.substr(0, p.size() - 1), ""}, {p + "kurz", "fk"}});
  EXPECT_EQ(lebende(p), (std::vector<std::string>{p + "eins", p + "eins", p + "kurz", p + "zwei"}));
  EXPECT_NE(std::find(b.os_namen.begin(), b.os_namen.end(), "fk"), b.os_namen.end());
  EXPECT_NE(std::find(b.os_namen.begin(), b.os_namen.end(), kurzform(p + "zwei")), b.os_namen.end());
  b.beenden();
  EXPECT_TRUE(lebende(p).empty());
}

TEST(Fadennamen, NamingAgainReplacesTheEntry) {
  const std::string p = "umbenannt-" + std::to_string(::getpid()) + "-";
  std::promise<void> benannt, los;
  std::thread t([&] {
    benennen(p + "alt");
    benennen(p + "neu");
    benannt.set_value();
    los.get_future().wait();
  });
  benannt.get_future().wait();
  EXPECT_EQ(lebende(p), (std::vector<std::string>{p + "neu"}));
  los.set_value();
  t.join();
  EXPECT_TRUE(lebende(p).empty());
}

}  // namespace
}  // namespace quorvel::fadennamen
