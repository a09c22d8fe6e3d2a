#include "discord/bot/pid_datei.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <nlohmann/json.hpp>

#include "core/json_text.h"
#include "data_folders.h"
#include "discord/bot_kern/kind.h"
#include "platform/child_process.h"
#include "test_files.h"

namespace quorvel::discord_bot::pid_datei {
namespace {

using Json = nlohmann::ordered_json;

class PidDateiTest : public testing::DataFolderTest {
 protected:
  std::filesystem::path pfad() const { return work() / "basis" / "kinder.json"; }
  std::shared_ptr<platform::Child> schlaefer(const std::string& skript = "") {
    auto kind = skript.empty() ? platform::start_child({"/bin/sleep", {"600"}, {}, nullptr, true, false, true})
                               : platform::start_child({"/bin/sh", {"-c", skript}, {}, nullptr, true, false, true});
    EXPECT_TRUE(kind.ok());
    kinder_.push_back(kind.value);
    return kind.value;
  }
  void TearDown() override {
    for (auto& k : kinder_) k->kill();
    DataFolderTest::TearDown();
  }
  // A record of `pid` as the file holds it, with its start moved by `versatz` s.
  static Json zeile(int pid, double versatz = 0, std::optional<std::string> name = std::nullopt) {
    auto s = prozess_stempel(pid);
    EXPECT_TRUE(s);
    return Json{{"pid", pid}, {"name", name ? *name : s->name}, {"start", std::round((s->start + versatz) * 10) / 10}};
  }

  std::vector<std::shared_ptr<platform::Child>> kinder_;
};

TEST_F(PidDateiTest, MerktNurLaufendeKinderInEinerZeile) {
  kind::Kind nie("nie", {"/bin/true"}, {});
  kind::Kind fertig("fertig", {"/bin/true"}, {});
  fertig.start();
  ASSERT_TRUE(kind::warten_bis([&] { return !fertig.lebt(); }, 60));
  pid_merken(pfad(), {std::shared_ptr<kind::Kind>(&nie, [](auto*) {}),
                      std::shared_ptr<kind::Kind>(&fertig, [](auto*) {})});
  EXPECT_EQ(testing::read_file(pfad()), "[]");

  auto k = std::make_shared<kind::Kind>("schlaf", std::vector<std::string>{"/bin/sleep", "600"}, kind::Optionen{});
  k->start();
  pid_merken(pfad(), {k});
  auto s = prozess_stempel(k->pid());
  ASSERT_TRUE(s);
  EXPECT_EQ(s->name, "sleep");
  EXPECT_EQ(testing::read_file(pfad()), "[{\"pid\": " + std::to_string(k->pid()) + ", \"name\": \"sleep\", \"start\": " +
                                            json_text::format_double(s->start) + "}]");
  k->stoppen(0.5);
}

TEST_F(PidDateiTest, KaputteOderFehlendeDateiEndetNichts) {
  EXPECT_EQ(eigene_reste_beenden(pfad()), 0);
  auto k = schlaefer();
  testing::write_file(pfad(), "[{\"pid\": " + std::to_string(k->pid()));
  EXPECT_EQ(eigene_reste_beenden(pfad()), 0);
  EXPECT_TRUE(std::filesystem::exists(pfad()));
  testing::write_file(pfad(), "{\"pid\": " + std::to_string(k->pid()) + "}");
  EXPECT_EQ(eigene_reste_beenden(pfad()), 0);
  EXPECT_FALSE(std::filesystem::exists(pfad()));
  EXPECT_FALSE(k->exit_code());
}

TEST_F(PidDateiTest, EndetNurWasGenauPasst) {
  auto fremder_name = schlaefer();
  auto zu_frueh = schlaefer();
  auto gross = schlaefer();
  auto ohne_start = schlaefer();
  auto knapp = schlaefer();
  auto genau = schlaefer();
  Json ohne = zeile(ohne_start->pid());
  ohne.erase("start");
  std::string gross_name = zeile(gross->pid())["name"];
  for (auto& c : gross_name) c = static_cast<char>(std::toupper(c));
  const Json liste = {zeile(fremder_name->pid(), 0, "whisper-server"),
                      zeile(zu_frueh->pid(), -2.0),
                      zeile(gross->pid(), 0, gross_name),
                      ohne,
                      Json{{"pid", "kein"}, {"name", "x"}, {"start", 1}},
                      zeile(knapp->pid(), 1.9),
                      zeile(genau->pid())};
  testing::write_file(pfad(), json_text::dump(liste));
  EXPECT_EQ(eigene_reste_beenden(pfad()), 2);
  EXPECT_FALSE(std::filesystem::exists(pfad()));
  EXPECT_TRUE(knapp->wait(std::chrono::seconds(30)));
  EXPECT_TRUE(genau->wait(std::chrono::seconds(30)));
  for (const auto& bleibt : {fremder_name, zu_frueh, gross, ohne_start}) EXPECT_FALSE(bleibt->exit_code());
}

TEST_F(PidDateiTest, WerSigtermUebergehtWirdGetoetetUndGezaehlt) {
  const auto marke = work() / "bereit";
  auto stur = schlaefer("trap '' TERM; touch '" + marke.string() + "'; while :; do sleep 1; done");
  ASSERT_TRUE(kind::warten_bis([&] { return std::filesystem::exists(marke); }, 60));
  testing::write_file(pfad(), json_text::dump(Json::array({zeile(stur->pid())})));
  EXPECT_EQ(eigene_reste_beenden(pfad()), 1);
  ASSERT_TRUE(stur->wait(std::chrono::seconds(30)));
  EXPECT_EQ(stur->exit_code(), 128 + SIGKILL);
}

}  // namespace
}  // namespace quorvel::discord_bot::pid_datei
