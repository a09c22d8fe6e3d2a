#include "dictation/injection/injector/steuerzeichen.h"

#include <gtest/gtest.h>

namespace quorvel::injector {
namespace {

TEST(Steuerzeichen, TabVerticalTabAndFormFeedBecomeBlanksNewlinesStay) {
  EXPECT_EQ(_entschaerfe_steuerzeichen("a\tb\vc\fd\ne\r\nf"), "a b c d\ne\r\nf");
  EXPECT_EQ(_entschaerfe_steuerzeichen("größe\t\U0001F600"), "größe \U0001F600");
}

}  // namespace
}  // namespace quorvel::injector
