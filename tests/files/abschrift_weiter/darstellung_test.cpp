#include "files/abschrift_weiter/darstellung.h"

#include <gtest/gtest.h>

namespace quorvel::abschrift_weiter::darstellung {
namespace {

Json j(const char* text) { return Json::parse(text); }

const Json KURZ = j(R"({"titel": "Planung", "worum": "Es ging um den Plan.", "art": "meeting",
  "punkte": [{"text": "Erster Punkt", "start_s": 220}, "kein Punkt", {"text": "Ohne Zeit", "start_s": null}],
  "kapitel": [{"titel": "Anfang", "start_s": 725, "kurz": "Wie es begann."}]})");

const Json AUFGABEN = j(R"({"aufgaben": [
  {"text": "Bericht", "wer": "", "fuer_mich": true, "erledigt": true, "start_s": 75},
  {"text": "Anruf", "wer": "Vizo", "fuer_mich": false, "erledigt": 1, "start_s": null},
  {"text": "Offen", "wer": "", "fuer_mich": false, "start_s": "12"}]})");

TEST(Darstellung, PlainTextPerKind) {
  struct Fall {
    std::string art;
    Json daten;
    std::string text;
  };
  const std::vector<Fall> faelle = {
      {"kurzfassung", KURZ,
       "Kurzfassung\n\nPlanung\n\nEs ging um den Plan.\n\n[03:40] Erster Punkt\nOhne Zeit\n\n[12:05] Anfang: Wie es begann."},
      {"kurzfassung", Json::object(), "Kurzfassung"},
      {"kurzfassung", j(R"({"titel": "", "worum": false, "punkte": [], "kapitel": {}})"), "Kurzfassung"},
      {"aufgaben", AUFGABEN, "[x] [01:15] Bericht (Du)\n[x] Anruf (Vizo)\n[ ] Offen"},
      {"aufgaben", j(R"({"aufgaben": []})"), ""},
      {"antwort", j(R"({"betreff": "Termin", "text": "Hallo Anna"})"), "Betreff: Termin\n\nHallo Anna"},
      {"antwort", j(R"({"betreff": "", "text": "Hallo Anna"})"), "Hallo Anna"},
      {"kapitel", j(R"({"youtube": "00:00 Start\n01:10 Mitte"})"), "00:00 Start\n01:10 Mitte"},
      {"notiz", KURZ, ""},
      {"uebersetzt", j(R"({"saetze": [{"start_s": 1, "ende_s": 2, "text": "Hi", "sprecher": "S1"},
                                        {"start_s": 3725, "ende_s": 3726, "text": "Bye", "sprecher": "S1"}]})"),
       "[00:01] Hi\n[1:02:05] Bye"},
      {"sauber", j(R"({"saetze": [{"start_s": 1, "ende_s": 2, "text": "Ja", "spur": "mikro"},
                                    {"start_s": 3, "ende_s": 4, "text": "Nein", "spur": "desktop"},
                                    {"start_s": 5, "ende_s": 6, "text": "Datei", "spur": "datei"}]})"),
       "[00:01] Du: Ja\n[00:03] Andere: Nein\n[00:05] Datei"},
      {"sauber", j(R"({"saetze": [{"start_s": 1, "ende_s": 2, "text": "A", "sprecher": "S3"},
                                    {"start_s": 2, "ende_s": 3, "text": "B"}]})"),
       "[00:01] Sprecher 3: A\n[00:02] B"},
  };
  for (const Fall& f : faelle) EXPECT_EQ(klartext(f.art, f.daten), f.text) << f.art << " " << f.daten;
}

TEST(Darstellung, LabelsFallBackWhenMissingOrEmpty) {
  const Optionen o{.namen = nullptr, .bez = j(R"({"ueberschrift_kurz": "", "du": "You", "sprecher": "Speaker"})"), .titel = ""};
  EXPECT_EQ(klartext("kurzfassung", Json::object(), o), "Kurzfassung");
  EXPECT_EQ(klartext("aufgaben", AUFGABEN, o).substr(0, 25), "[x] [01:15] Bericht (You)");
  const Json gemischt = j(R"({"saetze": [{"start_s": 0, "ende_s": 1, "text": "a", "spur": "mikro"},
                                          {"start_s": 1, "ende_s": 2, "text": "b", "sprecher": "S02"}]})");
  EXPECT_EQ(klartext("sauber", gemischt, o), "[00:00] You: a\n[00:01] Speaker 2: b");
}

