#include "platform/message_box.h"

#include <gtest/gtest.h>

namespace quorvel::platform {
namespace {

TEST(MessageBoxTest, WithoutAWindowTheBoxGoesToStderr) {
  ::testing::internal::CaptureStderr();
  auto answer = message_box("Text der Meldung", "Titel", MB_ICONERROR);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(answer.ok());
  EXPECT_EQ(answer.value, IDOK);
  EXPECT_NE(err.find("Titel"), std::string::npos);
  EXPECT_NE(err.find("Text der Meldung"), std::string::npos);
}

TEST(MessageBoxTest, SinkSeesWhatWouldBeShown) {
  std::vector<MessageBoxShown> shown;
  set_message_box_sink([&](const MessageBoxShown& box) { shown.push_back(box); });
  ::testing::internal::CaptureStderr();
  message_box("T", "C", MB_ICONERROR | MB_OK);
  std::string err = ::testing::internal::GetCapturedStderr();
  set_message_box_sink({});
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "T");
  EXPECT_EQ(shown[0].caption, "C");
  EXPECT_EQ(shown[0].type, 16u);
  EXPECT_EQ(err, "");
}

}  // namespace
}  // namespace quorvel::platform
