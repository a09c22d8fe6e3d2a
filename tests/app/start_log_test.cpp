#include "app/start/start_log.h"

#include <gtest/gtest.h>

#include <regex>

#include "app_test_support.h"
#include "core/file_ops.h"
#include "platform/message_box.h"

namespace quorvel::start {
namespace {

using testing::StartTest;

class StartLogTest : public StartTest {};

TEST_F(StartLogTest, AbortEntriesEndInTheirCodeOnce) {
  notiere_start_abbruch("Ohne Grund");
  notiere_start_abbruch("Quorvel is already running.", "S-201");
  notiere_start_abbruch("Schon markiert [S-102]", "S-102");
  notiere_start_notiz("Nur eine Notiz");
  std::string log = crash_log();
  EXPECT_NE(log.find("  Start abgebrochen: Ohne Grund [S-901]\n"), std::string::npos);
  EXPECT_NE(log.find("  Start abgebrochen: Quorvel is already running. [S-201]\n"), std::string::npos);
  EXPECT_EQ(testing::vorkommen(log, "[S-102]"), 1u);
  EXPECT_NE(log.find("  Startnotiz: Nur eine Notiz\n"), std::string::npos);
  EXPECT_TRUE(std::regex_search(log, std::regex("\n\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d  Startnotiz: ")));
}

TEST_F(StartLogTest, AnUnwritableLogLosesTheEntryQuietly) {
  file_ops::set_fault_injector([](file_ops::Op op, const std::filesystem::path&) {
    return op == file_ops::Op::Append ? std::make_error_code(std::errc::no_space_on_device) : std::error_code();
  });
  EXPECT_NO_THROW(notiere_start_abbruch("voll", "S-201"));
  file_ops::set_fault_injector(nullptr);
  EXPECT_EQ(crash_log().find("voll"), std::string::npos);
}

TEST_F(StartLogTest, AFlatBoxThatCannotBeBuiltFallsBackToTheNativeBox) {
  testing::widget_app();
  verdrahtung::nachbarn::alle().oberflaeche.fehlerkasten = [](auto&&...) -> QDialog* {
    throw std::runtime_error("interface modules missing");
  };
  std::vector<platform::MessageBoxShown> kaesten;
  platform::set_message_box_sink([&](const platform::MessageBoxShown& k) { kaesten.push_back(k); });
  zeige_start_abbruch("Quorvel is already running.", "S-201");
  platform::set_message_box_sink(nullptr);
  ASSERT_EQ(kaesten.size(), 1u);
  EXPECT_EQ(kaesten[0].caption, "Quorvel");
  EXPECT_EQ(kaesten[0].text, "Quorvel is already running. [S-201]");
  EXPECT_EQ(kaesten[0].type, 0x50030u);
  std::string log = crash_log();
  EXPECT_NE(log.find("Start abgebrochen: Hinweisfenster nicht baubar (std::runtime_error: interface modules "
                     "missing), weiche auf das Windows-Meldungsfenster aus [S-901]"),
            std::string::npos);
}

}  // namespace
}  // namespace quorvel::start
