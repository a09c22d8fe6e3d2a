#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <regex>
#include <string>

#include "files/eingaenge/explorer_umwandeln/anfrage.h"

namespace ex = quorvel::eingaenge::explorer_umwandeln;
using quorvel::platform::PathRules;

namespace {

// Sets an environment variable for one scope and puts the old value back.
class Umgebung {
 public:
  Umgebung(const char* name, std::optional<std::string> wert) : name_(name) {
    if (const char* alt = std::getenv(name)) alt_ = alt;
    if (wert) {
      ::setenv(name, wert->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~Umgebung() {
    if (alt_) {
      ::setenv(name_, alt_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> alt_;
};

}  // namespace

TEST(Anfrage, WireFormIsExactBytesWithRawNonAscii) {
  const ex::Anfrage a{"mp3", {"/musik/Lied ä.wav", "/b\"c"}};
  EXPECT_EQ(a.als_bytes(), "{\"v\": 1, \"ziel\": \"mp3\", \"dateien\": [\"/musik/Lied \xC3\xA4.wav\", \"/b\\\"c\"]}");
  EXPECT_EQ(ex::Anfrage::aus_bytes(a.als_bytes()), a);
  EXPECT_THROW((ex::Anfrage{"mp3", {"/kaputt\xFF"}}.als_bytes()), std::exception);
}

TEST(Anfrage, MalformedMessagesDecodeToNothing) {
  const std::string gut = R"("ziel": "mp3", "dateien": ["/a/b.wav"])";
  struct Fall {
    const char* name;
    std::string roh;
    bool angenommen;
  };
  const Fall faelle[] = {
      {"good", "{\"v\": 1, " + gut + "}", true},
      {"v as 1.0", "{\"v\": 1.0, " + gut + "}", true},
      {"extra members", "{\"x\": [], \"v\": 1, " + gut + "}", true},
      {"v 2", "{\"v\": 2, " + gut + "}", false},
      {"v missing", "{" + gut + "}", false},
      {"v true", "{\"v\": true, " + gut + "}", false},
      {"v text", "{\"v\": \"1\", " + gut + "}", false},
      {"capital target", R"({"v": 1, "ziel": "MP3", "dateien": ["/a"]})", false},
      {"target with blank", R"({"v": 1, "ziel": "mp3 ", "dateien": ["/a"]})", false},
      {"17 characters", R"({"v": 1, "ziel": "abcdefghijklmnopq", "dateien": ["/a"]})", false},
      {"16 characters", R"({"v": 1, "ziel": "abcdefghijklmnop", "dateien": ["/a"]})", true},
      {"files no array", R"({"v": 1, "ziel": "mp3", "dateien": "/a"})", false},
      {"only blanks", R"({"v": 1, "ziel": "mp3", "dateien": ["", "  ", "\"\""]})", false},
      {"only numbers", R"({"v": 1, "ziel": "mp3", "dateien": [1, 2]})", false},
      {"NUL in the only path", R"({"v": 1, "ziel": "mp3", "dateien": ["/a\u0000b"]})", false},
      {"array", "[1]", false},
      {"byte-order mark", "\xEF\xBB\xBF{\"v\": 1, " + gut + "}", false},
      {"invalid UTF-8", "{\"v\": 1, \"ziel\": \"mp3\", \"dateien\": [\"/a\xC3\"]}", false},
      {"trailing text", "{\"v\": 1, " + gut + "} x", false},
      {"nesting bomb", std::string(256 * 1024, '['), false},
      {"empty", "", false},
  };
  for (const auto& f : faelle) {
    EXPECT_EQ(ex::Anfrage::aus_bytes(f.roh).has_value(), f.angenommen) << f.name;
  }
  const auto gemischt = ex::Anfrage::aus_bytes(R"({"v": 1, "ziel": "mp3", "dateien": [7, "/a/b.wav", null]})");
  ASSERT_TRUE(gemischt);
  EXPECT_EQ(gemischt->dateien, std::vector<std::string>{"/a/b.wav"});
}

TEST(Anfrage, PathCleaningTrimsDropsAndLimits) {
  EXPECT_EQ(ex::saeubern({"  \"/a/b c.mp4\"\r\n", "relativ/x.wav", "/a/./d/../e.wav", "", std::string("/x\0y", 4)}, PathRules::Posix,
                         "/arbeit"),
            (std::vector<std::string>{"/a/b c.mp4", "/arbeit/relativ/x.wav", "/a/e.wav"}));
  // The same entry once more is dropped by the rules of its system: Windows
  // folds case and slashes, here "a" and "A" are two files.
  EXPECT_EQ(ex::saeubern({"C:\\a.mp4", "c:/A.MP4"}, PathRules::Windows), std::vector<std::string>{"C:\\a.mp4"});
  EXPECT_EQ(ex::saeubern({"/m/a.mp4", "/m/A.mp4", "/m//a.mp4"}, PathRules::Posix),
            (std::vector<std::string>{"/m/a.mp4", "/m/A.mp4"}));
  std::vector<std::string> viele;
  for (int i = 0; i < 600; ++i) viele.push_back("/v/" + std::to_string(i));
  const auto gekuerzt = ex::saeubern(viele);
  ASSERT_EQ(gekuerzt.size(), ex::MAX_DATEIEN);
  EXPECT_EQ(gekuerzt.back(), "/v/499");
  EXPECT_EQ(ex::saeubern({"/" + std::string(32766, 'x')}).size(), 1u);
  EXPECT_TRUE(ex::saeubern({"/" + std::string(32767, 'x')}).empty());
}

TEST(Anfrage, PipeNameFollowsTheEnvironment) {
  {
    Umgebung p("QUORVEL_UMWANDELN_PIPE", " test-1 ");
    EXPECT_EQ(ex::pipe_name(), "\\\\.\\pipe\\test-1");
  }
  {
    Umgebung p("QUORVEL_UMWANDELN_PIPE", "\\\\.\\pipe\\eigen");
    EXPECT_EQ(ex::pipe_name(), "\\\\.\\pipe\\eigen");
  }
  Umgebung p("QUORVEL_UMWANDELN_PIPE", " \t");
  Umgebung s("XDG_SESSION_ID", "c2");
  Umgebung u("USERNAME", "Benutzer");
  Umgebung a("APPDATA", "/home/benutzer/appdata");
  const std::string standard = ex::pipe_name();
  EXPECT_TRUE(std::regex_match(standard, std::regex(R"(\\\\\.\\pipe\\Quorvel-Umwandeln-0-[0-9a-f]{10})"))) << standard;
  // The letter case of the identity does not count; another data folder does.
  {
    Umgebung u2("USERNAME", "BENUTZER");
    EXPECT_EQ(ex::pipe_name(), standard);
  }
  {
    Umgebung a2("APPDATA", "/anders");
    EXPECT_NE(ex::pipe_name(), standard);
  }
  Umgebung s2("XDG_SESSION_ID", "17");
  EXPECT_EQ(ex::pipe_name().substr(0, 30), "\\\\.\\pipe\\Quorvel-Umwandeln-17-");
}

TEST(Anfrage, AnUnsetUserOrDataFolderGivesTheUsersOwnName) {
  Umgebung p("QUORVEL_UMWANDELN_PIPE", std::nullopt);
  Umgebung u("USERNAME", std::nullopt);
  Umgebung a("APPDATA", std::nullopt);
  const std::string ohne = ex::pipe_name();
  Umgebung u2("USERNAME", "");
  EXPECT_EQ(ex::pipe_name(), ohne);
  Umgebung u3("USERNAME", "jemand");
  EXPECT_NE(ex::pipe_name(), ohne);
}
