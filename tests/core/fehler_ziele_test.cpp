#include "core/fehler_ziele.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>

#include "core/fehlercodes.h"

namespace quorvel::fehler_ziele {
namespace {

using nlohmann::ordered_json;

ordered_json link(std::string_view art, std::string_view ziel, std::string_view url,
                  std::string_view text, std::string_view code) {
  ordered_json expected = ordered_json::object();
  expected["art"] = art;
  expected["ziel"] = ziel;
  expected["url"] = url;
  expected["text"] = text;
  expected["code"] = code;
  return expected;
}

TEST(FehlerZiele, BlankTextHasNoLink) {
  EXPECT_EQ(aktion("", "mikrofon", "D-201"), ordered_json::object());
  EXPECT_EQ(aktion(" \t ", "engine", "E-100"), ordered_json::object());
}

TEST(FehlerZiele, AktionFollowsCodeThenSourceThenHelpPage) {
  const std::string help = fehlercodes::HILFE_URL();
  struct Case {
    std::string_view text, quelle, code;
    ordered_json expected;
  };
  const Case cases[] = {
      {"Kein Ton mehr. [D-201]", "", "",
       link("einstellungen", "mikrofon", "", "fehlerziel.einstellungen", "D-201")},
      {"Alles gefiltert.", "", "D-304",
       link("seite", "text", "", "fehlerziel.einstellungen", "D-304")},
      {"Konto antwortet fremd. [K-900]", "", "",
       link("seite", "konto", "", "fehlerziel.konto", "K-900")},
      {"Engine fehlt.", "engine", "",
       link("einstellungen", "erkennung", "", "fehlerziel.einstellungen", "")},
      {"Laufzeit fehlt. [E-202]", "mikrofon", "",
       link("web", "", help + "#E-202", "fehlerziel.hilfe", "E-202")},
      {"Irgendwas.", "unbekannt", "", link("web", "", help, "fehlerziel.hilfe", "")},
      {"Umwandlung leer.", "", "K-LEER", link("web", "", help + "#K-LEER", "fehlerziel.hilfe", "K-LEER")},
      {"Still. [D-101]", "", "E-100",
       link("einstellungen", "mikrofon", "", "fehlerziel.einstellungen", "D-101")},
      {"Fremd. [X-999]", "mikrofon", "", link("web", "", help, "fehlerziel.hilfe", "X-999")},
  };
  for (const auto& c : cases) {
    ordered_json got = aktion(c.text, c.quelle, c.code);
    EXPECT_EQ(got, c.expected) << c.text;
    EXPECT_EQ(got.dump(), c.expected.dump()) << "key order of " << c.text;
  }
}

TEST(FehlerZiele, ZielAndHilfeAdresse) {
  EXPECT_EQ(ziel("E-202"), Ziel(ART_WEB, ""));
  EXPECT_EQ(ziel(""), Ziel(ART_WEB, ""));
  EXPECT_EQ(ziel("A-201"), Ziel(ART_EINSTELLUNGEN, "erkennung"));
  EXPECT_EQ(hilfe_adresse("X-999"), fehlercodes::HILFE_URL());
  EXPECT_EQ(hilfe_adresse(), fehlercodes::HILFE_URL());
  EXPECT_EQ(hilfe_adresse("K-LEER"), fehlercodes::HILFE_URL() + "#K-LEER");
}

TEST(FehlerZiele, EveryRowNamesAShowableCode) {
  std::set<std::string_view> seen;
  for (const auto& row : ZIELE) {
    EXPECT_TRUE(fehlercodes::ist_gueltig(row.schluessel)) << row.schluessel;
    EXPECT_TRUE(seen.insert(row.schluessel).second) << row.schluessel;
  }
}

TEST(FehlerZiele, AlleCodesIsSortedAndComplete) {
  auto codes = alle_codes();
  ASSERT_FALSE(codes.empty());
  EXPECT_EQ(codes.front(), "A-100");
  EXPECT_EQ(codes.back(), "W-192");
  EXPECT_EQ(codes.size(), fehlercodes::KATALOG().zeilen().size() + fehlercodes::UMWANDLER().zeilen().size());
  EXPECT_TRUE(std::is_sorted(codes.begin(), codes.end()));
  auto position = [&](std::string_view code) { return std::find(codes.begin(), codes.end(), code); };
  EXPECT_LT(position("K-900"), position("K-ALLES-WEG"));
}

}  // namespace
}  // namespace quorvel::fehler_ziele
