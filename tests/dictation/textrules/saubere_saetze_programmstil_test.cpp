#include "dictation/textrules/saubere_saetze_programmstil.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "dictation/injection/injector/fenster_fakten.h"
#include "sim_desktop.h"

namespace quorvel::saubere_saetze {
namespace {

using Json = nlohmann::ordered_json;
using Opt = std::optional<std::string>;

TEST(ProgramStyle, FileNameOfAPathOrName) {
  const std::pair<Opt, std::string> cases[] = {
      {"C:\\Program Files\\Slack\\slack.exe", "slack.exe"},
      {"  \"C:/Program Files/Slack/slack.exe\" ", "slack.exe"},
      {"OUTLOOK.EXE", "outlook.exe"},
      {"C:\\Tools\\", ""},
      {std::nullopt, ""},
      {"", ""},
      {"   ", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(programmdatei(in), out) << in.value_or("none");
}

TEST(ProgramStyle, UserMappingFirstThenTheBuiltInTable) {
  const Json leer;
  struct Case {
    Opt programm;
    Json zuordnung;
    Opt stil;
  };
  const Case cases[] = {
      {"C:\\Apps\\Slack.exe", leer, "chat"},
      {"Thunderbird.exe", leer, "email"},
      {"WindowsTerminal.exe", leer, "roh"},
      {"notepad.exe", leer, std::nullopt},
      {"slack.exe", Json{{"slack.exe", "standard"}}, std::nullopt},
      {"slack.exe", Json{{"Slack.exe", "Notiz "}}, "notiz"},
      {"slack.exe", Json{{"slack.exe", "fancy"}}, "chat"},
      {"slack.exe", Json{{"slack.exe", "fancy"}, {"\"C:\\x\\SLACK.exe\"", "roh"}}, "chat"},
      {"notepad.exe", Json{{"C:\\Windows\\notepad.exe", "email"}}, "email"},
      {"slack.exe", Json{{"slack.exe", nullptr}}, "chat"},
      {"", Json{{"", "email"}}, std::nullopt},
      {"slack.exe", Json::array({"slack.exe", "roh"}), "chat"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(stil_fuer_programm(c.programm, c.zuordnung), c.stil) << *c.programm << " " << c.zuordnung.dump();
  }
}

TEST(ProgramStyle, ChosenPresetWinsAndTheSwitchDecides) {
  const Json an = {{"stil_je_programm", true}};
  EXPECT_EQ(stil_der_diktat("email", an, "slack.exe"), "email");
  EXPECT_EQ(stil_der_diktat("standard", an, "slack.exe"), "chat");
  EXPECT_EQ(stil_der_diktat("standard", Json{{"stil_je_programm", false}}, "slack.exe"), "standard");
  EXPECT_EQ(stil_der_diktat("standard", an, ""), "standard");
  EXPECT_EQ(stil_der_diktat("standard", an, "notepad.exe"), "standard");
}

class ProgramName : public testing::SimDesktopTest {};

TEST_F(ProgramName, ReadsTheWindowsProgramThroughTheWindowFacts) {
  using platform::sim::ProcessSpec;
  using platform::sim::WindowSpec;
  const auto pid = desk.add_process(ProcessSpec{.image = "C:\\Programme\\Slack\\Slack.exe"});
  const auto w = desk.add_window(WindowSpec{.pid = pid});
  EXPECT_EQ(programmname(w, injector::_fenster_programmpfad), "slack.exe");
  EXPECT_EQ(programmname(std::nullopt, injector::_fenster_programmpfad), "");
  EXPECT_EQ(programmname(0, injector::_fenster_programmpfad), "");
  EXPECT_EQ(programmname(w, [](std::uintptr_t) -> std::string { throw std::runtime_error("weg"); }), "");
}

}  // namespace
}  // namespace quorvel::saubere_saetze
