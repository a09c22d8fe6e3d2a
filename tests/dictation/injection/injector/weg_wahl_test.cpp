#include "dictation/injection/injector/weg_wahl.h"

#include <gtest/gtest.h>

#include "ausgabe_szene.h"

namespace quorvel::injector {
namespace {

using json = nlohmann::ordered_json;

class WegWahlTest : public szene::AusgabeSzene {};

TEST_F(WegWahlTest, APathIsTakenAsWrittenOrTheDefaultWithOneLine) {
  const std::string rest =
      " ist keiner der Wege (paste, type, sendinput) - dieses Diktat laeuft ueber einfuegen, die Einstellung "
      "bleibt unveraendert";
  struct Fall {
    json wert;
    std::string weg, zeile;
  };
  const Fall faelle[] = {
      {" Type", "type", ""},
      {"SENDINPUT ", "sendinput", ""},
      {"paste", "paste", ""},
      {nullptr, "paste", "EINSTELLUNG UNGUELTIG: inject_method=None" + rest},
      {"block", "paste", "EINSTELLUNG UNGUELTIG: inject_method='block'" + rest},
      {false, "paste", "EINSTELLUNG UNGUELTIG: inject_method=False" + rest},
      {3, "paste", "EINSTELLUNG UNGUELTIG: inject_method=3" + rest},
  };
  for (const auto& f : faelle) {
    zeilen.clear();
    EXPECT_EQ(normalisiere_weg(f.wert), f.weg) << f.wert;
    EXPECT_EQ(zeilen, f.zeile.empty() ? std::vector<std::string>{} : std::vector<std::string>{f.zeile});
  }
}

TEST_F(WegWahlTest, TheUsersProgramTableKeepsFileNamesAndPathsOnly) {
  const json wert = {{"C:/Tools/PuTTY/PUTTY.EXE", " Type "}, {"auto.exe", "auto"}, {"zahl.exe", 3},
                     {"  ", "type"},  {"notepad.exe", "paste"}, {"D:\\x\\notepad.exe", "sendinput"}};
  EXPECT_EQ(normalisiere_programmwege(wert),
            (Programmwege{{"putty.exe", "type"}, {"notepad.exe", "sendinput"}}));
  EXPECT_TRUE(normalisiere_programmwege("putty.exe=type").empty());
  EXPECT_TRUE(zeilen.empty());
}

TEST_F(WegWahlTest, TheUserTableWinsTheFileNameTableComesBeforeTheClassTable) {
  const Programmwege nutzer{{"putty.exe", "paste"}};
  using P = std::pair<std::string, std::string>;
  EXPECT_EQ(weg_fuer_programm("PUTTY.EXE", ""), (P{"type", "tabelle"}));
  EXPECT_EQ(weg_fuer_programm("other.exe", "putty"), P{});
  EXPECT_EQ(weg_fuer_programm("", "PuTTY"), (P{"type", "tabelle"}));
  EXPECT_EQ(weg_fuer_programm("putty.exe", "", &nutzer), (P{"paste", "nutzer"}));
  EXPECT_EQ(weg_fuer_programm("", "putty.exe", &nutzer), P{});
}

TEST_F(WegWahlTest, TheProgramOfAWindowIsItsFileNameAndClassInLowerCase) {
  const Hwnd h = desk.add_window({.pid = desk.add_process({.image = "C:\\Tools\\PuTTY.exe"}), .class_name = "PuTTY"});
  EXPECT_EQ(_programm_kennung(h), (std::pair<std::string, std::string>{"putty.exe", "putty"}));
  EXPECT_EQ(_programm_kennung(std::nullopt), (std::pair<std::string, std::string>{}));
  EXPECT_EQ(_programm_kennung(0), (std::pair<std::string, std::string>{}));
}

TEST_F(WegWahlTest, AStrictTargetHoldsOnlyWhileItsWindowIsInFrontAndItsTestSaysYes) {
  EXPECT_TRUE(_strict_target_ok());
  const Hwnd anderes = desk.add_window({});
  int gefragt = 0;
  {
    StrikteBindung bindung(ziel, true, [&] { return ++gefragt > 0; });
    EXPECT_TRUE(_strict_target_ok());
    desk.user_activates(anderes);
    EXPECT_FALSE(_strict_target_ok());
    EXPECT_EQ(gefragt, 1);  // not asked once the window is wrong
    {
      StrikteBindung innen(std::nullopt, false, [] () -> bool { throw std::runtime_error("kaputt"); });
      EXPECT_FALSE(_strict_target_ok());
    }
    EXPECT_FALSE(_strict_target_ok());
    desk.user_activates(ziel);
    EXPECT_TRUE(_strict_target_ok());
  }
  desk.user_activates(anderes);
  EXPECT_TRUE(_strict_target_ok());
  try {
    StrikteBindung ohne(std::nullopt, true, {});
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "strict_target_requires_window");
  }
  EXPECT_TRUE(_strict_target_ok());
}

}  // namespace
}  // namespace quorvel::injector
