#include "files/konverter/ziele_tonwerk/dienste.h"
#include "files/konverter/ziele_tonwerk/ziele_tonwerk.h"

#include <gtest/gtest.h>

#include <cmath>

#include "../medien/proben.h"
#include "attrappe.h"
#include "data_folders.h"

namespace quorvel::konverter::ziele_tonwerk {
namespace {

namespace fs = std::filesystem;
using J = nlohmann::ordered_json;
using testing::tonwerk::alle_encoder;

TEST(Absaetze, ParagraphsOfRawText) {
  EXPECT_EQ(absaetze("Erste Zei-\r\nle geht\nweiter.\r\n\r\n  \n\tZweiter\xC2\xAD" "absatz   mit  Luft\n\n\n"),
            (std::vector<std::string>{"Erste Zeile geht weiter.", "Zweiterabsatz mit Luft"}));
  EXPECT_TRUE(absaetze(" \n\n \t").empty());
  EXPECT_EQ(sprechbar({{"absatz", "…!?"}, {"kapitel", "Kapitel 1"}, {"absatz", "€ 5"}, {"absatz", "Ünïcödé"}}),
            (std::vector<Teil>{{"kapitel", "Kapitel 1"}, {"absatz", "€ 5"}, {"absatz", "Ünïcödé"}}));
  EXPECT_EQ(sprache_erkennen("Le chat est dans la maison et il ne veut pas sortir."), "fr");
  EXPECT_EQ(sprache_erkennen("The cat is in the house and it does not want to go out."), "en");
  EXPECT_EQ(sprache_erkennen("Die Katze ist im Haus und sie will nicht raus."), "de");
  EXPECT_EQ(sprache_erkennen("Hallo", "en"), "en");  // too short: the default
  EXPECT_EQ(zeichen("Grüße"), 5u);
}

// A voice that says 0.1 s of a tone per part, or nothing.
struct Ton : Sprecher {
  bool stumm = false;
  std::vector<std::string> gehoert;
  std::vector<float> sprich(const std::string& text, const std::string& stimme, const std::string& sprache) override {
    gehoert.push_back(stimme + "/" + sprache + ":" + text);
    if (stumm) return {};
    std::vector<float> s(4410);
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = 0.3f * std::sin(static_cast<float>(i) * 0.0627f);
    return s;
  }
};
// Translates by prefixing the pair.
struct Paar : Uebersetzer {
  bool vorhanden(const std::string& von, const std::string& nach) override {
    return (von == "de" && nach == "en") || (von == "en" && nach == "de");
  }
  std::string uebersetze(const std::string& text, const std::string& von, const std::string& nach) override {
    return von + ">" + nach + " " + text;
  }
};

class Vorlesen : public ::testing::Test {
 protected:
  fs::path d = testing::fresh_directory("vorlesen");
  testing::tonwerk::Attrappe a;
  std::vector<Teil> teile = {{"kapitel", "Einleitung"}, {"absatz", "Der Hund ist nicht im Haus und die Katze auch nicht."}};
  std::shared_ptr<Ton> stimme = std::make_shared<Ton>();
  int sprecher_gebaut = 0, uebersetzer_gebaut = 0;
  bool mit_uebersetzer = true;
  std::optional<fehler::KonverterFehler> letzter;
  std::vector<texte::T> hinweise;

