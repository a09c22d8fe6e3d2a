#include "files/sprecher/sprecher.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace quorvel::sprecher {
namespace {

using trennung::EngineOptionen;

TEST(SprecherErgebnis, StoredFormRoundsTimesToThreePlaces) {
  Ergebnis e;
  EXPECT_EQ(e.als_liste(), nlohmann::ordered_json::array());
  // The exact binary value decides: 1.0005 lies a little below, 0.0005 above.
  e.segmente = {{0.0005, 1.23456, "S1"}, {2.0, 1.0005, "S2"}};
  EXPECT_EQ(e.als_liste().dump(), R"([[0.001,1.235,"S1"],[2.0,1.0,"S2"]])");
  const Einstellungen s;
  EXPECT_EQ(s.stapel, 8);
  EXPECT_TRUE(s.verfeinern);
  // The surface names the engine; making one loads nothing.
  EngineOptionen o;
  o.sitzung = [](const std::string&) -> std::unique_ptr<trennung::Netz> { throw std::logic_error("geladen"); };
  const Sprechertrennung t(o);
  EXPECT_EQ(t.modell(), "pyannote-seg-3.0+campplus-zh-en");
}

}  // namespace
}  // namespace quorvel::sprecher
