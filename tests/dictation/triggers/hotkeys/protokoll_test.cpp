#include "dictation/triggers/hotkeys/protokoll.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace quorvel::hotkeys {
namespace {

TEST(HotkeysProtokoll, TheWriterGetsEveryReportAndAFailingWriterStaysSilent) {
  std::vector<std::string> gemeldet;
  setze_protokoll([&](std::string_view kontext, std::exception_ptr fehler) {
    gemeldet.push_back(std::string(kontext) + " " + fehler_art(fehler));
  });
  _melde("hotkey_maus", std::make_exception_ptr(std::out_of_range("x")));
  EXPECT_EQ(gemeldet, std::vector<std::string>{"hotkey_maus std::out_of_range"});
  setze_protokoll([](std::string_view, std::exception_ptr) { throw std::runtime_error("writer"); });
  EXPECT_NO_THROW(_melde("hotkey_druck", std::make_exception_ptr(std::runtime_error("boom"))));
  setze_protokoll({});
}

TEST(HotkeysProtokoll, AnEmptyWriterBringsBackTheDefaultLineOnStandardError) {
  setze_protokoll([](std::string_view, std::exception_ptr) {});
  setze_protokoll({});
  ::testing::internal::CaptureStderr();
  _melde("hotkey_aufnahme", std::make_exception_ptr(std::runtime_error("boom")));
  const std::string text = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(text.starts_with("hotkeys hotkey_aufnahme: std::runtime_error: boom")) << text;
}

}  // namespace
}  // namespace quorvel::hotkeys
