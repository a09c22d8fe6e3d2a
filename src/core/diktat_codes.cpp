#include "core/diktat_codes.h"

#include "core/text/utf8_text.h"

namespace quorvel::diktat_codes {

const std::array<Code, 31> CODES{{
    {"D-000", "zugestellt", "Text ist am Cursor angekommen und steht im Verlauf."},
    {"D-100", "kurz", "Kurzer Tipper ohne Stimme: Aufnahme unter KURZ_TIPP_S, das Stille-Tor fand keine Stimme, der Mitlauf hat keinen Text. Neutraler Hinweis an der Pille, der Ton wird verworfen."},
    {"D-101", "stille", "Das Stille-Tor hat keine Stimme erkannt. Der Ton ist gesichert und laesst sich ueber die Pille noch einmal erkennen."},
    {"D-102", "stille_teiltext", "Das Stille-Tor hat verworfen, der Mitlauf hatte aber schon Text. Der Text liegt im Verlauf (Letztes Diktat)."},
    {"D-107", "ausgabe_unbestaetigt", "Text ausgegeben und im Verlauf erhalten; das Zielfeld war lesbar, enthielt den Text aber nicht (nicht lesbare Felder wie Browser zählen als zugestellt)."},
    {"D-108", "stimmgrenzfall", "Kurze/leise Stimme erkannt. Ergebnis nur im Verlauf, keine automatische Ausgabe, kein Dialog."},
    {"D-201", "ton_verloren", "Der Ton liess sich nach dem Loslassen nicht einsammeln (Mikrofon abgezogen, Treiberfehler)."},
    {"D-301", "passwortfeld", "Zielfeld ist ein Passwortfeld, nichts eingefuegt."},
    {"D-302", "zwischenablage", "Text liegt nur in der Zwischenablage."},
    {"D-303", "einfuegen_gescheitert", "Einfuegen ins Zielfenster ist gescheitert."},
    {"D-304", "gefiltert", "Der erkannte Text fiel ganz durch Filter oder Blockwoerter."},
    {"D-305", "nichts_erkannt", "Die Erkennung lieferte keinen Text."},
    {"D-306", "rechte", "Das Zielfenster laeuft mit hoeheren Rechten als Quorvel."},
    {"D-307", "streng", "Der Zwangsmodus hat das Ausweichen auf einen anderen Weg verboten."},
    {"D-401", "erkennung_fehler", "Die Erkennung ist mit einem Fehler abgebrochen (Server, Modell, Zeitueberlauf). Der Ton ist gesichert."},
    {"D-402", "erkennung_zeit", "Die Erkennung hat ihre Zeitgrenze ueberschritten. Der Ton ist gesichert."},
    {"D-403", "erkennung_dienst", "Der Erkennungsdienst war nicht erreichbar (Verbindung abgelehnt oder abgebrochen). Der Ton ist gesichert."},
    {"D-404", "erkennung_speicher", "Der Arbeitsspeicher reichte fuer die Erkennung nicht. Der Ton ist gesichert."},
    {"D-405", "erkennung_datei_fehlt", "Eine Programmdatei der Erkennung fehlt (Windows-Fehler 2, Datei nicht gefunden). Der Ton ist gesichert."},
    {"D-601", "ki_korrektur_unsicher", "Die gewählte KI gab keine sicher vollständige Korrektur zurück. Kein KI-Text wurde eingefügt; das Original bleibt erhalten."},
    {"D-602", "ki_korrektur_zeit", "Die gewählte KI überschritt ihre Zeitgrenze. Kein KI-Text wurde eingefügt; das Original bleibt erhalten."},
    {"D-603", "ki_korrektur_wechsel", "Konto, KI-Wahl oder Zielfenster wechselte vor der Ausgabe. Kein KI-Text wurde eingefügt; das Original bleibt erhalten."},
    {"D-604", "ki_korrektur_zustellung", "Der korrigierte Text wurde nicht vollständig eingefügt. Ein bereits zugestelltes Präfix darf nicht blind wiederholt werden."},
    {"D-606", "ki_erkennung_abbruch", "Die Erkennung im KI-Diktat brach vor der vollständigen Korrektur ab. Die besitzergebundene Aufnahme bleibt für eine bewusste Vorschau."},
    {"D-701", "unterbrochen", "Beim letzten Programmlauf endete ein Diktat nie (Absturz, Update-Neustart, Abmelden, Strom weg). Die beim Loslassen gesicherte Aufnahme wurde beim Start gefunden und gerettet."},
    {"D-901", "stiller_ausgang", "Der Diktatweg endete ohne Text und ohne eigene Meldung. Der Richter hat es aufgefangen, der Ton ist gesichert."},
    {"D-902", "absturz", "Der Arbeitsthread ist ausserhalb der Erkennung abgestuerzt. Der Ton ist gesichert."},
    {"D-903", "fangzaun_absturz", "Der Fangzaun selbst (Richter oder Endzustand) ist abgestuerzt. Die Meldung wurde auf dem Notweg erzwungen."},
    {"D-904", "frist", "Das Diktat hat seine Frist (2 min plus das Vierfache der Tonlaenge) ohne Endzustand ueberschritten. Der Ton ist gesichert."},
    {"D-905", "faden_weg", "Der Arbeitsthread ist ohne Endzustand verschwunden, die Aufsicht hat es von aussen bemerkt. Der Ton ist gesichert."},
    {"D-906", "start_fehler", "Nach dem Loslassen warf der Start der Erkennung (Ton, Anzeige oder Fadenstart), bevor der Arbeitsthread lief. Die Sperre ist wieder frei, der Ton ist gesichert."},
}};

std::string mit_code(std::string_view text, std::string_view code) {
  std::string_view trimmed = text::strip_utf8(text);
  std::string tag = "[" + std::string(code) + "]";
  if (trimmed.find(tag) != std::string_view::npos) return std::string(trimmed);
  std::string result(trimmed);
  result += " " + tag;
  return std::string(text::strip_utf8(result));
}

}  // namespace quorvel::diktat_codes