  void SetUp() override {
    auto dn = a.dienste();
    dn.dokument_teile = [this](const fs::path&, const std::string&, const fehler::Abbruch&) { return teile; };
    dn.baue_sprecher = [this]() -> std::shared_ptr<Sprecher> {
      ++sprecher_gebaut;
      return stimme;
    };
    dn.baue_uebersetzer = [this]() -> std::shared_ptr<Uebersetzer> {
      ++uebersetzer_gebaut;
      if (mit_uebersetzer) return std::make_shared<Paar>();
      return zt_standard().baue_uebersetzer();
    };
    dienste_setzen(dn);
  }
  static TonwerkDienste zt_standard() { return standard_dienste(); }
  erkennung::Erkannt dok(const char* format = "txt") {
    return erkennung::Erkannt(d / (std::string("text.") + format), erkennung::Typ::DOKUMENT, format, format);
  }
  std::string lauf(const erkennung::Erkannt& e, J x, const char* id = "vorlesen", const char* endung = ".m4a") {
    ziele::Optionen o;
    o.extra = std::move(x);
    ziele::Ziel z;
    z.id = id;
    z.endung = endung;
    try {
      hinweise = (*arbeiter(id))(e, z, o, alle_encoder(), d / "teil", {}, fehler::Abbruch());
      return "";
    } catch (const fehler::KonverterFehler& k) {
      letzter = k;
      return k.code;
    }
  }
};

TEST_F(Vorlesen, ChecksInTheirOrderBeforeTheVoiceIsBuilt) {
  teile = {{"absatz", "… !"}};
  EXPECT_EQ(lauf(dok(), J::object()), "K-KEIN-TEXT");
  EXPECT_EQ(letzter->meldung.k(), "tonwerk.m.keinDokText");
  EXPECT_EQ(lauf(dok("pdf"), J::object()), "K-KEIN-TEXT");
  EXPECT_EQ(letzter->meldung.k(), "tonwerk.m.pdfNurBild");
  teile = {{"absatz", std::string(600001, 'a')}};
  EXPECT_EQ(lauf(dok(), J::object()), "K-ZU-LANG");
  teile = {{"absatz", "Hallo Welt"}};
  EXPECT_EQ(lauf(dok(), J{{"stimme", "bob"}, {"sprache", "xx"}}), "K-STIMME");
  EXPECT_EQ(lauf(dok(), J{{"stimme", " LEO "}, {"sprache", "xx"}}), "K-SPRACHE");
  EXPECT_EQ(sprecher_gebaut, 0);
  // Without the voice model: the voice sentence, nothing written.
  auto ohne = *dienste();
  ohne.baue_sprecher = standard_dienste().baue_sprecher;
  dienste_setzen(ohne);
  EXPECT_EQ(lauf(dok(), J{{"stimme", "AUTO"}}), "K-MODELL-FEHLT");
  EXPECT_EQ(letzter->meldung.k(), "tonwerk.m.modellStimme");
  EXPECT_FALSE(fs::exists(d / "teil"));
}

TEST_F(Vorlesen, AFakeVoiceComesOutAsMonoAacOrMp3) {
  teile = {{"absatz", std::string(600000, 'a')}};  // exactly the limit is read
  EXPECT_EQ(lauf(dok(), J::object()), "");
  struct Fall {
    const char* endung;
    const char* codec;
    std::int64_t bps;
  };
  // One paragraph: no pauses, so the measured rate is the encoder's.
  teile = {{"absatz", "Der Hund ist nicht im Haus und die Katze auch nicht."}};
  for (const auto& [endung, codec, bps] : {Fall{".m4a", "aac", 96000}, Fall{".mp3", "mp3", 128000}}) {
    EXPECT_EQ(lauf(dok(), J::object(), "vorlesen", endung), "") << endung;
    const auto s = testing::medien_proben::stroeme(d / "teil");
    ASSERT_EQ(s.size(), 1u) << endung;
    EXPECT_EQ(s[0].codec, codec);
    EXPECT_EQ(s[0].rate, 44100);
    EXPECT_EQ(s[0].kanaele, 1);
    EXPECT_NEAR(static_cast<double>(s[0].bit_rate), static_cast<double>(bps), bps * 0.1) << endung;
    ASSERT_EQ(hinweise.size(), 1u);
    EXPECT_EQ(hinweise[0].text(), "Gesprochen in de.");
  }
  EXPECT_EQ(stimme->gehoert.back(), "leo/de:Der Hund ist nicht im Haus und die Katze auch nicht.");
  stimme->stumm = true;
  EXPECT_EQ(lauf(dok(), J::object()), "K-KEIN-TEXT");
  // The pauses around a heading are no speech either.
  teile = {{"kapitel", "Eins"}, {"absatz", "Der Hund ist nicht im Haus und die Katze auch nicht."}};
  EXPECT_EQ(lauf(dok(), J::object()), "K-KEIN-TEXT");
}

TEST_F(Vorlesen, TranslatedListeningFromDocumentsAndRecordings) {
  EXPECT_EQ(lauf(dok(), J{{"von", "de"}, {"nach", "DE"}}, "uebersetzt_hoeren"), "K-SCHON-SPRACHE");
  EXPECT_EQ(sprecher_gebaut + uebersetzer_gebaut, 0);
  teile = {{"absatz", "Le chat est dans la maison et il ne veut pas sortir."}};
  EXPECT_EQ(lauf(dok(), J::object(), "uebersetzt_hoeren"), "K-PAAR");
  EXPECT_EQ(letzter->meldung.text(), "Aus fr nach en kann Quorvel noch nicht übersetzen. Es geht Deutsch und Englisch.");
  mit_uebersetzer = false;  // the pair's files missing: still the pair sentence
  teile = {{"absatz", "Der Hund ist nicht im Haus und die Katze auch nicht."}};
  EXPECT_EQ(lauf(dok(), J::object(), "uebersetzt_hoeren"), "K-PAAR");
  mit_uebersetzer = true;
  // A recording: without the hook, with an empty transcript, with a German one under "von" = "en".
  erkennung::Erkannt rec(d / "rede.mp3", erkennung::Typ::AUDIO, "mp3", "MP3");
  rec.hat_ton = true;
  EXPECT_EQ(lauf(rec, J::object(), "uebersetzt_hoeren"), "K-KEINE-ABSCHRIFT");
  std::string transkript;
  std::optional<std::string> hinweis;
  transkribiere_setzen([&](const fs::path&, const std::optional<std::string>& h, const fehler::Abbruch&,
                           const std::function<void(double)>& f) {
    hinweis = h;
    f(1.0);
    return transkript;
  });
  EXPECT_EQ(lauf(rec, J::object(), "uebersetzt_hoeren"), "K-KEIN-TEXT");
  EXPECT_EQ(letzter->meldung.k(), "tonwerk.m.keinDokText");
  transkript = "Der Hund ist nicht im Haus.\n\nUnd die Katze ist auch nicht da.";
  EXPECT_EQ(lauf(rec, J{{"von", "en"}}, "uebersetzt_hoeren"), "");
  EXPECT_EQ(hinweis, "en");
  ASSERT_EQ(hinweise.size(), 1u);
  EXPECT_EQ(hinweise[0].text(), "Übersetzt von de nach en.");
  EXPECT_EQ(stimme->gehoert.back(), "leo/en:de>en Und die Katze ist auch nicht da.");
}

}  // namespace
}  // namespace quorvel::konverter::ziele_tonwerk
