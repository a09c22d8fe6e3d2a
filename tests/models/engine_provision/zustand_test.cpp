#include <gtest/gtest.h>

#include "fixture.h"

namespace quorvel::engine_provision::testing {
namespace {

class ZustandTest : public EngineProvisionTest {};

TEST_F(ZustandTest, InstalledFollowsServerMarkerAndMembers) {
  struct Fall {
    std::string was;
    std::string exe;                 // content of the server
    std::optional<std::string> marker;  // text of installed.ok
    std::string gefragt;             // asked variant
    bool installiert;
  };
  const std::string cuda = R"({"variant": "cuda", "members": ["whisper-server", "ggml.dll"]})";
  std::vector<Fall> faelle = {
      {"empty server", "", cuda, "", false},
      {"no marker", "x", std::nullopt, "vulkan", true},
      {"broken marker", "x", "{kaputt", "vulkan", true},
      {"other variant", "x", cuda, "vulkan", false},
      {"same variant", "x", cuda, "cuda", true},
      {"no variant asked", "x", cuda, "", true},
      {"marker without variant", "x", R"({"members": ["whisper-server", "ggml.dll"]})", "vulkan", true},
      {"empty member list", "x", R"({"variant": "cuda", "members": []})", "", true},
      {"member missing", "x", R"({"variant": "cuda", "members": ["whisper-server", "fehlt.dll"]})", "", false},
      {"old list form", "x", R"(["whisper-server", "ggml.dll"])", "vulkan", true},
      {"old list, member empty", "x", R"(["whisper-server", "leer.dll"])", "", false},
      {"empty list", "x", "[]", "cuda", true},
      {"other json", "x", "42", "cuda", true},
  };
  for (const auto& f : faelle) {
    fs::remove_all(eigen());
    schreiben(eigen() / _EXE_NAME, f.exe);
    schreiben(eigen() / "ggml.dll", "dll");
    schreiben(eigen() / "leer.dll", "");
    if (f.marker) schreiben(eigen() / _INSTALLED_MARKER, *f.marker);
    EXPECT_EQ(is_installed(f.gefragt), f.installiert) << f.was;
  }
}

TEST_F(ZustandTest, MarkerVariantAndServerPath) {
  EXPECT_EQ(_read_marker(), std::nullopt);
  EXPECT_EQ(_marker_variant(), std::nullopt);
  EXPECT_FALSE(is_installed());
  engine_ablegen(eigen(), "vulkan");
  EXPECT_EQ(server_exe_path(), (eigen() / _EXE_NAME).string());
  EXPECT_EQ(_marker_path(), eigen() / "installed.ok");
  EXPECT_EQ(_marker_variant(), "vulkan");
  schreiben(eigen() / _INSTALLED_MARKER, R"(["whisper-server"])");
  EXPECT_EQ(_marker_variant(), std::nullopt);
  EXPECT_TRUE(_read_marker()->is_array());
}

TEST_F(ZustandTest, AMemberDeletedOrEmptiedAfterInstallReadsAsNotInstalled) {
  engine_ablegen(eigen(), "cuda", {"ggml.dll", "ggml-cuda.dll"});
  EXPECT_TRUE(is_installed("cuda"));
  schreiben(eigen() / "ggml-cuda.dll", "");
  EXPECT_FALSE(is_installed("cuda"));
  fs::remove(eigen() / "ggml-cuda.dll");
  EXPECT_FALSE(is_installed("cuda"));
}

}  // namespace
}  // namespace quorvel::engine_provision::testing