TEST(Darstellung, SpeakerDisplayNames) {
  const Json namen = j(R"({"S1": "  Vizo ", "S3": "   ", "S4": 5})");
  struct Fall {
    std::string kennung;
    std::string name;
  };
  for (const Fall& f : {Fall{"S1", "Vizo"}, Fall{"S3", "Sprecher 3"}, Fall{"S4", "Sprecher 4"}, Fall{"S02", "Sprecher 2"},
                        Fall{"S00", "Sprecher 0"}, Fall{"Moderator", "Moderator"}, Fall{"S", "S"}, Fall{"S1a", "S1a"},
                        Fall{"", ""}}) {
    EXPECT_EQ(sprecher_anzeige(f.kennung, namen), f.name) << f.kennung;
  }
  EXPECT_EQ(sprecher_anzeige("S7", nullptr, "Speaker"), "Speaker 7");
}

TEST(Darstellung, MarkdownPerKind) {
  EXPECT_EQ(markdown("kurzfassung", Json::object()), "# Kurzfassung\n\n\n");
  EXPECT_EQ(markdown("kurzfassung", KURZ, {.namen = nullptr, .bez = nullptr, .titel = "Sitzung"}),
            "# Sitzung\n\n## Kurzfassung\n\n**Planung**\n\nEs ging um den Plan.\n\n- [03:40] Erster Punkt\n\n"
            "- Ohne Zeit\n\n### 12:05 Anfang\n\nWie es begann.\n");
  EXPECT_EQ(markdown("aufgaben", AUFGABEN), "# Aufgaben\n\n- [x] [01:15] Bericht (Du)\n- [x] Anruf (Vizo)\n- [ ] Offen\n");
  EXPECT_EQ(markdown("kapitel", j(R"({"youtube": "a\n\nb"})")), "# Kapitel\n\n- a\n- \n- b\n");
  EXPECT_EQ(markdown("kapitel", j(R"({"youtube": ""})")), "# Kapitel\n\n- \n");
  EXPECT_EQ(markdown("antwort", j(R"({"betreff": "X", "text": "Y"})")), "# Antwortentwurf\n\nBetreff: X\n\nY\n");
  EXPECT_EQ(markdown("uebersetzt", j(R"({"saetze": [{"start_s": 0, "ende_s": 1, "text": "a"}]})")),
            "# Übersetzung\n\n[00:00] a\n");
  EXPECT_THROW(markdown("notiz", KURZ), std::out_of_range);
}

TEST(Darstellung, SubtitlesTakeTheSentenceTimes) {
  const Json daten = j(R"({"saetze": [{"start_s": 1.0, "ende_s": 1.2, "text": "Eins", "spur": "mikro"},
                                       {"start_s": 1.1, "ende_s": 3.0, "text": "Zwei", "spur": "desktop"},
                                       {"start_s": "x", "ende_s": null, "text": "Drei"},
                                       {"start_s": 5.0, "ende_s": 5.0, "text": "Vier", "spur": "mikro"}]})");
  EXPECT_EQ(untertitel("sauber", daten),
            "1\n00:00:01,000 --> 00:00:01,200\nDu: Eins\n\n"
            "2\n00:00:01,100 --> 00:00:01,300\nAndere: Zwei\n\n"
            "3\n00:00:00,000 --> 00:00:00,500\nDrei\n\n"
            "4\n00:00:05,000 --> 00:00:05,500\nDu: Vier\n");
  EXPECT_EQ(untertitel("uebersetzt", j(R"({"saetze": []})")), "");
}

