#include "dictation/engines/whispercpp/programm.h"

#include <gtest/gtest.h>

#include <regex>

namespace quorvel::whispercpp {
namespace {

TEST(Programm, CommandLineInTheServersOrderAndTheSecretPathOnlyInTheEnvironment) {
  auto args = befehlszeile({"C:/e/whisper-server.exe", "m.bin", "127.0.0.1", 8179, "auto", 6});
  EXPECT_EQ(args, (std::vector<std::string>{"-m", "m.bin", "--host", "127.0.0.1", "--port", "8179", "-l", "auto",
                                            "-t", "6", "--split-on-word"}));
  using Umgebung = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(umgebung("/abc"), (Umgebung{{"WHISPER_ARG_REQUEST_PATH", "/abc"}}));
  EXPECT_EQ(umgebung(""), Umgebung{});
}

TEST(Programm, SecretPathsAreFreshAndShaped) {
  auto a = geheimer_pfad(), b = geheimer_pfad();
  EXPECT_NE(a, b);
  EXPECT_TRUE(std::regex_match(a, std::regex("/[0-9a-f]{32}")));
  EXPECT_EQ(inference_url("127.0.0.1", 8178, a), "http://127.0.0.1:8178" + a + "/inference");
}

TEST(Programm, LoaderCodesAlsoAsNegative32BitValues) {
  EXPECT_TRUE(ist_ladercode(0xC0000135));
  EXPECT_TRUE(ist_ladercode(-1073741511));  // 0xC0000139
  EXPECT_TRUE(ist_ladercode(0xC0000142));
  EXPECT_FALSE(ist_ladercode(1));
  EXPECT_FALSE(ist_ladercode(0));
}

}  // namespace
}  // namespace quorvel::whispercpp
