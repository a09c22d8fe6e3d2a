#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "data_folders.h"
#include "platform/ordner_meldung.h"

namespace om = quorvel::platform::ordner_meldung;
namespace fs = std::filesystem;

namespace {

class OrdnerMeldung : public quorvel::testing::DataFolderTest {};

}  // namespace

TEST_F(OrdnerMeldung, TheSystemNotificationSeesEntriesOfItsFolder) {
  const auto ordner = work() / "beobachtet";
  fs::create_directories(ordner / "unter");
  om::Stoppsignal stopp;
  ASSERT_TRUE(stopp.ok());
  EXPECT_EQ(om::system_backend()->beobachten(work() / "fehlt"), nullptr);
  auto m = om::system_backend()->beobachten(ordner);
  ASSERT_TRUE(m);
  // Nothing happened yet: a bounded wait runs out.
  EXPECT_EQ(m->warten(stopp, 0.0), om::Ergebnis::ZEIT);
  std::ofstream(ordner / "neu.md") << "x";
  EXPECT_EQ(m->warten(stopp), om::Ergebnis::GEAENDERT);
  EXPECT_TRUE(m->neu_scharf());
  EXPECT_EQ(m->warten(stopp, 0.0), om::Ergebnis::ZEIT);
  // A change below a subfolder is not one of this folder's entries.
  std::ofstream(ordner / "unter" / "tief.md") << "x";
  EXPECT_EQ(m->warten(stopp, 0.0), om::Ergebnis::ZEIT);
  fs::rename(ordner / "neu.md", ordner / "neu.MD");
  EXPECT_EQ(m->warten(stopp), om::Ergebnis::GEAENDERT);
  EXPECT_TRUE(m->neu_scharf());

  stopp.setzen();
  EXPECT_EQ(m->warten(stopp), om::Ergebnis::GESTOPPT);
  EXPECT_TRUE(stopp.gesetzt());
  EXPECT_TRUE(stopp.warten(std::nullopt));
}

TEST_F(OrdnerMeldung, AFolderThatGoesCannotBeArmedAgain) {
  const auto ordner = work() / "geht";
  fs::create_directories(ordner);
  om::Stoppsignal stopp;
  auto m = om::system_backend()->beobachten(ordner);
  ASSERT_TRUE(m);
  fs::remove_all(ordner);
  EXPECT_EQ(m->warten(stopp), om::Ergebnis::GEAENDERT);
  EXPECT_FALSE(m->neu_scharf());
}
