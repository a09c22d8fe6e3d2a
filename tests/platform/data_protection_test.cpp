#include "platform/data_protection.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "data_folders.h"

namespace quorvel::platform::dpapi {
namespace {

using quorvel::testing::DataFolderTest;

class DataProtectionTest : public DataFolderTest {
 protected:
  static std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }
};

TEST_F(DataProtectionTest, RoundTripWithAndWithoutEntropy) {
  for (std::string entropy : {std::string(), std::string("quorvel:konto@example.org")}) {
    for (std::string plain : {std::string(), std::string("{\"a\": 1}"), std::string(5000, 'x')}) {
      auto sealed = protect(as_bytes(plain), as_bytes(entropy));
      ASSERT_TRUE(sealed.ok()) << sealed.error_text;
      EXPECT_EQ(text(sealed.value).find(plain.empty() ? "\x01\x02" : plain), std::string::npos);
      auto opened = unprotect(sealed.value, as_bytes(entropy));
      ASSERT_TRUE(opened.ok()) << opened.error_text;
      EXPECT_EQ(text(opened.value), plain);
    }
  }
}

TEST_F(DataProtectionTest, KeyIsCreatedOnFirstUsePrivateToTheUser) {
  EXPECT_FALSE(std::filesystem::exists(key_file_path()));
  ASSERT_TRUE(protect(as_bytes("x")).ok());
  struct stat st {};
  ASSERT_EQ(::stat(key_file_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 32);
  EXPECT_TRUE(key_file_path().string().starts_with(localappdata().string()));
}

TEST_F(DataProtectionTest, WrongEntropyOrDamagedBytesFailClearly) {
  auto sealed = protect(as_bytes("geheim"), as_bytes("konto-a"));
  ASSERT_TRUE(sealed.ok());

  auto other_entropy = unprotect(sealed.value, as_bytes("konto-b"));
  EXPECT_EQ(other_entropy.last_error, ERROR_INVALID_DATA);
  EXPECT_TRUE(other_entropy.value.empty());
  EXPECT_FALSE(other_entropy.error_text.empty());
  EXPECT_FALSE(unprotect(sealed.value).ok());  // entropy missing

  Bytes flipped = sealed.value;
  flipped[flipped.size() / 2] ^= 0x40;
  EXPECT_EQ(unprotect(flipped, as_bytes("konto-a")).last_error, ERROR_INVALID_DATA);

  Bytes cut(sealed.value.begin(), sealed.value.begin() + 20);
  EXPECT_EQ(unprotect(cut, as_bytes("konto-a")).last_error, ERROR_INVALID_DATA);
  EXPECT_EQ(unprotect(as_bytes("{\"plain\": true}")).last_error, ERROR_INVALID_DATA);
}

TEST_F(DataProtectionTest, BlobOfAnotherKeyDoesNotOpen) {
  auto sealed = protect(as_bytes("geheim"));
  ASSERT_TRUE(sealed.ok());
  // Another user: a different data folder, hence a different key.
  quorvel::testing::point_data_folders_at(root() / "other-user");
  auto opened = unprotect(sealed.value);
  EXPECT_EQ(opened.last_error, ERROR_INVALID_DATA);
  EXPECT_NE(opened.error_text.find("another key"), std::string::npos);
  // Protecting there makes a key of its own, which still does not open it.
  ASSERT_TRUE(protect(as_bytes("y")).ok());
  EXPECT_FALSE(unprotect(sealed.value).ok());
}

TEST_F(DataProtectionTest, KeyReadableByOthersIsRefused) {
  std::filesystem::create_directories(key_file_path().parent_path());
  {
    std::ofstream out(key_file_path(), std::ios::binary);
    out << std::string(32, 'k');
  }
  ::chmod(key_file_path().c_str(), 0644);
  auto sealed = protect(as_bytes("x"));
  EXPECT_EQ(sealed.last_error, ERROR_ACCESS_DENIED);
  EXPECT_TRUE(sealed.value.empty());
}

TEST_F(DataProtectionTest, DamagedKeyFileIsAnError) {
  std::filesystem::create_directories(key_file_path().parent_path());
  {
    std::ofstream out(key_file_path(), std::ios::binary);
    out << "short";
  }
  ::chmod(key_file_path().c_str(), 0600);
  EXPECT_EQ(protect(as_bytes("x")).last_error, ERROR_INVALID_DATA);
}

// The knobs stand in for a system without protection, one that refuses,
// and the calls of another user.
TEST_F(DataProtectionTest, KnobsAnswerAsTheSystemWould) {
  auto sealed = protect(as_bytes("x"));
  ASSERT_TRUE(sealed.ok());
  const auto vorher = call_count();
  set_knob(Knob::NoDpapi);
  EXPECT_EQ(protect(as_bytes("x")).last_error, ERROR_CALL_NOT_IMPLEMENTED);
  EXPECT_EQ(unprotect(sealed.value).last_error, ERROR_CALL_NOT_IMPLEMENTED);
  set_knob(Knob::Refuses);
  EXPECT_EQ(protect(as_bytes("x")).last_error, ERROR_INVALID_DATA);
  set_knob(Knob::AnotherUser);
  EXPECT_FALSE(unprotect(sealed.value).ok());
  auto fremd = protect(as_bytes("y"));
  ASSERT_TRUE(fremd.ok());
  EXPECT_EQ(text(unprotect(fremd.value).value), "y");
  set_knob(Knob::Works);
  EXPECT_FALSE(unprotect(fremd.value).ok());
  EXPECT_EQ(text(unprotect(sealed.value).value), "x");
  EXPECT_EQ(call_count(), vorher + 8);
}

}  // namespace
}  // namespace quorvel::platform::dpapi
