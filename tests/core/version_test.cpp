#include "core/version.h"

#include <gtest/gtest.h>

#include <regex>

namespace quorvel::version {
namespace {

using platform::ProcessOutput;
using platform::ProcessRequest;
using platform::Result;

// A git that answers `out` (or fails with `error`) and counts its starts.
struct FakeGit {
  explicit FakeGit(std::string o, std::uint32_t e = platform::ERROR_SUCCESS) : out(std::move(o)), error(e) {}
  std::string out;
  std::uint32_t error;
  int starts = 0;
  ProcessRequest last;
  BuildNumber::Runner runner() {
    return [this](const ProcessRequest& request) {
      ++starts;
      last = request;
      return Result<ProcessOutput>{{out, "", 0}, error, {}};
    };
  }
};

TEST(VersionTest, Constants) {
  EXPECT_STREQ(VERSION, "1.0.68");
  EXPECT_STREQ(LIVE_VERSION, "1.0.69");
}

TEST(VersionTest, PackagedBuildShowsTheReleaseAndNeverStartsGit) {
  FakeGit git{"248\n"};
  BuildNumber number(true, "/quelle", git.runner());
  for (const char* live : {"1", "0"}) EXPECT_EQ(display_version(true, live, number), "1.0.68");
  EXPECT_EQ(display_version(true, std::nullopt, number), "1.0.68");
  EXPECT_EQ(number.value(), 0);
  EXPECT_EQ(git.starts, 0);
}

TEST(VersionTest, LiveModeOnlyForExactlyOne) {
  FakeGit git{"248\n"};
  BuildNumber number(false, "/", git.runner());
  EXPECT_EQ(display_version(false, "1", number), "1.0.69 in Arbeit");
  EXPECT_EQ(git.starts, 0);
  for (const char* other : {"0", "true", "1 ", " 1", ""}) {
    EXPECT_EQ(display_version(false, other, number), "1.0.68.dev248") << other;
  }
}

TEST(VersionTest, GitsAnswerMakesTheBuildNumber) {
  struct Case {
    std::string out;
    std::uint32_t error;
    std::string shown;
  };
  const Case cases[] = {
      {"248\n", platform::ERROR_SUCCESS, "1.0.68.dev248"},
      {"  17 \r\n", platform::ERROR_SUCCESS, "1.0.68.dev17"},
      {"", platform::ERROR_SUCCESS, "1.0.68-dev"},
      {"fatal: not a git repository\n", platform::ERROR_SUCCESS, "1.0.68-dev"},
      {"24 8\n", platform::ERROR_SUCCESS, "1.0.68-dev"},
      {"-3\n", platform::ERROR_SUCCESS, "1.0.68-dev"},
      {"99999999999999999999\n", platform::ERROR_SUCCESS, "1.0.68-dev"},
      {"248\n", platform::ERROR_TIMEOUT, "1.0.68-dev"},
      {"", platform::ERROR_FILE_NOT_FOUND, "1.0.68-dev"},
  };
  for (const auto& c : cases) {
    FakeGit git{c.out, c.error};
    BuildNumber number(false, "/", git.runner());
    EXPECT_EQ(display_version(false, std::nullopt, number), c.shown) << c.out;
  }
}

TEST(VersionTest, CountsOnceWithTheRightCallAlsoAfterZero) {
  for (const char* out : {"5\n", ""}) {
    FakeGit git{out};
    BuildNumber number(false, "/", git.runner());
    int first = number.value();
    EXPECT_EQ(number.value(), first);
    EXPECT_EQ(git.starts, 1);
    EXPECT_EQ(git.last.program, "git");
    EXPECT_EQ(git.last.arguments, (std::vector<std::string>{"rev-list", "--count", "HEAD"}));
    EXPECT_EQ(git.last.timeout, std::chrono::seconds(2));
    EXPECT_EQ(git.last.working_folder, std::filesystem::path("/"));
  }
}

TEST(VersionTest, ThisRunShowsADevelopmentVersion) {
  EXPECT_TRUE(std::regex_match(display_version(), std::regex(R"(1\.0\.68(\.dev[1-9][0-9]*|-dev))")));
  EXPECT_EQ(build(), build());
}

}  // namespace
}  // namespace quorvel::version
