#include "core/dll_suche.h"

#include <gtest/gtest.h>

#include "core/paths.h"
#include "fake_dll_search.h"
#include "scoped_env.h"

namespace quorvel::dll_suche {
namespace {

using testing::FakeDllSearch;

TEST(DllSuche, DevelopmentRunLeavesTheSearchAloneByDefault) {
  ASSERT_FALSE(paths::is_frozen());
  FakeDllSearch kernel;
  EXPECT_FALSE(sichern({.kernel = &kernel}));
  EXPECT_TRUE(kernel.calls.empty());
}

TEST(DllSuche, EmergencyExitAndOtherValues) {
  struct Case {
    std::map<std::string, std::string> umgebung;
    bool gesetzt;
  };
  const Case cases[] = {
      {{}, true},
      {{{"QUORVEL_DLL_SUCHE", " Standard "}}, false},
      {{{"QUORVEL_DLL_SUCHE", "standard"}}, false},
      {{{"QUORVEL_DLL_SUCHE", "standard1"}}, true},
      {{{"QUORVEL_DLL_SUCHE", ""}}, true},
  };
  for (const auto& c : cases) {
    FakeDllSearch kernel;
    EXPECT_EQ(sichern({.nur_gefroren = false, .kernel = &kernel, .umgebung = &c.umgebung}),
              c.gesetzt);
    EXPECT_EQ(kernel.calls, c.gesetzt ? std::vector<std::string>{"set 4096"}
                                      : std::vector<std::string>{});
  }
}

TEST(DllSuche, ProcessEnvironmentIsTheDefault) {
  testing::ScopedEnv env("QUORVEL_DLL_SUCHE", "STANDARD");
  FakeDllSearch kernel;
  EXPECT_FALSE(sichern({.nur_gefroren = false, .kernel = &kernel}));
}

TEST(DllSuche, KernelFailuresNeverStopTheStart) {
  std::map<std::string, std::string> leer;
  FakeDllSearch refusing;
  refusing.set_default_fails = true;
  EXPECT_FALSE(sichern({.nur_gefroren = false, .kernel = &refusing, .umgebung = &leer}));
  FakeDllSearch throwing;
  throwing.set_default_throws = true;
  EXPECT_FALSE(sichern({.nur_gefroren = false, .kernel = &throwing, .umgebung = &leer}));
}

TEST(DllSuche, TheProcessKernelIsThePlatformLayers) {
  std::map<std::string, std::string> leer;
  EXPECT_TRUE(sichern({.nur_gefroren = false, .umgebung = &leer}));
}

}  // namespace
}  // namespace quorvel::dll_suche
