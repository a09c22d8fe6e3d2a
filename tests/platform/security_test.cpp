#include "platform/security.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "data_folders.h"

namespace quorvel::platform {
namespace {

class SecurityTest : public testing::DataFolderTest {
 protected:
  void TearDown() override {
    clear_security_for_tests();
    testing::DataFolderTest::TearDown();
  }
};

TEST_F(SecurityTest, DescriptorsFollowOwnerAndModeAndSetDaclsSeal) {
  auto ordner = work() / "offen";
  std::filesystem::create_directories(ordner);
  ::chmod(ordner.c_str(), 0777);
  auto info = get_named_security_info(ordner);
  ASSERT_TRUE(info.ok());
  EXPECT_EQ(info.value.owner, sid_from_text("S-1-5-21-0-0-0-" + std::to_string(::getuid())));
  EXPECT_EQ(info.value.owner, token_user_sid().value);
  ASSERT_TRUE(info.value.dacl);
  auto dacl = sddl_to_dacl("D:P(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)");
  ASSERT_TRUE(dacl.ok());
  ASSERT_TRUE(set_named_security_info(ordner, dacl.value).ok());
  EXPECT_EQ(get_named_security_info(ordner).value.dacl, dacl.value);
  struct stat s {};
  ::stat(ordner.c_str(), &s);
  EXPECT_EQ(s.st_mode & 022, 0u);
  EXPECT_EQ(get_named_security_info(work() / "fehlt").last_error, ERROR_FILE_NOT_FOUND);
}

TEST_F(SecurityTest, SddlAndSidForms) {
  auto dacl = sddl_to_dacl("D:(A;OICI;FA;;;S-1-5-21-1-2-3-4)(D;;GW;;;WD)");
  ASSERT_TRUE(dacl.ok());
  EXPECT_EQ(static_cast<unsigned char>(dacl.value[4]), 2u);  // two ACEs
  EXPECT_EQ(sddl_to_dacl("O:BA").last_error, ERROR_INVALID_PARAMETER);
  EXPECT_EQ(sddl_to_dacl("D:(A;;XX;;;BU)").last_error, ERROR_INVALID_PARAMETER);
  EXPECT_EQ(sid_from_text("S-1-5-32-544").size(), 16u);
  EXPECT_EQ(sid_from_text("X-1"), "");
}

}  // namespace
}  // namespace quorvel::platform
