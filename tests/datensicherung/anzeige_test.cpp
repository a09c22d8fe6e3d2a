#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <regex>
#include <thread>

#include "deinstall_umg.h"
#include "update/deinstall/anzeige.h"

namespace quorvel::deinstall {
namespace {

using testing::DeinstallUmg;
namespace fs = std::filesystem;

std::string lesen(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class DeinstallAnzeige : public DeinstallUmg {
 protected:
  void SetUp() override {
    DeinstallUmg::SetUp();
    ordner = temp() / "Quorvel-Entfernen-4242";
    stand = ordner / "stand.txt";
    datei(stand, "");
    umg->emplace(STAND_VAR, "  " + stand.string() + " ");
    katalog_ordner = root() / "locale";
    set_katalog_ordner(katalog_ordner);
  }
  void TearDown() override {
    set_katalog_ordner({});
    DeinstallUmg::TearDown();
  }
  std::string zeilen() const { return lesen(stand); }
  fs::path ordner, stand, katalog_ordner;
};

TEST_F(DeinstallAnzeige, OnlyTheStartersOwnStatusFileIsEverWritten) {
  struct Fall {
    std::string ordnername;
    std::string dateiname;
    bool gueltig;
  };
  const std::vector<Fall> faelle = {
      {"Quorvel-Entfernen-1", "stand.txt", true},
      {"Quorvel-Entfernen-4294967295", "stand.txt", true},
      {"Quorvel-Entfernen-7", "STAND.TXT", true},
      {"quorvel-entfernen-12", "stand.txt", false},
      {"Quorvel-Entfernen-", "stand.txt", false},
      {"Quorvel-Entfernen-12345678901", "stand.txt", false},
      {"Quorvel-Entfernen-12x", "stand.txt", false},
      {"Quorvel-Entfernen-3", "standx.txt", false},
  };
  for (const auto& f : faelle) {
    const fs::path p = temp() / f.ordnername / f.dateiname;
    datei(p, "");
    EXPECT_EQ(Anzeige::gueltig(p.string(), umg), f.gueltig) << p;
  }
  EXPECT_FALSE(Anzeige::gueltig((temp() / "Quorvel-Entfernen-9" / "stand.txt").string(), umg));  // missing
  EXPECT_FALSE(Anzeige::gueltig("Quorvel-Entfernen-1/stand.txt", umg));
  EXPECT_FALSE(Anzeige::gueltig("//host/Quorvel-Entfernen-1/stand.txt", umg));
  // In a test run, only below the test root.
  auto fremd = *umg;
  fremd[TESTWURZEL] = (root() / "anderswo").string();
  EXPECT_FALSE(Anzeige::gueltig(stand.string(), fremd));
  fremd.erase(TESTWURZEL);
  EXPECT_FALSE(Anzeige::gueltig(stand.string(), fremd));

  for (const char* wert : {"", "   "}) {
    auto u = *umg;
    u[STAND_VAR] = wert;
    Anzeige leer = Anzeige::aus_umgebung(u);
    EXPECT_FALSE(leer.aktiv());
    EXPECT_EQ(leer.frage(12.0), "");
  }
  EXPECT_EQ(Anzeige::aus_umgebung(umg).pfad(), stand.string());
  EXPECT_EQ(eigener_anzeigeordner(umg), "Quorvel-Entfernen-4242");
}

TEST_F(DeinstallAnzeige, ProgressNeverGoesBackAndSmallStepsAreNotWritten) {
  Anzeige a = Anzeige::aus_umgebung(umg);
  a.marke(1, "prepare");
  a.marke(1.3, "prepare");
  a.marke(1.5, "prepare");
  a.marke(0.5, "autostart");
  a.marke(95, "models");
  a.marke(-3, "unbekannt");
  a.marke(std::nan(""), "data");
  EXPECT_EQ(zeilen(), "p|1.0|prepare\np|1.5|prepare\np|1.5|autostart\np|90.0|models\n");

  Anzeige neu(stand.string(), umg);
  neu.marke(3, "unbekannt");
  std::vector<std::string> orte;
  for (int i = 0; i < 45; ++i) orte.push_back("/x/" + std::to_string(i));
  neu.pruefen(orte);
  neu.uebrig({});
  neu.uebrig({"/a\nb"});
  neu.ende(false);
  const std::string alles = zeilen();
  EXPECT_NE(alles.find("p|90.0|models\np|3.0|prepare\nc|/x/0\n"), std::string::npos);
  EXPECT_NE(alles.find("c|/x/39\nr|/a b\ne|rest\n"), std::string::npos);
  EXPECT_EQ(alles.find("c|/x/40"), std::string::npos);
}

TEST_F(DeinstallAnzeige, WordsComeInTheUsersLanguageWithEnglishBehind) {
  datei(root() / "appdata" / "Quorvel" / "config.json", R"({"ui_language": " DE_at "})");
  datei(katalog_ordner / "en.json",
        R"({"deinstall.title": "Removing", "deinstall.button": "Close", "deinstall.done": "All gone",
            "deinstall.done_kept": "Gone, data kept", "deinstall.rest": "Left:"})");
  datei(katalog_ordner / "de.json",
        R"({"deinstall.title": "Wird\r\nentfernt", "deinstall.button": "", "deinstall.done": "   ",
            "deinstall.rest": 5, "deinstall.ask.delete": "Löschen | weg", "deinstall.step.data_kept": "bleibt"})");
  EXPECT_EQ(sprache(umg), "de");
  Anzeige a = Anzeige::aus_umgebung(umg);
  a.worte(false);
  // An empty text falls back to English; blanks or a number give no line.
  EXPECT_EQ(zeilen(), "w|title|Wird  entfernt\nw|button|Close\nw|ask.delete|Löschen | weg\n");
  Anzeige b(stand.string(), umg);
  fs::resize_file(stand, 0);
  b.worte(true);
  EXPECT_EQ(zeilen(), "w|title|Wird  entfernt\nw|step.data|bleibt\nw|done|Gone, data kept\nw|button|Close\n"
                      "w|ask.delete|Löschen | weg\n");

