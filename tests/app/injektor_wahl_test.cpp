#include "app/diktat/injektor_wahl.h"

#include <gtest/gtest.h>

#include "dictation/injection/injector/protokoll_anschluss.h"

namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;

class InjektorWahl : public ::testing::Test {
 protected:
  void SetUp() override {
    injector::setze_protokoll([this](const std::string& z) { zeilen.push_back(z); });
  }
  void TearDown() override { injector::setze_protokoll({}); }
  std::unique_ptr<injector::TextInjector> bauen(const Json& data, const injector::TextInjector* vorher) {
    return diktat::_injektor_aus_einstellungen(data, vorher, [this](std::string_view b, std::exception_ptr) {
      interne.emplace_back(b);
    });
  }
  std::vector<std::string> zeilen, interne;
};

TEST_F(InjektorWahl, TheInputWayOfEachOutputWay) {
  const std::pair<Json, const char*> faelle[] = {
      {{{"ausgabeweg", "tippen"}}, "type"},
      {{{"ausgabeweg", "einfuegen"}}, "paste"},
      {{{"ausgabeweg", "fliessend"}}, "paste"},
      {Json::object(), "paste"},
      {Json(42), "paste"},
  };
  for (const auto& [data, weg] : faelle) {
    EXPECT_EQ(diktat::_injektor_weg(data), weg) << data.dump();
    EXPECT_EQ(bauen(data, nullptr)->method, weg) << data.dump();
  }
}

TEST_F(InjektorWahl, SettingsReachTheNewInjectorAndOnlyChangesAreLogged) {
  auto erster = bauen({{"ausgabeweg", "einfuegen"}}, nullptr);
  EXPECT_TRUE(zeilen.empty()) << "without a predecessor nothing changed";
  EXPECT_TRUE(erster->restore_clipboard);
  EXPECT_FALSE(erster->auto_enter);
  EXPECT_TRUE(erster->password_guard);
  ASSERT_TRUE(erster->legal_guard);
  EXPECT_FALSE(erster->legal_guard()) << "no accepted terms here";

  const Json neu = {{"ausgabeweg", "tippen"},  {"inject_strict", true},
                    {"restore_clipboard", false}, {"auto_enter", true},
                    {"password_guard", false}, {"einfuege_weg_je_programm", {{"putty.exe", "sendinput"}}}};
  auto zweiter = bauen(neu, erster.get());
  EXPECT_EQ(zweiter->method, "type");
  EXPECT_TRUE(zweiter->strikt);
  EXPECT_FALSE(zweiter->restore_clipboard);
  EXPECT_TRUE(zweiter->auto_enter);
  EXPECT_FALSE(zweiter->password_guard);
  EXPECT_EQ(zeilen, (std::vector<std::string>{"WEG GEAENDERT: einfuegen -> tippen (so steht es jetzt in der Einstellung)",
                                              "Zwangsmodus an (inject_strict)",
                                              "Wege je Programm: {'putty.exe': 'sendinput'}"}));
  zeilen.clear();
  auto dritter = bauen(neu, zweiter.get());
  EXPECT_EQ(zeilen, std::vector<std::string>{"Wege je Programm: {'putty.exe': 'sendinput'}"})
      << "unchanged way and strictness log nothing";
  EXPECT_TRUE(interne.empty());
}

}  // namespace
}  // namespace quorvel::start
