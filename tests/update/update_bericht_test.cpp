#include "update/update_bericht.h"

#include <gtest/gtest.h>

#include "config_folder.h"
#include "update/aktualisierer.h"

namespace quorvel::update_bericht {
namespace {

using Json = nlohmann::ordered_json;

class Fehlversuche : public testing::ConfigFolderTest {};

TEST_F(Fehlversuche, CountOnlyForTheRecordedTarget) {
  struct Fall {
    Json satz;
    std::string ziel;
    int anzahl;
  };
  const Fall faelle[] = {
      {{{"ziel", "1.0.62"}, {"anzahl", 2}, {"zeit", 1}}, "1.0.62", 2},
      {{{"ziel", "1.0.62"}, {"anzahl", 2}, {"zeit", 1}}, "1.0.63", 0},
      {{{"ziel", "1.0.62"}, {"anzahl", -4}}, "1.0.62", 0},
      {{{"ziel", "1.0.62"}}, "1.0.62", 0},
      {{{"ziel", "1.0.62"}, {"anzahl", "2"}}, "1.0.62", 0},
      {{{"ziel", ""}, {"anzahl", 3}}, "", 0},
      {Json::object(), "1.0.62", 0},
      {"kaputt", "1.0.62", 0},
      {nullptr, "1.0.62", 0},
  };
  for (const auto& f : faelle) {
    config::Config cfg(Json{{FEHLVERSUCHE, f.satz}});
    EXPECT_EQ(fehlversuche(cfg, f.ziel), f.anzahl) << f.satz.dump() << " " << f.ziel;
  }
  EXPECT_EQ(fehlversuche(config::Config(Json::object()), "1.0.62"), 0);
}

TEST(UpdaterOhneRahmen, ReportsEveryCheckUnreachableAtOnceAndOffersNothing) {
  update::Aktualisierer updater;
  std::vector<std::string> ablauf;
  updater.check_async([&](const std::string& v) { ablauf.push_back("angebot:" + v); },
                      [&](const std::string& lage, const std::string& grund) {
                        ablauf.push_back(lage + ":" + grund);
                        throw std::runtime_error("Anzeige kaputt");
                      });
  EXPECT_EQ(ablauf, (std::vector<std::string>{"unerreichbar:kein Updater", "angebot:"}))
      << "a failing situation display does not stop the offer";
  EXPECT_EQ(updater.available_version(), "");
  EXPECT_FALSE(updater.paket_bereit());
}

}  // namespace
}  // namespace quorvel::update_bericht
