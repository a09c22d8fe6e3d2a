#include "core/hauptmodul.h"

#include <gtest/gtest.h>

namespace quorvel::hauptmodul {
namespace {

struct Anwendung {
  bool QUORVEL_HAUPTMODUL = true;
  int controller = 1;
};

struct Werkzeug {};

TEST(Hauptmodul, RunningApplicationIsFoundUnderMain) {
  modul_register::Register reg;
  auto app = std::make_shared<Anwendung>();
  anmelden(app, reg);
  EXPECT_EQ(hauptmodul<Anwendung>(reg), app);
  EXPECT_EQ(hauptmodul<Anwendung>(reg), app);
}

TEST(Hauptmodul, ExistingMainIsLeftAlone) {
  modul_register::Register reg;
  auto first = std::make_shared<Anwendung>();
  reg.registrieren_falls_frei(std::string(MAIN), modul_register::als_modul(first));
  anmelden(std::make_shared<Anwendung>(), reg);
  EXPECT_EQ(hauptmodul<Anwendung>(reg), first);
}

TEST(Hauptmodul, FlaggedEntryModuleCountsWithoutMain) {
  modul_register::Register reg;
  auto app = std::make_shared<Anwendung>();
  reg.registrieren_falls_frei(std::string(EINSTIEG), modul_register::als_modul(app));
  reg.lader_anmelden<Anwendung>(std::string(MAIN), [] {
    ADD_FAILURE() << "a second main program was made";
    return std::make_shared<Anwendung>();
  });
  EXPECT_EQ(hauptmodul<Anwendung>(reg), app);
}

TEST(Hauptmodul, UnflaggedEntryMeansMainIsLoaded) {
  struct Fall {
    modul_register::Modul einstieg;
  };
  auto unflagged = std::make_shared<Anwendung>();
  unflagged->QUORVEL_HAUPTMODUL = false;
  const Fall faelle[] = {{modul_register::als_modul(std::make_shared<Werkzeug>())},
                         {modul_register::als_modul(unflagged)}};
  for (const auto& fall : faelle) {
    modul_register::Register reg;
    reg.registrieren_falls_frei(std::string(EINSTIEG), fall.einstieg);
    auto loaded = std::make_shared<Anwendung>();
    reg.lader_anmelden<Anwendung>(std::string(MAIN), [&] { return loaded; });
    EXPECT_EQ(hauptmodul<Anwendung>(reg), loaded);
    EXPECT_EQ(reg.nachschlagen<Anwendung>(MAIN), loaded);
  }
}

TEST(Hauptmodul, RaisesOnlyWhenMainCannotBeLoaded) {
  modul_register::Register reg;
  EXPECT_THROW(hauptmodul<Anwendung>(reg), modul_register::ModulFehlt);
  EXPECT_FALSE(ist_hauptmodul(Werkzeug{}));
  EXPECT_TRUE(ist_hauptmodul(Anwendung{}));
}

}  // namespace
}  // namespace quorvel::hauptmodul
