#include "core/modul_register.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

namespace quorvel::modul_register {
namespace {

struct Schwer {
  int wert = 7;
};

TEST(ModulRegister, LoaderRunsOnFirstRequestOnly) {
  Register reg;
  int runs = 0;
  reg.lader_anmelden<Schwer>("schwer", [&] {
    ++runs;
    return std::make_shared<Schwer>();
  });
  EXPECT_FALSE(reg.nachschlagen("schwer"));
  EXPECT_EQ(runs, 0);
  auto first = reg.laden<Schwer>("schwer");
  EXPECT_EQ(reg.laden<Schwer>("schwer"), first);
  EXPECT_EQ(reg.nachschlagen<Schwer>("schwer"), first);
  EXPECT_EQ(runs, 1);
}

TEST(ModulRegister, FailedLoadRegistersNothingAndIsTriedAgain) {
  Register reg;
  int runs = 0;
  reg.lader_anmelden<Schwer>("kaputt", [&]() -> std::shared_ptr<Schwer> {
    if (++runs == 1) throw std::runtime_error("library missing");
    return std::make_shared<Schwer>();
  });
  EXPECT_THROW(reg.laden("kaputt"), std::runtime_error);
  EXPECT_FALSE(reg.nachschlagen("kaputt"));
  EXPECT_NE(reg.laden<Schwer>("kaputt"), nullptr);
  EXPECT_EQ(runs, 2);
}

TEST(ModulRegister, UnknownNamesAndWrongTypes) {
  Register reg;
  EXPECT_THROW(reg.laden("nirgends"), ModulFehlt);
  EXPECT_EQ(reg.nachschlagen<Schwer>("nirgends"), nullptr);
  EXPECT_TRUE(reg.registrieren_falls_frei("da", als_modul(std::make_shared<Schwer>())));
  EXPECT_THROW(reg.nachschlagen<int>("da"), FalscherTyp);
}

TEST(ModulRegister, RegisteringLeavesAnExistingModuleAlone) {
  Register reg;
  auto first = std::make_shared<Schwer>();
  EXPECT_TRUE(reg.registrieren_falls_frei("main", als_modul(first)));
  EXPECT_FALSE(reg.registrieren_falls_frei("main", als_modul(std::make_shared<Schwer>())));
  EXPECT_EQ(reg.nachschlagen<Schwer>("main"), first);
  reg.lader_anmelden<Schwer>("main", [] { return std::make_shared<Schwer>(); });
  EXPECT_EQ(reg.laden<Schwer>("main"), first);
}

TEST(ModulRegister, ConcurrentFirstRequestsLoadOnce) {
  Register reg;
  std::atomic<int> runs{0};
  reg.lader_anmelden<Schwer>("gleichzeitig", [&] {
    ++runs;
    return std::make_shared<Schwer>();
  });
  constexpr int THREADS = 8;
  std::latch start(THREADS);
  std::vector<std::shared_ptr<Schwer>> got(THREADS);
  {
    std::vector<std::jthread> threads;
    for (int i = 0; i < THREADS; ++i) {
      threads.emplace_back([&, i] {
        start.arrive_and_wait();
        got[i] = reg.laden<Schwer>("gleichzeitig");
      });
    }
  }
  EXPECT_EQ(runs, 1);
  for (const auto& module : got) EXPECT_EQ(module, got.front());
}

TEST(ModulRegister, LoaderMayLoadAnotherModule) {
  Register reg;
  reg.lader_anmelden<Schwer>("innen", [] { return std::make_shared<Schwer>(Schwer{3}); });
  reg.lader_anmelden<Schwer>("aussen", [&] {
    return std::make_shared<Schwer>(Schwer{reg.laden<Schwer>("innen")->wert + 1});
  });
  EXPECT_EQ(reg.laden<Schwer>("aussen")->wert, 4);
}

}  // namespace
}  // namespace quorvel::modul_register
