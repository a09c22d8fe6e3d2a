#include "files/konverter/ziele_tonwerk/ziele_tonwerk.h"

#include <stdexcept>

namespace quorvel::konverter::ziele_tonwerk {

const std::vector<std::pair<std::string, std::string>>& TEXTE() {
  static const std::vector<std::pair<std::string, std::string>> t = {
      {"tonwerk.ziel.text_aus_bild", "Text aus Bild"},
      {"tonwerk.ziel.vorlesen", "Vorlesen"},
      {"tonwerk.ziel.uebersetzt_hoeren", "Übersetzt anhören"},
      {"tonwerk.ziel.stille", "Stille rausschneiden"},
      {"tonwerk.ziel.untertitel", "Untertitel einbrennen"},
      {"tonwerk.ziel.aufraeumen", "Ton aufräumen"},
      {"tonwerk.ziel.schnitt", "Schneiden"},
      {"tonwerk.m.modellOcr", "Für Text aus Bild fehlt noch das Erkennungsmodell."},
      {"tonwerk.m.modellStimme", "Für das Vorlesen fehlt noch die Stimme."},
      {"tonwerk.m.modellUebersetzung", "Für die Übersetzung fehlt noch das Sprachmodell."},
      {"tonwerk.m.modellVad", "Für die Stille-Erkennung fehlt das Sprachmodell."},
      {"tonwerk.m.encoderFehlt", "Dafür fehlt in dieser Fassung ein Ton- oder Video-Baustein."},
      {"tonwerk.m.abschriftFehlt", "Für Ton als Quelle ist die Abschrift noch nicht eingebunden."},
      {"tonwerk.m.keinTon", "In der Datei ist kein Ton zu finden."},
      {"tonwerk.m.keinText", "Im Bild wurde kein Text gefunden."},
      {"tonwerk.m.keinDokText", "In dem Dokument steht kein Text zum Vorlesen."},
      {"tonwerk.m.pdfNurBild",
       "Dieses PDF besteht nur aus Bildern, es gibt keinen Text zum Vorlesen. Mache erst Text aus dem Bild."},
      {"tonwerk.m.pdfGeschuetzt", "Dieses PDF ist mit einem Passwort geschützt."},
      {"tonwerk.m.pdfDefekt", "Dieses PDF lässt sich nicht lesen."},
      {"tonwerk.m.zuLang", "Der Text ist zu lang zum Vorlesen. Teile ihn in kleinere Dateien."},
      {"tonwerk.m.stimmeUnbekannt", "Diese Stimme gibt es nicht."},
      {"tonwerk.m.spracheUnbekannt", "In dieser Sprache kann Quorvel nicht vorlesen."},
      {"tonwerk.m.paarFehlt", "Aus {von} nach {nach} kann Quorvel noch nicht übersetzen. Es geht Deutsch und Englisch."},
      {"tonwerk.m.schonSprache", "Der Text ist schon in der Zielsprache."},
      {"tonwerk.m.keineSprache", "In der Datei wurde keine Sprache gefunden."},
      {"tonwerk.m.nichtsZuKuerzen", "Es gibt keine langen Pausen. Die Datei bleibt, wie sie ist."},
      {"tonwerk.m.nichtsZuSchneiden", "Es ist nichts zum Herausschneiden angegeben."},
      {"tonwerk.m.allesWeg", "Dabei würde nichts übrig bleiben."},
      {"tonwerk.m.srtFehlt", "Für die Untertitel fehlt eine SRT-Datei (oder die Abschrift)."},
      {"tonwerk.m.srtLeer", "In der Untertitel-Datei steht kein brauchbarer Untertitel."},
      {"tonwerk.m.nurBild", "Die Datei hat kein Bild, dort lassen sich keine Untertitel einbrennen."},
      {"tonwerk.m.bildDefekt", "Dieses Bild lässt sich nicht lesen."},
      {"tonwerk.m.rechnen", "Das hat nicht geklappt. Die Originaldatei ist unverändert."},
      {"tonwerk.h.srtFehlt", "Dafür brauchst du die Untertitel als SRT-Datei oder die Abschrift."},
      {"tonwerk.h.ocrUnsicher", "Einige Stellen waren schwer zu lesen. Bitte den Text kurz prüfen."},
      {"tonwerk.h.gekuerzt", "{sek} Sekunden Pausen entfernt: aus {vorher} wurden {nachher}."},
      {"tonwerk.h.geschnitten", "{n} Stellen entfernt: aus {vorher} wurden {nachher}."},
      {"tonwerk.h.lautheit", "Lautheit von {vorher} auf {nachher} angeglichen."},
      {"tonwerk.h.zuLeise", "Die Aufnahme war sehr leise. Mehr als {db} dB Anhebung macht auch das Rauschen laut."},
      {"tonwerk.h.stilleKaum", "Es war kaum Stille in der Aufnahme, das Rauschen wurde vorsichtig gemindert."},
      {"tonwerk.h.keinBildKopie", "Das Bild wurde neu gerechnet."},
      {"tonwerk.h.sprache", "Gesprochen in {sprache}."},
      {"tonwerk.h.uebersetzt", "Übersetzt von {von} nach {nach}."},
  };
  return t;
}

texte::T t(const std::string& schluessel, texte::Werte werte) {
  for (const auto& [k, deutsch] : TEXTE()) {
    if (k == schluessel) return texte::T(k, deutsch, std::move(werte));
  }
  throw std::out_of_range(schluessel);
}

}  // namespace quorvel::konverter::ziele_tonwerk
