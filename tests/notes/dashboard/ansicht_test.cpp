#include "notes/dashboard/ansicht.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <stdexcept>

namespace quorvel::notiz_dashboard {
namespace {

using Json = nlohmann::ordered_json;

TEST(DashboardAnsicht, FolderShortForm) {
  struct Fall {
    std::optional<std::string> ordner;
    const char* erwartet;
  };
  for (const Fall& f : {Fall{std::nullopt, "Dokumente \xE2\x80\xBA Quorvel Notizen"}, Fall{"", "Dokumente \xE2\x80\xBA Quorvel Notizen"},
                        Fall{"  \t", "Dokumente \xE2\x80\xBA Quorvel Notizen"},
                        Fall{"C:\\Users\\Ana\\Notizen", "Ana \xE2\x80\xBA Notizen"}, Fall{"C:\\Notizen", "Notizen"},
                        Fall{"C:\\", "C:\\"}, Fall{"\\\\server\\teilen\\notizen", "teilen \xE2\x80\xBA notizen"},
                        Fall{"/home/ana/notizen/", "ana \xE2\x80\xBA notizen"}, Fall{" /n ", "n"}}) {
    EXPECT_EQ(ordner_anzeige(f.ordner), f.erwartet) << f.ordner.value_or("<none>");
  }
  EXPECT_EQ(ordner_anzeige(std::nullopt, "Documents"), "Documents \xE2\x80\xBA Quorvel Notizen");
}

TEST(DashboardAnsicht, LanguagePicker) {
  auto [liste, i] = sprachen_liste("EN");
  EXPECT_EQ(liste, std::vector<std::string>(SPRACHEN.begin(), SPRACHEN.end()));
  EXPECT_EQ(i, 1);
  EXPECT_EQ(sprachen_liste("  fr ").second, 2);
  auto [mit_sv, j] = sprachen_liste("sv");
  ASSERT_EQ(mit_sv.size(), 11u);
  EXPECT_EQ(mit_sv.back(), "sv");
  EXPECT_EQ(j, 10);
  auto [mit_leer, k] = sprachen_liste("");
  EXPECT_EQ(mit_leer.size(), 11u);
  EXPECT_EQ(mit_leer.back(), "");
  EXPECT_EQ(k, 10);

  EXPECT_EQ(sprache_code(3, "de"), "es");
  EXPECT_EQ(sprache_code(9, "de"), "auto");
  EXPECT_EQ(sprache_code(10, "sv"), "sv");
  EXPECT_EQ(sprache_code(-1, "de"), "de");
  EXPECT_EQ(sprache_code("x", "de"), "de");
  EXPECT_EQ(sprache_code(Json(), "de"), "de");
}

TEST(DashboardAnsicht, ActionRoutes) {
  using Weg = std::pair<std::string, std::string>;
  EXPECT_EQ(handlung_weg(5), (Weg{"webseite", std::string(OLLAMA_SEITE)}));
  EXPECT_EQ(handlung_weg(8), (Weg{"einstellungen", "erweitert"}));
  EXPECT_EQ(handlung_weg(1), (Weg{"einstellungen", "mikrofon"}));
  EXPECT_EQ(handlung_weg(6), (Weg{"einstellungen", "schluessel"}));
  EXPECT_EQ(handlung_weg(7), (Weg{"ordnerdialog", ""}));
  for (int n : {2, 3, 4, 9}) EXPECT_EQ(handlung_weg(n), (Weg{"dienst", ""})) << n;
  for (const Json& nichts : {Json(0), Json(42), Json("2"), Json(), Json(true)}) {
    EXPECT_EQ(handlung_weg(nichts), (Weg{"nichts", ""})) << nichts.dump();
  }
}

TEST(DashboardAnsicht, CheckLine) {
  EXPECT_EQ(pruef_zeile(7, nullptr, 12).dump(),
            R"({"stand":3,"text":"","schluessel":"","werte":{},"handlung":0,"knopf":""})");
  Json werte = {{"n", 2}};
  Json z = pruef_zeile(-2, "", 6, "nd.pruef.schluessel", werte);
  EXPECT_EQ(z["stand"], 0);
  EXPECT_EQ(z["knopf"], "nd.handlung.schluessel");
  EXPECT_EQ(z["schluessel"], "nd.pruef.schluessel");
  z["werte"]["n"] = 3;
  EXPECT_EQ(werte["n"], 2) << "the line holds a copy";
  EXPECT_EQ(pruef_zeile(0, "Mikrofon fehlt", 1)["text"], "Mikrofon fehlt");
  EXPECT_EQ(pruef_zeile(0, 0, 1)["text"], "");
  EXPECT_EQ(pruef_zeile("2", 12, 2.0)["stand"], 2);
  EXPECT_THROW(pruef_zeile("hoch", "", 0), std::invalid_argument);
  EXPECT_THROW(pruef_zeile(0, "", Json()), std::invalid_argument);
}

TEST(DashboardAnsicht, MicrophoneRolesAndPill) {
  using Rolle = std::pair<std::string, long long>;
  EXPECT_EQ(rolle_schluessel("ungenutzt", true), (Rolle{"nd.rolle.mix", 0}));
  EXPECT_EQ(rolle_schluessel("ungenutzt", false), (Rolle{"nd.rolle.nicht_offen", 0}));
  EXPECT_EQ(rolle_schluessel("stumm", true), (Rolle{"nd.rolle.stumm", 2}));
  EXPECT_EQ(rolle_schluessel("bereit", false), (Rolle{"nd.rolle.hoert_mit", 1}));
  EXPECT_EQ(rolle_schluessel("fuehrend", false), (Rolle{"nd.rolle.prueft", 1}));
  EXPECT_EQ(rolle_schluessel("nimmt_auf", true), (Rolle{"nd.rolle.nimmt_auf", 1}));
  EXPECT_EQ(rolle_schluessel("fehler", false), (Rolle{"nd.rolle.fehler", 2}));
  struct Fall {
    const char* zustand;
    const char* pille;
  };
  for (const Fall& f : {Fall{"aus", "aus"}, Fall{"laedt", "startet"}, Fall{"lauscht", "lauscht"},
                        Fall{"nimmt_auf", "hoert_zu"}, Fall{"wertet_aus", "wertet"}, Fall{"fehler", "fehler"},
                        Fall{"unbekannt", "aus"}, Fall{"", "aus"}}) {
    EXPECT_EQ(lausch(f.zustand), f.pille) << f.zustand;
  }
}

}  // namespace
}  // namespace quorvel::notiz_dashboard
