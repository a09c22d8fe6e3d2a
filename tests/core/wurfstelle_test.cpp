#include "core/wurfstelle.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>

#include "core/call_stack.h"

namespace quorvel::wurfstelle {
namespace {

// The line of the throw below, which the lookup must name.
constexpr int WURF_ZEILE = __LINE__ + 3;
[[gnu::noinline]] void werfen_tief(int n) {
  if (n > 0) werfen_tief(n - 1);
  throw std::runtime_error("tief");
}

std::exception_ptr gefangen() {
  try {
    werfen_tief(2);
  } catch (...) {
    return std::current_exception();
  }
  return {};
}

// Where a frame of this file first appears in the chain, innermost first.
const call_stack::Frame* erster_eigener(const std::vector<call_stack::Frame>& kette) {
  for (const auto& f : kette)
    if (f.file.ends_with("wurfstelle_test.cpp")) return &f;
  return nullptr;
}

TEST(Wurfstelle, TheChainOfTheThrowIsKeptAndReadWhereverItIsCaught) {
  const auto fehler = gefangen();
  // Reported on another thread, after a rethrow: still the throw's place.
  std::vector<call_stack::Frame> kette;
  std::thread([&] {
    try {
      std::rethrow_exception(fehler);
    } catch (...) {
      kette = call_stack::frames_of(adressen(std::current_exception()));
    }
  }).join();
  const auto* f = erster_eigener(kette);
  ASSERT_NE(f, nullptr) << "no frame of this file";
  EXPECT_NE(f->function.find("werfen_tief"), std::string::npos) << f->function;
  EXPECT_EQ(f->line, WURF_ZEILE);
  const auto tief = std::count_if(kette.begin(), kette.end(),
                                  [](const auto& r) { return r.function.find("werfen_tief") != std::string::npos; });
  EXPECT_EQ(tief, 3) << "every level of the recursion";
}

TEST(Wurfstelle, NoExceptionAndLongGoneOnesHaveNoPlace) {
  EXPECT_TRUE(adressen(std::exception_ptr()).empty());
  const auto alt = gefangen();
  EXPECT_FALSE(adressen(alt).empty());
  // Many newer throws push it out; its address is never taken for theirs.
  for (int i = 0; i < 200; ++i) {
    try {
      throw std::out_of_range("neu");
    } catch (...) {
    }
  }
  EXPECT_TRUE(adressen(alt).empty());
}

}  // namespace
}  // namespace quorvel::wurfstelle
