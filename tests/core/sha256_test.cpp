#include "core/sha256.h"

#include <gtest/gtest.h>

namespace quorvel::sha256 {
namespace {

TEST(Sha256, KnownDigestsInLowerCaseHex) {
  EXPECT_EQ(hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(hex(std::string_view("a\0b", 3)).size(), 64u);  // bytes, not a C string
}

}  // namespace
}  // namespace quorvel::sha256

namespace quorvel::sha256 {
namespace {

TEST(Sha256, AStreamFedInPiecesGivesTheDigestOfTheWhole) {
  Stream stream;
  stream.update("a");
  stream.update("");
  stream.update("bc");
  EXPECT_EQ(stream.hex(), hex("abc"));
  EXPECT_EQ(Stream().hex(), hex(""));
}

}  // namespace
}  // namespace quorvel::sha256
