#include "core/fehlercodes.h"

#include <filesystem>

#include "platform/known_folders.h"

#include <gtest/gtest.h>

#include <string>

#include "core/branding.h"

namespace quorvel::fehlercodes {
namespace {

TEST(Fehlercodes, CatalogueStartsWithTheDictationCodesInTheirOrder) {
  const auto& zeilen = KATALOG().zeilen();
  ASSERT_EQ(zeilen.size(), diktat_codes::CODES.size() + 11 + 15 + 1 + 9 + 9);
  for (std::size_t i = 0; i < diktat_codes::CODES.size(); ++i) {
    const auto& row = diktat_codes::CODES[i];
    EXPECT_EQ(zeilen[i].first, row.code);
    EXPECT_EQ(zeilen[i].second.kurz, row.kurz);
    EXPECT_EQ(zeilen[i].second.bedeutung, row.bedeutung);
    EXPECT_EQ(zeilen[i].second.was_tun, "") << row.code;
  }
  // Then the areas E, A, K, S and W, each in its table's order.
  EXPECT_EQ(zeilen[diktat_codes::CODES.size()].first, "E-100");
  EXPECT_EQ(zeilen.back().first, "W-192");
  EXPECT_EQ(OK, "D-000");
}

TEST(Fehlercodes, EveryRowHasTheFormOfItsTable) {
  for (const auto& [code, eintrag] : KATALOG().zeilen()) {
    EXPECT_TRUE(ist_gueltig(code)) << code;
    EXPECT_FALSE(eintrag.kurz.empty() || eintrag.bedeutung.empty()) << code;
    EXPECT_EQ(eintrag.was_tun.empty(), code[0] == 'D') << code;
  }
  ASSERT_EQ(UMWANDLER().zeilen().size(), 43u);
  for (const auto& [code, eintrag] : UMWANDLER().zeilen()) {
    EXPECT_TRUE(ist_umwandler_code(code)) << code;
    EXPECT_FALSE(eintrag.was_tun.empty()) << code;
  }
  EXPECT_EQ(NUTZER().size(), 41u);
}

TEST(Fehlercodes, LookupsFallBackFromCatalogueToConverterToUnknown) {
  struct Case {
    std::string_view code, kurz, bedeutung_begins;
  };
  const Case cases[] = {
      {"E-201", "server_start", "Der whisper-server ist beim Start sofort beendet"},
      {"K-LEER", "ergebnis_leer", "Das Ergebnis blieb leer"},
      {"K-900", "konto_antwort_unbekannt", "Der Konto-Server hat"},
      {"W-101", "fremder_faden", "Ein Qt-Objekt wurde aus einem fremden Faden"},
      {"X-999", "unbekannt", ""},
      {"e-201", "unbekannt", ""},
      {"", "unbekannt", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kurz(c.code), c.kurz) << c.code;
    EXPECT_EQ(bedeutung(c.code).substr(0, c.bedeutung_begins.size()), c.bedeutung_begins);
  }
  EXPECT_EQ(bedeutung("X-999"), "");
  EXPECT_EQ(was_tun("X-999"), "");
  EXPECT_EQ(was_tun("E-204"), "Quorvel neu starten; bleibt es, bitte melden.");
  EXPECT_EQ(was_tun("K-LEER"), "Andere Qualität oder anderes Ziel versuchen.");
}

TEST(Fehlercodes, TextsStayByteForByte) {
  // The folder is the one this platform keeps the settings in, never the
  // Windows spelling that means nothing here.
  const std::string anfang =
      "Grafiktreiber aktualisieren. Hilft das nicht, in den Einstellungen unter Aussehen "
      "das Zeichnen auf Software umstellen. Bleibt das Fenster weiß, eine leere Datei "
      "namens software.txt in den Ordner ";
  const std::string ende = " legen und Quorvel neu starten.";
  const std::string rat = was_tun("A-108");
  ASSERT_TRUE(rat.starts_with(anfang) && rat.ends_with(ende)) << rat;
  std::string ordner = rat.substr(anfang.size(), rat.size() - anfang.size() - ende.size());
  if (ordner.starts_with("~/")) ordner = platform::known_folder_path(platform::KnownFolder::Profile).string() + ordner.substr(1);
  EXPECT_EQ(std::filesystem::path(ordner), platform::known_folder_path(platform::KnownFolder::RoamingAppData) / "Quorvel");
  EXPECT_NE(nutzertext("A-108").second.find("software.txt in den Ordner " + rat.substr(anfang.size(), rat.size() - anfang.size() - ende.size()) + ende),
            std::string::npos);
  EXPECT_EQ(bedeutung("A-113"),
            "Im selben Moment ist ein anderes Programm abgestuerzt (Name in der Meldung). Kein "
            "Absturz von Quorvel.");
  EXPECT_EQ(kurz("W-192"), "qt_fatal");
}

TEST(Fehlercodes, RemoteLockAdviceNamesTheWebsiteHost) {
  std::string site(branding::WEBSITE);
  std::string host = site.substr(site.find("://") + 3);
  host = host.substr(0, host.find_first_of("/:"));
  EXPECT_EQ(was_tun("S-102"), "Die neue Fassung von " + host + " laden und installieren.");
}

TEST(Fehlercodes, NutzertextPrefersTheUserSentences) {
  EXPECT_EQ(was_tun("D-101"), "");
  EXPECT_EQ(nutzertext("D-101"),
            Nutzertext("Quorvel hat in der Aufnahme keine Stimme gehört. Die Aufnahme ist "
                       "gesichert.",
                       "Auf die rote Pille tippen, dann wird die Aufnahme noch einmal erkannt. "
                       "Bleibt es, näher ans Mikrofon oder lauter sprechen."));
  EXPECT_EQ(nutzertext("E-201"), Nutzertext(bedeutung("E-201"), was_tun("E-201")));
  EXPECT_EQ(nutzertext("K-LEER"), Nutzertext(bedeutung("K-LEER"), was_tun("K-LEER")));
  EXPECT_EQ(nutzertext("D-601"),
            Nutzertext("Die gewählte KI gab keine sicher vollständige Korrektur zurück. Kein "
                       "KI-Text wurde eingefügt; das Original bleibt erhalten.",
                       ""));
  EXPECT_EQ(nutzertext("A-111").first,
            "Windows hat Quorvel beim Herunterfahren beendet. Das war kein Fehler.");
  EXPECT_EQ(nutzertext("X-999"), Nutzertext("", ""));
}

TEST(Fehlercodes, FormChecksNeedFormAndRow) {
  struct Case {
    std::string_view code;
    bool gueltig, umwandler;
  };
  const Case cases[] = {
      {"E-201", true, false},  {"E-999", false, false}, {"e-201", false, false},
      {"K-LEER", false, true}, {"K-900", true, false},  {"K-NIE-GEHOERT", false, false},
      {"K-LEER-", false, false}, {"", false, false},    {"E-2011", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ist_gueltig(c.code), c.gueltig) << c.code;
    EXPECT_EQ(ist_umwandler_code(c.code), c.umwandler) << c.code;
  }
}

TEST(Fehlercodes, BereichIsTheFirstCharacter) {
  EXPECT_EQ(bereich("W-192"), "W");
  EXPECT_EQ(bereich(""), "");
  EXPECT_EQ(bereich("\xC3\x84-100"), "\xC3\x84");
}

TEST(Fehlercodes, MitCodeDelegatesToTheDictationCodes) {
  EXPECT_EQ(mit_code("Mikrofon weg.   ", "D-201"), "Mikrofon weg. [D-201]");
  EXPECT_EQ(mit_code(" Mikrofon weg. [D-201]", "D-201"), "Mikrofon weg. [D-201]");
  EXPECT_EQ(mit_code("", "D-201"), "[D-201]");
}

TEST(Fehlercodes, HelpAddressIsAnchoredByAnyCode) {
  EXPECT_EQ(HILFE_URL(), std::string(branding::WEBSITE) + "/hilfe/fehlercodes.html");
  EXPECT_EQ(hilfe_url("E-201"), HILFE_URL() + "#E-201");
  EXPECT_EQ(hilfe_url("X-999"), HILFE_URL() + "#X-999");
}

TEST(Fehlercodes, CodeAusTextFindsTheFirstBracketedCatalogueForm) {
  struct Case {
    std::string_view text, code;
  };
  const Case cases[] = {
      {"Erst [E-201], dann [D-101].", "E-201"},
      {"Ohne Klammern E-201.", ""},
      {"Klein [e-201].", ""},
      {"Wortcode [K-LEER].", ""},
      {"[[D-101]]", "D-101"},
      {"Nicht im Katalog [X-999]", "X-999"},
      {"Zu lang [E-2011] dann [A-100]", "A-100"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(code_aus_text(c.text), c.code) << c.text;
}

}  // namespace
}  // namespace quorvel::fehlercodes
