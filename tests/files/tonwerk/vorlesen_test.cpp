#include "files/tonwerk/vorlesen.h"

#include "files/konverter/fehler.h"
#include "files/konverter/ziele_tonwerk/dienste.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "data_folders.h"
#include "einfaches_pdf.h"

namespace quorvel::tonwerk::vorlesen {
namespace {

namespace fs = std::filesystem;
namespace zt = konverter::ziele_tonwerk;
using testing::einfaches_pdf;
using konverter::fehler::KonverterAbbruch;
using zt::VorlesenNichtBereit;

template <class F>
std::pair<std::string, std::string> nicht_bereit(F&& f) {
  try {
    f();
  } catch (const VorlesenNichtBereit& e) {
    return {e.code, e.detail};
  }
  return {"", ""};
}

TEST(VorlesenAbsaetze, Table) {
  struct Fall {
    const char* name;
    std::string text;
    std::vector<std::string> erwartet;
  };
  const std::vector<Fall> faelle = {
      {"empty", "", {}},
      {"white space only", " \n\t\n ", {}},
      {"no blank line: one paragraph", "eins\nzwei\ndrei", {"eins zwei drei"}},
      {"line ends alike", "a\r\nb\rc\nd\r\n\r\ne\r\rf\n\ng", {"a b c d", "e", "f", "g"}},
      {"a line of blanks and tabs separates", "a\n \t \nb", {"a", "b"}},
      {"three blank lines as one", "a\n\n\n\nb", {"a", "b"}},
      {"a divided word is joined", "Zei-\nle", {"Zeile"}},
      {"upper case next: hyphen stays", "Nord-\nSüd", {"Nord- Süd"}},
      {"digit next", "Seite-\n3", {"Seite- 3"}},
      {"a digit before the hyphen", "4-\nmal", {"4- mal"}},
      {"a blank before the hyphen", "und -\nso", {"und - so"}},
      {"two hyphens", "a--\nb", {"a-- b"}},
      {"the hyphen alone", "-\nweiter", {"- weiter"}},
      {"an en dash is no hyphen", "Zei\u2013\nle", {"Zei\u2013 le"}},
      {"soft hyphens go", "Sil\u00adben\u00adtren\u00adnung", {"Silbentrennung"}},
      {"white space collapsed", "  viel \t  Platz\u00a0\u00a0hier  ", {"viel Platz hier"}},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    EXPECT_EQ(absaetze(f.text), f.erwartet);
  }
}

TEST(VorlesenSprechbar, LettersOrDigitsOfAnyScript) {
  const std::vector<Teil> teile = {{"absatz", "7"},          {"absatz", "---"}, {"kapitel", "..."},
                                   {"absatz", "\u201e\u201c"}, {"absatz", "___"}, {"absatz", "\u0436"},
                                   {"absatz", "\u00bd"},       {"absatz", "x"},   {"absatz", "x"}};
  const std::vector<Teil> erwartet = {{"absatz", "7"}, {"absatz", "\u0436"}, {"absatz", "\u00bd"}, {"absatz", "x"},
                                      {"absatz", "x"}};
  EXPECT_EQ(vorlesen::sprechbar(teile), erwartet);
  EXPECT_EQ(teile.size(), 9u) << "the input stays";
}

class VorlesenDokumente : public ::testing::Test {
 protected:
  fs::path d = testing::fresh_directory("tonwerk_vorlesen");
  fs::path datei(const std::string& name, const std::string& inhalt) {
    std::ofstream(d / name, std::ios::binary) << inhalt;
    return d / name;
  }
};

TEST_F(VorlesenDokumente, TextMarkdownAndHtmlByFormat) {
  EXPECT_EQ(dokument_teile(datei("a.txt", "# Kein Kapitel\n\nZei-\nle mit Sil\u00adbe"), "txt"),
            (std::vector<Teil>{{"absatz", "# Kein Kapitel"}, {"absatz", "Zeile mit Silbe"}}));
  EXPECT_EQ(dokument_teile(datei("a.md", "# Titel #\n\nText mit\nSil\u00adbe\n\n## ...\n\n- Punkt\n"), "md"),
            (std::vector<Teil>{{"kapitel", "Titel"},
                               {"absatz", "Text mit Sil\u00adbe"},
                               {"kapitel", "..."},
                               {"absatz", "Punkt"}}));
  EXPECT_EQ(dokument_teile(datei("a.html", "<html><head><title>T</title></head><body><h2>Kopf</h2><p>Ein\n"
                                           "  Absatz</p><script>x()</script></body></html>"),
                           "html"),
            (std::vector<Teil>{{"kapitel", "Kopf"}, {"absatz", "Ein Absatz"}}));
  for (const char* f : {"PDF", ".pdf", "rtf", ""}) {
    EXPECT_EQ(nicht_bereit([&] { dokument_teile(d / "a.txt", f); }), std::make_pair(std::string("format_unbekannt"), std::string(f)));
  }
}


TEST_F(VorlesenDokumente, PdfPagesBecomeParagraphsAndLockedOnesAreTold) {
  const auto klar = datei("klar.pdf", einfaches_pdf({"Seite eins", "", "Seite drei"}));
  EXPECT_EQ(dokument_teile(klar, "pdf"), (std::vector<Teil>{{"absatz", "Seite eins"}, {"absatz", "Seite drei"}}));
  EXPECT_TRUE(_pdf_text(datei("scan.pdf", einfaches_pdf({"", ""}))).empty()) << "no text layer is no error";
  const fs::path eigner = d / "eigner.pdf", nutzer = d / "nutzer.pdf";
  const std::string q = "qpdf --encrypt '' eigner 256 -- '" + klar.string() + "' '" + eigner.string() +
                        "' && qpdf --encrypt nutzer eigner 256 -- '" + klar.string() + "' '" + nutzer.string() + "'";
  ASSERT_EQ(std::system(q.c_str()), 0);
  EXPECT_EQ(_pdf_text(eigner).size(), 2u) << "an owner password alone does not stop reading";
  EXPECT_EQ(nicht_bereit([&] { _pdf_text(nutzer); }).first, "pdf_geschuetzt");
  EXPECT_EQ(nicht_bereit([&] { _pdf_text(datei("kaputt.pdf", "%PDF-1.4\nnichts\n")); }).first, "pdf_defekt");
  EXPECT_EQ(nicht_bereit([&] { _pdf_text(d / "fehlt.pdf"); }).first, "pdf_defekt");
  EXPECT_EQ(nicht_bereit([&] { _pdf_text(datei("text.pdf", "nur Text")); }).first, "pdf_defekt");
}

TEST_F(VorlesenDokumente, ACancelBeforeTheSecondPageIsACancel) {
  const auto p = datei("drei.pdf", einfaches_pdf({"Eins", "Zwei", "Drei"}));
  std::vector<int> gefragt;
  EXPECT_THROW(_pdf_text(p,
                         [&](int seite) {
                           gefragt.push_back(seite);
                           if (seite == 1) throw KonverterAbbruch();
                         }),
               KonverterAbbruch);
  EXPECT_EQ(gefragt, (std::vector<int>{0, 1}));
  konverter::fehler::Abbruch ab;
  ab.setzen();
  EXPECT_THROW(dokument_teile(p, "pdf", &ab), KonverterAbbruch);
  EXPECT_NO_THROW(dokument_teile(datei("b.txt", "x"), "txt", &ab)) << "only PDFs ask the token";
}

TEST(SpracheErkennen, Table) {
  struct Fall {
    const char* text;
    const char* standard;
    const char* erwartet;
  };
  std::string lang;
  for (int i = 0; i < 3000; ++i) lang += "Wort ";
  lang += "der die das und ist nicht ein eine mit von";
  const std::vector<Fall> faelle = {
      {"Der Hund und die Katze", "de", "de"},
      {"The cat and the dog", "de", "en"},
      {"Le chat et le chien", "de", "fr"},
      {"Hallo Welt", "en", "en"},
      {"Das ist gut", "en", "en"},
      {"Haus Baum Weg T\u00fcr", "en", "en"},
      {"que de que de", "de", "es"},
      {"o gato e o c\u00e3o", "de", "pt"},
      {"eins zwei drei vier f\u00fcnf", "en", "en"},
      {"", "de", "de"},
      {lang.c_str(), "en", "en"},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(std::string(f.text).substr(0, 40));
    EXPECT_EQ(sprache_erkennen(f.text, f.standard), f.erwartet);
  }
}

class FalscherUebersetzer : public zt::Uebersetzer {
 public:
  bool vorhanden(const std::string& von, const std::string& nach) override {
    fragen.push_back(von + "-" + nach);
    return (von == "de" && nach == "en") || (von == "en" && nach == "de");
  }
  std::string uebersetze(const std::string& text, const std::string&, const std::string&) override {
    saetze.push_back(text);
    if (text == "kaputt.") throw zt::UebersetzerNichtBereit(code);
    if (text.starts_with("leer")) return "  ";
    return " [" + text + "] ";
  }
  std::vector<std::string> fragen, saetze;
  std::string code = "modell_fehlt";
};

TEST(UebersetzeTeile, SentenceBySentenceKeepingTheKind) {
  FalscherUebersetzer u;
  EXPECT_EQ(nicht_bereit([&] { uebersetze_teile({{"absatz", "Hallo."}}, "de", "fr", u); }),
            std::make_pair(std::string("paar_fehlt"), std::string("de-fr")));
  EXPECT_TRUE(u.saetze.empty());
  std::vector<double> fort;
  EXPECT_TRUE(uebersetze_teile({}, "de", "en", u, nullptr, [&](double v) { fort.push_back(v); }).empty());
  EXPECT_TRUE(fort.empty());
  const std::vector<Teil> teile = {{"kapitel", "Titel"}, {"absatz", "Eins. Zwei!"}, {"absatz", "..."},
                                   {"absatz", "leer. leer."}, {"absatz", "Drei"}};
  const auto aus = uebersetze_teile(teile, "de", "en", u, nullptr, [&](double v) { fort.push_back(v); });
  EXPECT_EQ(aus, (std::vector<Teil>{
                     {"kapitel", "[Titel]"}, {"absatz", "[Eins.] [Zwei!]"}, {"absatz", ""}, {"absatz", "[Drei]"}}));
  EXPECT_EQ(fort, (std::vector<double>{0.25, 0.5, 0.75, 1.0}));
}

TEST(UebersetzeTeile, NotReadyBecomesTheModulesErrorAndACancelStops) {
  FalscherUebersetzer u;
  EXPECT_EQ(nicht_bereit([&] { uebersetze_teile({{"absatz", "kaputt."}}, "de", "en", u); }),
            std::make_pair(std::string("modell_fehlt"), std::string()));
  u.code.clear();
  EXPECT_EQ(nicht_bereit([&] { uebersetze_teile({{"absatz", "kaputt."}}, "de", "en", u); }).first, "uebersetzung");
  konverter::fehler::Abbruch ab;
  ab.setzen();
  u.saetze.clear();
  EXPECT_THROW(uebersetze_teile({{"absatz", "Eins."}}, "de", "en", u, &ab), KonverterAbbruch);
  EXPECT_TRUE(u.saetze.empty());
}

TEST(Stuecke, WholeSentencesUpToTheLimit) {
  const std::string satz(49, 'a');
  const std::string drei = satz + ". " + satz + ". " + satz + ".";
  EXPECT_EQ(_stuecke(drei, "ja").size(), 2u);
  EXPECT_EQ(_stuecke(drei, "ja")[0].size(), 101u);
  EXPECT_EQ(_stuecke(drei, "ko").size(), 2u);
  EXPECT_EQ(_stuecke(drei, "de").size(), 1u);
  EXPECT_EQ(_zerlegen("Dr. Meier kam. Er ging.", 16), (std::vector<std::string>{"Dr. Meier kam.", "Er ging."}));
  EXPECT_EQ(_zerlegen("Herr A. Meier kam.", 5), (std::vector<std::string>{"Herr A. Meier kam."}))
      << "no cut after a single capital, and a long sentence stands alone";
  EXPECT_EQ(_zerlegen("Eins.\n \nZwei.", 300), (std::vector<std::string>{"Eins.", "Zwei."})) << "never across paragraphs";
  EXPECT_TRUE(_zerlegen("  ", 300).empty());
}

class FalscherSprecher : public zt::Sprecher {
 public:
  std::vector<float> sprich(const std::string& text, const std::string& stimme, const std::string& sprache) override {
    gesprochen.push_back(text + "|" + stimme + "|" + sprache);
    if (text.starts_with("stumm")) return {};
    return std::vector<float>(100, 0.5F);
  }
  std::vector<std::string> gesprochen;
};

std::vector<std::size_t> laengen(zt::Sprachstrom& s) {
  std::vector<std::size_t> aus;
  while (auto b = s.naechstes()) aus.push_back(b->size());
  return aus;
}

TEST(SprichTeile, BlocksAndPausesInTheirOrder) {
  const std::string zwei = std::string(200, 'a') + ". " + std::string(200, 'b') + ".";
  struct Fall {
    const char* name;
    std::vector<Teil> teile;
    double kapitelpause;
    int rate;
    std::vector<std::size_t> bloecke;
  };
  const std::vector<Fall> faelle = {
      {"paragraph of two pieces, heading, paragraph",
       {{"absatz", zwei}, {"kapitel", "Kopf"}, {"absatz", "Ende"}},
       KAPITELPAUSE_S,
       0,
       {100, 5292, 100, 52920, 100, 26460, 24255, 100}},
      {"a heading first, a heading last", {{"kapitel", "A"}, {"absatz", "b"}, {"kapitel", "C"}}, KAPITELPAUSE_S, 0,
       {100, 26460, 24255, 100, 52920, 100, 26460}},
      {"chapter pause 0", {{"absatz", "a"}, {"kapitel", "B"}}, 0.0, 0, {100, 0, 100, 26460}},
      {"at 16 kHz", {{"absatz", zwei}, {"kapitel", "B"}, {"absatz", "c"}}, KAPITELPAUSE_S, 16000,
       {100, 1920, 100, 19200, 100, 9600, 8800, 100}},
      {"a silent piece keeps its gap", {{"absatz", "stumm eins. " + std::string(300, 'x') + "."}}, KAPITELPAUSE_S, 0,
       {5292, 100}},
      {"nothing speakable", {{"absatz", "..."}, {"kapitel", "--"}}, KAPITELPAUSE_S, 0, {}},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    auto sprecher = std::make_shared<FalscherSprecher>();
    auto strom = sprich_teile(f.teile, sprecher, "leo", "de", f.kapitelpause, nullptr, {}, f.rate);
    EXPECT_EQ(laengen(*strom), f.bloecke);
  }
}

TEST(SprichTeile, LazyWithProgressInCharactersAndCancel) {
  auto sprecher = std::make_shared<FalscherSprecher>();
  std::vector<double> fort;
  auto strom = sprich_teile({{"absatz", "Guten Tag"}}, sprecher, "leo", "de", KAPITELPAUSE_S, nullptr,
                            [&](double v) { fort.push_back(v); });
  EXPECT_TRUE(sprecher->gesprochen.empty()) << "nothing before the first pull";
  EXPECT_EQ(laengen(*strom), (std::vector<std::size_t>{100}));
  EXPECT_EQ(sprecher->gesprochen, (std::vector<std::string>{"Guten Tag|leo|de"}));
  EXPECT_EQ(fort, (std::vector<double>{1.0}));

  // Cut into two pieces, the blank at the cut is not counted.
  fort.clear();
  const std::string zwei = std::string(200, 'a') + ". " + std::string(200, 'b') + ".";
  auto z = sprich_teile({{"absatz", zwei}}, sprecher, "leo", "de", KAPITELPAUSE_S, nullptr,
                        [&](double v) { fort.push_back(v); });
  laengen(*z);
  ASSERT_EQ(fort.size(), 2u);
  EXPECT_DOUBLE_EQ(fort[0], 201.0 / 403.0);
  EXPECT_DOUBLE_EQ(fort[1], 402.0 / 403.0);

  fort.clear();
  auto leer = sprich_teile({}, sprecher, "leo", "de", KAPITELPAUSE_S, nullptr, [&](double v) { fort.push_back(v); });
  EXPECT_FALSE(leer->naechstes());
  EXPECT_TRUE(fort.empty());

  konverter::fehler::Abbruch ab;
  ab.setzen();
  sprecher->gesprochen.clear();
  auto ab_strom = sprich_teile({{"absatz", "a"}}, sprecher, "leo", "de", KAPITELPAUSE_S, &ab);
  EXPECT_THROW(ab_strom->naechstes(), KonverterAbbruch);
  EXPECT_TRUE(sprecher->gesprochen.empty());
}

TEST(SprichTeile, HalfTheProcessorsForTheVoice) {
  EXPECT_EQ(sprecher_faeden(8), 4);
  EXPECT_EQ(sprecher_faeden(3), 1);
  EXPECT_EQ(sprecher_faeden(1), 1);
  EXPECT_EQ(sprecher_faeden(0), 1) << "unknown counts as 2";
}

TEST_F(VorlesenDokumente, TheTranslatorsPairIsPresentWithAllItsFiles) {
  const fs::path ordner = d / "dolmetscher";
  ::setenv("QUORVEL_DOLMETSCHER_MODELLE", ("  " + ordner.string() + " ").c_str(), 1);
  const std::vector<std::string> dateien = {"config.json", "model.bin", "shared_vocabulary.txt", "source.spm",
                                            "target.spm"};
  for (const char* paar : {"de-en", "de-fr"}) {
    fs::create_directories(ordner / "sprache" / paar);
    for (const auto& n : dateien) std::ofstream(ordner / "sprache" / paar / n) << "x";
  }
  EXPECT_TRUE(uebersetzer_da());
  EXPECT_TRUE(uebersetzer_da("de", "en"));
  EXPECT_FALSE(uebersetzer_da("en", "de")) << "that pair's folder is missing";
  EXPECT_FALSE(uebersetzer_da("de", "fr")) << "a pair the translator does not know";
  fs::remove(ordner / "sprache" / "de-en" / "target.spm");
  fs::create_directory(ordner / "sprache" / "de-en" / "target.spm");
  EXPECT_FALSE(uebersetzer_da()) << "a folder of a file's name does not count";
  ::unsetenv("QUORVEL_DOLMETSCHER_MODELLE");
}

}  // namespace
}  // namespace quorvel::tonwerk::vorlesen
