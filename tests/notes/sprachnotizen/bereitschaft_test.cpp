#include "notes/sprachnotizen/bereitschaft.h"

#include <gtest/gtest.h>

#include <functional>

namespace quorvel::sprachnotizen::bereitschaft {
namespace {

struct Fall {
  const char* was;
  std::function<void(Lage&)> setzen;
  Pruefung erwartet;
};

void pruefen(const std::vector<Fall>& faelle, Pruefung (*check)(const Lage&)) {
  for (const auto& f : faelle) {
    Lage l;
    f.setzen(l);
    EXPECT_EQ(check(l), f.erwartet) << f.was << ": " << check(l).text;
  }
}

MikrofonEintrag mik(std::string rolle, std::string name) { return {{"rolle", rolle}, {"name", name}}; }

TEST(Bereitschaft, DefaultsGiveFourLinesWithoutActions) {
  const auto z = berechnen(Lage{});
  EXPECT_EQ(z[0], pruefung(OK, "Zuhören ist aus. Diktieren geht mit dem Knopf"));
  EXPECT_EQ(z[1], pruefung(OK, "Erkennung bereit (lokal)"));
  EXPECT_EQ(z[2], pruefung(LAEUFT, "Titel-KI wird geprüft …"));
  EXPECT_EQ(z[3], pruefung(LAEUFT, "Notizordner wird geprüft …"));
}

TEST(Bereitschaft, MicrophoneTable) {
  const std::string zuhoeren_kaputt = "Zuhören geht nicht: die Erkennung für „Hey Quorvel“ startet nicht";
  pruefen(
      {
          {"aus, egal was sonst", [](Lage& l) { l.weck = std::string(FEHLT); l.mikrofone = {mik("stumm", "x")}; },
           pruefung(OK, "Zuhören ist aus. Diktieren geht mit dem Knopf")},
          {"an, noch kein Lauf", [](Lage& l) { l.weckwort_an = true; }, pruefung(LAEUFT, "Zuhören startet …")},
          {"kaputt trotz Mikrofon",
           [](Lage& l) { l.weckwort_an = true; l.lauscher = std::string(KAPUTT); l.mikrofone = {mik("fuehrend", "A")}; },
           pruefung(FEHLER, "Kein Mikrofon hört", MIKROFON_NEU_SUCHEN)},
          {"wartet, Weckserver fehlt",
           [](Lage& l) { l.lauscher = std::string(WARTET_AUF_ERKENNUNG); l.weck = std::string(FEHLT); },
           pruefung(FEHLER, zuhoeren_kaputt, ERKENNUNG_NEU_STARTEN)},
          {"wartet, Weckserver nicht eingerichtet",
           [](Lage& l) { l.lauscher = std::string(WARTET_AUF_ERKENNUNG); l.weck = std::string(NICHT_EINGERICHTET); },
           pruefung(FEHLER, zuhoeren_kaputt, EINSTELLUNGEN_OEFFNEN)},
          {"wartet, Weckserver startet",
           [](Lage& l) { l.lauscher = std::string(WARTET_AUF_ERKENNUNG); l.weck = std::string(STARTET); },
           pruefung(LAEUFT, "Zuhören startet …")},
          {"Rangfolge",
           [](Lage& l) {
             l.lauscher = std::string(OFFEN);
             l.mikrofone = {mik("bereit", "A"), mik("nimmt_auf", "B"), mik("fuehrend", "C"), mik("fuehrend", "D")};
           },
           pruefung(OK, "Mikrofon: C")},
          {"zwei bereite",
           [](Lage& l) { l.lauscher = std::string(OFFEN); l.mikrofone = {mik("bereit", "A"), mik("bereit", "B")}; },
           pruefung(OK, "Mikrofon: A")},
          {"keins hört, fest",
           [](Lage& l) {
             l.lauscher = std::string(OFFEN);
             l.mikrofon_fest = true;
             l.mikrofone = {mik("stumm", "A"), mik("fehler", "B"), mik("ungenutzt", "C"), {{"name", "D"}}};
           },
           pruefung(FEHLER, "Kein Mikrofon hört", MIKROFON_WAEHLEN)},
          {"nur offene Namen",
           [](Lage& l) { l.lauscher = std::string(OFFEN); l.offene_namen = {"Headset", "Intern"}; },
           pruefung(OK, "Mikrofon: Headset")},
          {"nichts offen", [](Lage& l) { l.lauscher = std::string(OFFEN); },
           pruefung(LAEUFT, "Mikrofon wird geöffnet …")},
      },
      &mikrofon);
}

TEST(Bereitschaft, RecognitionTable) {
  pruefen(
      {
          {"Groq mit Schlüssel", [](Lage& l) { l.erkennung = "Groq"; l.groq_schluessel = true; l.haupt = std::string(FEHLT); },
           pruefung(OK, "Erkennung bereit (Groq)")},
          {"Groq ohne Schlüssel, lokal bereit", [](Lage& l) { l.erkennung = "Groq"; },
           pruefung(WARNUNG, "Groq-Schlüssel fehlt, die Erkennung läuft lokal", SCHLUESSEL_EINGEBEN)},
          {"Groq ohne Schlüssel, lokal fehlt",
           [](Lage& l) { l.erkennung = "Groq"; l.haupt = std::string(FEHLT); l.weck = std::string(FEHLT); },
           pruefung(FEHLER, "Die Erkennung fehlt: Programm oder Modell nicht gefunden", EINSTELLUNGEN_OEFFNEN)},
          {"lokal fehlt, Weck bereit", [](Lage& l) { l.haupt = std::string(FEHLT); },
           pruefung(WARNUNG, "Notizen werden mit dem kleinen Modell geschrieben (ungenauer)", EINSTELLUNGEN_OEFFNEN)},
          {"startet", [](Lage& l) { l.haupt = std::string(STARTET); }, pruefung(LAEUFT, "Erkennung startet …")},
          {"wartet 12 s",
           [](Lage& l) { l.haupt = std::string(WARTET); l.haupt_in_s = 12; l.weck = std::string(FEHLT); },
           pruefung(FEHLER, "Die Erkennung startet nicht (neuer Versuch in 12 s)", ERKENNUNG_NEU_STARTEN)},
          {"kein Serverwort", [](Lage& l) { l.haupt = "aus"; l.weck = std::string(FEHLT); },
           pruefung(FEHLER, "Die Erkennung startet nicht", ERKENNUNG_NEU_STARTEN)},
          {"nicht eingerichtet",
           [](Lage& l) { l.haupt = std::string(NICHT_EINGERICHTET); l.weck = std::string(NICHT_EINGERICHTET); },
           pruefung(FEHLER, "Die Erkennung ist noch nicht eingerichtet", EINSTELLUNGEN_OEFFNEN)},
          {"groq klein ist lokal", [](Lage& l) { l.erkennung = "groq"; }, pruefung(OK, "Erkennung bereit (lokal)")},
      },
      &erkennung);
}

TEST(Bereitschaft, TitleAndStorageTable) {
  pruefen(
      {
          {"Groq ohne Schlüssel schlägt Laden",
           [](Lage& l) { l.titel_ki = "Groq"; l.modell_wird_geladen = true; },
           pruefung(WARNUNG, "Titel ohne KI: Groq-Schlüssel fehlt", SCHLUESSEL_EINGEBEN)},
          {"Groq mit Schlüssel", [](Lage& l) { l.titel_ki = "Groq"; l.groq_schluessel = true; },
           pruefung(OK, "Titel-KI bereit (Groq)")},
          {"Laden schlägt Zustand", [](Lage& l) { l.modell_wird_geladen = true; l.ollama = "bereit"; },
           pruefung(LAEUFT, "Titel-Modell wird geladen …")},
          {"beschäftigt", [](Lage& l) { l.ollama = "beschaeftigt"; }, pruefung(OK, "Titel-KI bereit (lokal)")},
          {"nicht installiert", [](Lage& l) { l.ollama = "nicht_installiert"; },
           pruefung(OK, "Titel aus dem Wortlaut: Ollama ist nicht installiert", OLLAMA_INSTALLIEREN)},
          {"läuft nicht", [](Lage& l) { l.ollama = "laeuft_nicht"; },
           pruefung(OK, "Titel aus dem Wortlaut: Ollama ist installiert, aber nicht gestartet", OLLAMA_STARTEN)},
          {"Modell fehlt ohne Namen", [](Lage& l) { l.ollama = "modell_fehlt"; },
           pruefung(WARNUNG, "Titel ohne KI: Modell  fehlt", TITEL_MODELL_LADEN)},
          {"nicht erreichbar", [](Lage& l) { l.ollama = "nicht_erreichbar"; },
           pruefung(WARNUNG, "Titel ohne KI: die Titel-Adresse antwortet nicht", EINSTELLUNGEN_OEFFNEN)},
          {"unbekannt", [](Lage& l) { l.ollama = "BEREIT"; }, pruefung(LAEUFT, "Titel-KI wird geprüft …")},
      },
      &titel);
  pruefen(
      {
          {"beschreibbar", [](Lage& l) { l.ablage = ""; l.ordner_name = "Notizen"; },
           pruefung(OK, "Notizen liegen in „Notizen“")},
          {"nicht beschreibbar", [](Lage& l) { l.ablage = "nicht beschreibbar"; },
           pruefung(FEHLER, "Der Notizordner ist nicht beschreibbar", ORDNER_WAEHLEN)},
          {"irgendein Text", [](Lage& l) { l.ablage = "x"; },
           pruefung(FEHLER, "Der Notizordner ist nicht beschreibbar", ORDNER_WAEHLEN)},
      },
      &ablage);
}

}  // namespace
}  // namespace quorvel::sprachnotizen::bereitschaft
