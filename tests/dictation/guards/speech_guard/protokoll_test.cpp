#include "dictation/guards/speech_guard/protokoll.h"

#include "dictation/guards/speech_guard/floskeln.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace quorvel::speech_guard {
namespace {

TEST(Protokoll, SizeTextCountsCodePoints) {
  EXPECT_EQ(_protokoll_laenge(U""), "0 Zeichen");
  EXPECT_EQ(_protokoll_laenge(U"Vielen Dank."), "12 Zeichen");
  EXPECT_EQ(_protokoll_laenge(U"Grüße"), "5 Zeichen");
}

TEST(Protokoll, ThrowingWriterChangesNoResult) {
  setze_protokoll([](const std::string&, const std::string&) { throw std::runtime_error("x"); });
  EXPECT_EQ(streiche_emoticons(U"Super :) Danke"), U"Super Danke");
  setze_protokoll({});
}

TEST(Protokoll, RemovedWriterGetsNothing) {
  std::vector<std::string> lines;
  setze_protokoll([&](const std::string&, const std::string& z) { lines.push_back(z); });
  _melde("eins");
  setze_protokoll({});
  _melde("zwei");
  EXPECT_EQ(lines, std::vector<std::string>{"eins"});
}

}  // namespace
}  // namespace quorvel::speech_guard