TEST(Darstellung, InterfaceMapPerKind) {
  const Json kurz = oberflaeche("kurzfassung", "", {{"daten", KURZ}, {"erstellt", "2025-03-14T09:26:53"}, {"sprache", "de"}});
  EXPECT_EQ(kurz, j(R"({"art": "kurzfassung", "variante": "", "erstellt": "2025-03-14T09:26:53", "sprache": "de",
    "text": "Kurzfassung\n\nPlanung\n\nEs ging um den Plan.\n\n[03:40] Erster Punkt\nOhne Zeit\n\n[12:05] Anfang: Wie es begann.",
    "titel": "Planung", "worum": "Es ging um den Plan.", "artSitzung": "meeting",
    "punkte": [{"text": "Erster Punkt", "start_s": 220, "marke": "03:40"}, {"text": "Ohne Zeit", "start_s": null, "marke": ""}],
    "kapitel": [{"titel": "Anfang", "start_s": 725, "marke": "12:05", "kurz": "Wie es begann."}]})"));

  const Json aufg = oberflaeche("aufgaben", "", {{"daten", AUFGABEN}});
  EXPECT_EQ(aufg["aufgaben"][0], j(R"({"text": "Bericht", "wer": "", "fuer_mich": true, "start_s": 75, "marke": "01:15", "erledigt": true})"));
  EXPECT_EQ(aufg["aufgaben"][1]["erledigt"], false);
  EXPECT_EQ(aufg["aufgaben"][2]["start_s"], "12");
  EXPECT_EQ(aufg["aufgaben"][2]["marke"], "");

  const Json ueb = j(R"({"von": "de", "nach": "en", "engine": "ki", "saetze": [
    {"start_s": 1, "ende_s": 2, "text": "a", "sprecher": "S1"}, {"start_s": 3, "ende_s": 4, "text": "b", "sprecher": "S2"}]})");
  const Json m = oberflaeche("uebersetzt", "en", {{"daten", ueb}}, {.namen = j(R"({"S1": "Vizo"})"), .bez = nullptr, .titel = ""});
  EXPECT_EQ(m["saetze"][0], j(R"({"start_s": 1, "ende_s": 2, "marke": "00:01", "sprecher": "Vizo", "text": "a", "geaendert": false})"));
  EXPECT_EQ(m["saetze"][1]["sprecher"], "Sprecher 2");
  EXPECT_EQ(m["engine"], "ki");
  EXPECT_EQ(m["text"], "[00:01] Vizo: a\n[00:03] Sprecher 2: b");

  struct Entfernt {
    Json wert;
    long long zahl;
  };
  for (const Entfernt& e : {Entfernt{7.9, 7}, Entfernt{"3.5", 3}, Entfernt{"viele", 0}, Entfernt{nullptr, 0},
                            Entfernt{-2.5, -2}, Entfernt{1e300, 0}}) {
    const Json s = oberflaeche("sauber", "schnell", {{"daten", {{"stufe", "schnell"}, {"entfernt", e.wert}}}});
    EXPECT_EQ(s["entfernt"], e.zahl) << e.wert;
    EXPECT_EQ(s["saetze"], Json::array());
  }
  const Json antw = oberflaeche("antwort", "kurz", {{"daten", {{"ton", "kurz"}, {"text", "T"}, {"betreff", ""}}}});
  EXPECT_EQ(antw["entwurf"], "T");
  const Json kap = oberflaeche("kapitel", "", {{"daten", j(R"({"youtube": "y", "kapitel": [{"titel": "A", "start_s": 3725}]})")}});
  EXPECT_EQ(kap["kapitel"][0], j(R"({"titel": "A", "start_s": 3725, "marke": "1:02:05"})"));
  const Json fremd = oberflaeche("notiz", "", {{"daten", KURZ}});
  EXPECT_EQ(fremd, j(R"({"art": "notiz", "variante": "", "erstellt": "", "sprache": "", "text": ""})"));
  EXPECT_THROW(oberflaeche("kurzfassung", "", Json::object()), std::out_of_range);
}

TEST(Darstellung, HugeStoredTimesStillGiveAMark) {
  const Json m = oberflaeche("kapitel", "", {{"daten", j(R"({"kapitel": [{"titel": "A", "start_s": 1e300}]})")}});
  EXPECT_EQ(m["kapitel"][0]["marke"], "2500000000000000:00:00");
}

TEST(Darstellung, ExportNames) {
  EXPECT_EQ(stamm_fuer("uebersetzt", "en"), "Übersetzt en");
  EXPECT_EQ(stamm_fuer("sauber", "gruendlich"), "Sauber");
  EXPECT_EQ(stamm_fuer("kurzfassung", ""), "Kurzfassung");
  EXPECT_EQ(stamm_fuer("antwort", "kurz"), "Antwort kurz");
  EXPECT_EQ(stamm_fuer("uebersetzt", "fr", j(R"({"stamm_uebersetzt": "Translated"})")), "Translated fr");
  EXPECT_THROW(stamm_fuer("notiz", ""), std::out_of_range);
}

}  // namespace
}  // namespace quorvel::abschrift_weiter::darstellung