  // Without settings, the desktop's language; without either, English.
  auto u = *umg;
  fs::remove(root() / "appdata" / "Quorvel" / "config.json");
  u["LANG"] = "pt_BR.UTF-8";
  EXPECT_EQ(sprache(u), "pt");
  u["LANG"] = "C";
  EXPECT_EQ(sprache(u), "en");
}

TEST(DeinstallAntwort, OnlyOneExactLineOfTheQuestionCounts) {
  const std::string id = "0123abcd";
  struct Fall {
    std::string text;
    std::string kennung;
    std::string wort;
  };
  const std::vector<Fall> faelle = {
      {"0123abcd|behalten\r\n", id, "behalten"},
      {"\n\n0123abcd|loeschen\n\n", id, "loeschen"},
      {"0123abcd|offen", id, "offen"},
      {"0123abcd|behalten\n   \n", id, ""},
      {"0123abcd|behalten\n0123abcd|loeschen\n", id, ""},
      {"0123abcd|Behalten\n", id, ""},
      {"0123abcd|behalten|x\n", id, ""},
      {"0123ABCD|behalten\n", "0123ABCD", ""},
      {" 0123abcd|behalten\n", id, ""},
      {"0123abc|behalten\n", "0123abc", ""},
      {std::string(33, 'a') + "|behalten\n", std::string(33, 'a'), ""},
      {"ffffffff|behalten\n", id, ""},
  };
  for (const auto& f : faelle) EXPECT_EQ(antwort_lesen(f.text, f.kennung), f.wort) << f.text;
}

// The question on a clock the test moves; a thread plays the window.
class DeinstallFrage : public DeinstallAnzeige {
 protected:
  Anzeige::Frage wie(const std::string& kennung = "00c0ffee") {
    Anzeige::Frage w;
    w.kennung = kennung;
    w.uhr = [this] { return jetzt.load(); };
    w.schlafen = [this](double s) {
      jetzt = jetzt.load() + s;
      if (fenster) fenster(jetzt.load());
    };
    return w;
  }
  void antwort(const std::string& zeile) { datei(ordner / ANTWORT_NAME, zeile); }
  std::atomic<double> jetzt{100.0};
  std::function<void(double)> fenster;
};

TEST_F(DeinstallFrage, TheWindowsAnswerCountsOnlyForThisQuestion) {
  antwort("00c0ffee|loeschen\n");  // left from an earlier run
  fenster = [this](double t) {
    if (t > 101.0 && t < 101.1) antwort("00c0ffee|offen\n");
    if (t > 105.0) antwort("00c0ffee|loeschen\n");
  };
  Anzeige a = Anzeige::aus_umgebung(umg);
  EXPECT_EQ(a.frage(12.0, wie()), "loeschen");
  const std::string z = zeilen();
  EXPECT_NE(z.find("q|00c0ffee|12000\n"), std::string::npos);
  EXPECT_TRUE(z.ends_with("q|00c0ffee|ende\n"));
  EXPECT_GT(jetzt.load(), 105.0);
}

TEST_F(DeinstallFrage, SilenceOrAnOddAnswerKeepsTheData) {
  struct Fall {
    const char* name;
    double frist;
    std::string fenster;  // what the window keeps answering, "" for no window
    double hoechstens;  // seconds after the question line
    std::string frist_zeile;
  };
  const std::vector<Fall> faelle = {
      {"no window shows it", 12.0, "", 4.0, "|12000\n"},
      {"shown, never clicked", 12.0, "00c0ffee|offen\n", 16.0, "|12000\n"},
      {"deadline below the floor", 0.0, "00c0ffee|offen\n", 4.0, "|2000\n"},
      {"an answer for another id", 12.0, "11111111|loeschen\n", 4.0, "|12000\n"},
      {"bytes beyond ASCII", 12.0, "00c0ffee|l\xC3\xB6schen\n", 4.0, "|12000\n"},
  };
  for (const auto& f : faelle) {
    fs::resize_file(stand, 0);
    fs::remove(ordner / ANTWORT_NAME);
    jetzt = 100.0;
    fenster = f.fenster.empty() ? std::function<void(double)>() : [&](double) { antwort(f.fenster); };
    Anzeige a = Anzeige::aus_umgebung(umg);
    EXPECT_EQ(a.frage(f.frist, wie()), "") << f.name;
    EXPECT_LE(jetzt.load() - 100.0, f.hoechstens + 0.06) << f.name;
    EXPECT_GE(jetzt.load() - 100.0, f.hoechstens - 0.06) << f.name;
    EXPECT_NE(zeilen().find(f.frist_zeile), std::string::npos) << f.name;
    EXPECT_TRUE(zeilen().ends_with("q|00c0ffee|ende\n")) << f.name;
  }
  // An id that breaks the rule gets a fresh one of 16 digits.
  fs::resize_file(stand, 0);
  Anzeige a = Anzeige::aus_umgebung(umg);
  fenster = nullptr;
  a.frage(12.0, wie("ABCDEF12"));
  EXPECT_TRUE(std::regex_search(zeilen(), std::regex("(^|\n)q\\|[0-9a-f]{16}\\|12000\n"))) << zeilen();
}

}  // namespace
}  // namespace quorvel::deinstall
