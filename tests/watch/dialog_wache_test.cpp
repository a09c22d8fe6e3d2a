#include "watch/dialog_wache.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "watch/dialogwache.h"

namespace quorvel::dialog_wache {
namespace {

TEST(Dialogwache, NestedRegistrationsCountAndAnErrorStillUnregisters) {
  dialogwache::zuruecksetzen();
  {
    dialogwache::Dialog aussen("konverter");
    {
      dialogwache::Dialog innen;
      EXPECT_EQ(dialogwache::anzahl(), 2);
    }
    EXPECT_EQ(dialogwache::anzahl(), 1);
    EXPECT_TRUE(dialogwache::offen());
  }
  EXPECT_FALSE(dialogwache::offen());
  EXPECT_THROW(
      {
        dialogwache::Dialog d;
        throw std::runtime_error("weg");
      },
      std::runtime_error);
  EXPECT_EQ(dialogwache::anzahl(), 0);
  {
    dialogwache::Dialog d;
    dialogwache::zuruecksetzen();
  }
  EXPECT_EQ(dialogwache::anzahl(), 0) << "never below 0";
}

TEST(DialogWache, TicketsNeverRepeatAndOnlyTheOpenOneFrees) {
  int nach_vorn = 0;
  DialogWache w([&] { ++nach_vorn; });
  auto erste = w.belegen("woerterbuch");
  EXPECT_EQ(erste, 1);
  EXPECT_EQ(w.belegen("anderes"), std::nullopt);
  EXPECT_EQ(w.abgewiesen, 1);
  EXPECT_EQ(nach_vorn, 1);
  EXPECT_EQ(w.name(), "woerterbuch");
  w.freigeben(std::nullopt);
  w.freigeben(0);
  EXPECT_TRUE(w.offen());
  w.freigeben(erste);
  EXPECT_FALSE(w.offen());
  EXPECT_EQ(w.name(), "");
  auto zweite = w.belegen();
  EXPECT_EQ(zweite, 2);
  w.freigeben(erste);
  EXPECT_TRUE(w.offen()) << "a stale ticket frees nothing";
  w.zuruecksetzen();
  EXPECT_FALSE(w.offen());
  EXPECT_EQ(w.abgewiesen, 0);
  EXPECT_EQ(w.belegen(), 3);
  w.freigeben(zweite);
  EXPECT_TRUE(w.offen());
  DialogWache still;
  still.belegen();
  EXPECT_EQ(still.belegen(), std::nullopt) << "without a callback the refusal is silent";
}

TEST(DialogWache, ASecondDialogFromInsideTheFirstGetsItsCancelValue) {
  dialogwache::zuruecksetzen();
  int nach_vorn = 0;
  DialogWache w([&] { ++nach_vorn; });
  std::vector<std::string> innen = {"nicht leer"};
  std::string aussen = w.einzeln(
      [&] {
        EXPECT_EQ(dialogwache::anzahl(), 1);
        EXPECT_EQ(w.name(), "");
        innen = w.einzeln([]() -> std::vector<std::string> { ADD_FAILURE() << "never opened"; return {"x"}; },
                          std::vector<std::string>{}, "dateien");
        return std::string("/home/a.csv");
      },
      std::string(), "");
  EXPECT_EQ(aussen, "/home/a.csv");
  EXPECT_TRUE(innen.empty());
  EXPECT_EQ(nach_vorn, 1);
  EXPECT_FALSE(w.offen());
  EXPECT_THROW(w.einzeln([]() -> std::string { throw std::runtime_error("Dialog kaputt"); }, std::string(), "datei"),
               std::runtime_error);
  EXPECT_FALSE(w.offen());
  EXPECT_EQ(dialogwache::anzahl(), 0);
}

}  // namespace
}  // namespace quorvel::dialog_wache
