#include "watch/absturz_text.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace quorvel::absturz_text {
namespace {

TEST(AbsturzText, ModuleNamesFitToShow) {
  struct Fall {
    nlohmann::ordered_json modul;
    const char* gezeigt;
  };
  const Fall faelle[] = {
      {"Qt6Core.dll", "Qt6Core.dll"},          {"C:\\Qt\\bin\\Qt6Core.dll", "Qt6Core.dll"},
      {"/opt/q/libfoo.so", "libfoo.so"},       {"  Qt6Core.DLL ", "Qt6Core.DLL"},
      {"unsauberes_ende", ""},                 {"crash.log", ""},
      {"_x.dll", ""},                          {nullptr, ""},
  };
  for (const Fall& f : faelle) {
    EXPECT_EQ(modul_anzeige({{"modul", f.modul}}), f.gezeigt) << f.modul.dump();
  }
  EXPECT_EQ(modul_anzeige({{"modul", std::string(61, 'a') + ".dll"}}), std::string(61, 'a') + ".dll");
  EXPECT_EQ(modul_anzeige({{"modul", std::string(62, 'a') + ".dll"}}), "");
  auto [key, werte] = satz_schluessel("tray", nlohmann::ordered_json());
  EXPECT_EQ(key, "absturz.tray.text_ohne_modul");
  EXPECT_TRUE(werte.empty());
  EXPECT_EQ(satz_schluessel("banner", {{"modul", "Qt6Core.dll"}}).second.at("modul"), "Qt6Core.dll");
  EXPECT_THROW(satz_schluessel("fenster", {}), std::out_of_range);
}

}  // namespace
}  // namespace quorvel::absturz_text

namespace quorvel::absturz {
namespace {

TEST(Grafiktreiber, FixedNamesWithoutFolderCaseAndOneEnding) {
  for (const char* ja : {"C:\\Windows\\System32\\nvwgf2umx.dll", "NVWGF2UMX.DLL", "dxgi", "igdumdim64.sys"}) {
    EXPECT_TRUE(ist_grafiktreiber(ja)) << ja;
  }
  for (const char* nein : {"nvwgf2um.dll", "dxgi.exe", "dxgi.dll.dll", ""}) EXPECT_FALSE(ist_grafiktreiber(nein)) << nein;
}

}  // namespace
}  // namespace quorvel::absturz

namespace quorvel::absturz_text {
namespace {

TEST(AbsturzTextSatz, ASentenceShowsNothingAUserCannotUse) {
  for (const char* nein : {"Fehler 0xC0000005", "siehe crash.log", "in C:\\Programme", "\\\\server\\freigabe",
                           "Stapelüberlauf", "main.absturz.letzter_ohne_modul", "Qt6Core.dll stürzte ab",
                           "die Laufmarke", "eine ZUGRIFFSVERLETZUNG", "config.json fehlt"}) {
    EXPECT_FALSE(ist_alltagstauglich(nlohmann::ordered_json(nein))) << nein;
  }
  for (const auto& ja : {nlohmann::ordered_json("Code 0x1"), nlohmann::ordered_json(""),
                                          nlohmann::ordered_json(), nlohmann::ordered_json(42),
                                          nlohmann::ordered_json("Das Programm wurde unerwartet beendet.")}) {
    EXPECT_TRUE(ist_alltagstauglich(ja)) << ja;
  }
}

}  // namespace
}  // namespace quorvel::absturz_text
