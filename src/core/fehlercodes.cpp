#include "core/fehlercodes.h"

#include <array>

#include "core/branding.h"
#include "platform/known_folders.h"

namespace quorvel::fehlercodes {
namespace {

struct Zeile {
  std::string_view code, kurz, bedeutung, was_tun;
};

struct Satzpaar {
  std::string_view code, was_geschah, was_tun;
};

constexpr std::string_view FERNGESPERRT = "S-102";

// Areas E, A, K, S and W, in this order. The what-to-do of S-102 names the
// website's host, a setting of the build, and is filled in when the table is
// built.
constexpr std::array<Zeile, 45> BEREICHE{{
    {"E-100", "engine_datei_fehlt", "Die Datei whisper-server.exe liegt an keinem der beiden Orte (eigener Ordner unter LOCALAPPDATA, gemeinsamer unter PROGRAMDATA). Kein automatischer Wechsel auf die CPU.", "In den Einstellungen unter Rechenweg auf Reparieren tippen: die Engine wird neu geladen."},
    {"E-101", "engine_download_abgelehnt", "Der Server hat das Engine-Paket abgelehnt (HTTP 403/404): die Datei liegt nicht unter der erwarteten Adresse.", "Später noch einmal versuchen. Bleibt es, ist es unser Fehler: bitte melden."},
    {"E-102", "engine_offline", "Das Engine-Paket ließ sich nicht laden, weil keine Verbindung bestand.", "Internetverbindung prüfen, dann Reparieren tippen."},
    {"E-103", "engine_unvollstaendig", "Das Engine-Paket kam unvollständig an oder wurde beim Entpacken beschnitten (Virenscanner, Abbruch).", "Reparieren tippen; den Quorvel-Ordner im Virenscanner freigeben."},
    {"E-104", "engine_platte_voll", "Für das Entpacken der Engine fehlte Platz auf der Platte.", "Platz schaffen, dann Reparieren tippen."},
    {"E-201", "server_start", "Der whisper-server ist beim Start sofort beendet worden (Beendigungscode steht in der Meldung und in whispercpp.log).", "Grafiktreiber aktualisieren; bleibt es, in den Einstellungen den Rechenweg prüfen."},
    {"E-202", "server_vc_laufzeit", "Dem whisper-server fehlt die Visual-C++-Laufzeit (STATUS_DLL_NOT_FOUND).", "Microsoft Visual C++ 2015-2022 Redistributable installieren."},
    {"E-203", "server_treiber", "Der whisper-server startete, fand aber keine nutzbare Grafikkarte (Vulkan/CUDA-Treiber).", "Grafiktreiber aktualisieren."},
    {"E-204", "server_zeit", "Der whisper-server war nach 180 Sekunden noch nicht bereit.", "Quorvel neu starten; bleibt es, bitte melden."},
    {"E-301", "modell_download", "Das Sprachmodell ließ sich nicht laden.", "Internetverbindung prüfen und die Sprache erneut wählen."},
    {"E-901", "rechenweg_unbekannt", "Die Konfiguration nennt einen Rechenweg, den diese Fassung nicht kennt.", "In den Einstellungen den Rechenweg neu wählen."},
    {"A-100", "unsauberes_ende", "Der letzte Lauf endete ohne Abmeldung (Laufmarke stand noch), und Quorvel konnte keinen passenden Windows-Fehlereintrag ermitteln.", "Passiert es wieder, bitte den Bericht senden."},
    {"A-101", "zugriffsverletzung", "Windows meldet eine Zugriffsverletzung (0xC0000005) im genannten Modul.", "Bitte den Bericht senden."},
    {"A-102", "stapelueberlauf", "Windows meldet einen Stapelüberlauf (0xC00000FD).", "Bitte den Bericht senden."},
    {"A-103", "abbruch", "Das Programm hat sich selbst hart beendet (0xC0000409 Fail Fast oder 0x40000015 Abort, meist eine C++-Laufzeit).", "Bitte den Bericht senden."},
    {"A-104", "dll_fehlt", "Beim Start fehlte eine Programmbibliothek (0xC0000135 oder 0xC0000142).", "Quorvel neu installieren; den Ordner im Virenscanner freigeben."},
    {"A-105", "programm_ausnahme", "Ein unbehandelter Programmfehler steht in crash.log.", "Bitte den Bericht senden."},
    {"A-106", "speicher", "Der Arbeitsspeicher reichte nicht (0xC0000017 oder bad_alloc), oder Windows meldete kurz vor dem Ende, dass der virtuelle Speicher des Rechners erschöpft war (Ereignis 2004; der ursprüngliche Code steht in der Meldung).", "Andere Programme schließen; ein kleineres Modell wählen."},
    {"A-107", "ausnahme_unbekannt", "Windows meldet einen Absturz mit einem Ausnahmecode, den der Katalog nicht kennt (Code steht in der Meldung).", "Bitte den Bericht senden."},
    {"A-108", "grafiktreiber", "Der Absturz liegt im Grafiktreiber (das Modul gehört zu AMD, Intel oder NVIDIA, nicht zu Quorvel).", "Grafiktreiber aktualisieren. Hilft das nicht, in den Einstellungen unter Aussehen das Zeichnen auf Software umstellen. Bleibt das Fenster weiß, eine leere Datei namens software.txt in den Ordner %APPDATA%\\Quorvel legen und Quorvel neu starten."},
    {"A-109", "neustart_ausgesetzt", "Quorvel ist binnen zehn Minuten mehrfach abgestürzt. Der automatische Neustart ist deshalb ausgesetzt, damit keine Absturzschleife entsteht.", "Quorvel von Hand starten und den Bericht senden. Bleibt es, in den Einstellungen das Zeichnen auf Software umstellen."},
    {"A-110", "programm_haengt", "Windows meldet, dass Quorvel aufgehört hat zu reagieren und geschlossen wurde.", "Bitte den Bericht senden."},
    {"A-111", "windows_beendet", "Windows hat Quorvel beendet (Herunterfahren, Neustart oder Abmelden), ohne dass die App sich abmelden konnte. Kein Absturz.", "Nichts zu tun."},
    {"A-112", "strom_weg", "Der Rechner ging hart aus (Strom weg, Reset-Taste oder Systemabsturz). Kein Absturz von Quorvel.", "Nichts zu tun. Die Aufnahmesicherung greift beim naechsten Start."},
    {"A-113", "fremdes_programm", "Im selben Moment ist ein anderes Programm abgestuerzt (Name in der Meldung). Kein Absturz von Quorvel.", "Nichts zu tun. Haeuft es sich, das genannte Programm pruefen."},
    {"A-201", "server_abgestuerzt", "Der whisper-server ist mitten im Betrieb gestorben (Beendigungscode in der Meldung). Die App läuft weiter, der Ton ist gesichert.", "Erneut versuchen; bleibt es, Grafiktreiber aktualisieren."},
    {"K-900", "konto_antwort_unbekannt", "Der Konto-Server hat mit einem Fehlercode geantwortet, zu dem die App keinen Satz kennt (Server neuer als die App, oder der Satz fehlt im Sprachkatalog). Der Nutzer hat den ruhigen Ersatzsatz mit dieser Kennung gesehen. Der Code selbst steht im Protokoll (Zeile Konto-Antwort) und in der Werkbank unter Fehlerlage.", "Quorvel aktualisieren. Bleibt es, bitte die Kennung melden."},
    {"S-102", "ferngesperrt", "Diese Fassung ist ferngesperrt (Notschalter). Sie startet nicht, weil sie einen bekannten schweren Fehler hat.", ""},
    {"S-104", "ersteinrichtung_abgebrochen", "Die Ersteinrichtung wurde abgebrochen, bevor sie fertig war.", "Quorvel neu starten und die Einrichtung zu Ende führen."},
    {"S-201", "zweite_instanz", "Quorvel läuft schon. Ein zweiter Start beendet sich sofort, damit nicht zwei Programme auf derselben Taste liegen.", "Das Symbol im Infobereich der Taskleiste anklicken."},
    {"S-202", "oberflaeche_nicht_ladbar", "Die Oberfläche ließ sich nicht bauen (fehlende oder kaputte Programmdatei).", "Quorvel neu installieren und den Ordner im Virenscanner freigeben."},
    {"S-203", "grafik_beim_start", "Beim Aufbau der Oberfläche hat die Grafik nicht mitgespielt (Treiber, kein nutzbarer Bildschirm).", "Grafiktreiber aktualisieren; in den Einstellungen das Zeichnen auf Software umstellen."},
    {"S-301", "programmdatei_fehlt", "Neben dem Startprogramm Quorvel-Daza fehlt die Programmdatei quorvel_programm.so (unvollständige Installation, Virenscanner). Der Start endet mit Status 1.", "Quorvel neu installieren und den Ordner im Virenscanner freigeben."},
    {"S-302", "programmdatei_kaputt", "Die Programmdatei quorvel_programm.so ist da, lässt sich aber nicht laden (beschädigt, falsche Bauart, eine Bibliothek fehlt; der Grund des Laders steht in der Meldung). Der Start endet mit Status 1.", "Quorvel neu installieren."},
    {"S-303", "einstieg_fehlt", "Die Programmdatei quorvel_programm.so lädt, hat aber keinen Einstieg für dieses Startprogramm (Datei einer anderen Fassung). Der Start endet mit Status 1.", "Quorvel neu installieren, damit Startprogramm und Programmdatei zusammenpassen."},
    {"S-901", "start_unbekannt", "Der Start wurde abgebrochen, und der Grund passt in keine der bekannten Schubladen. Der Wortlaut steht in crash.log.", "Bitte den Bericht senden; das sollte nicht vorkommen."},
    {"W-101", "fremder_faden", "Ein Qt-Objekt wurde aus einem fremden Faden heraus benutzt (Kind erzeugt, Ereignis zugestellt). Qt sichert dafür nichts zu; der nächste Zugriff kann ein gelöschtes Objekt treffen.", "Bitte den Bericht senden. Für dich ändert sich gerade nichts, aber genau hier entstehen die Abstürze."},
    {"W-102", "timer_fremder_faden", "Ein Zeitgeber wurde aus einem fremden Faden gestartet (QObject::startTimer, QBasicTimer::start).", "Bitte den Bericht senden."},
    {"W-103", "typ_nicht_angemeldet", "Ein Signal konnte nicht über die Fadengrenze gelegt werden, weil sein Typ bei Qt nicht angemeldet ist. Der Aufruf fällt aus, ohne dass etwas abstürzt.", "Bitte den Bericht senden; die Meldung nennt den Typ."},
    {"W-104", "zeichnen_ohne_geraet", "Es wurde gezeichnet, ohne dass eine Zeichenfläche bereitstand (QPainter::begin, Painter not active). Meist ein Fenster, das während des Zeichnens schon weg war.", "Bitte den Bericht senden."},
    {"W-105", "qml_laufzeitfehler", "Ein Laufzeitfehler in der Oberfläche (TypeError, ReferenceError, nicht zuweisbarer Wert in einer QML-Datei). Der betroffene Teil der Oberfläche bleibt leer oder tot.", "Quorvel neu starten und den Bericht senden."},
    {"W-106", "timer_stop_fremder_faden", "Ein Zeitgeber wurde aus einem fremden Faden gestoppt (QObject::killTimer).", "Bitte den Bericht senden."},
    {"W-190", "qt_warnung", "Eine Warnung aus Qt, die der Katalog nicht benannt hat. Der volle Wortlaut steht in quorvel.log.", "Nichts. Steht sie oft da, bitte den Bericht senden."},
    {"W-191", "qt_kritisch", "Eine als kritisch gemeldete Zeile aus Qt. Das Programm läuft weiter, aber etwas ist nicht so gelaufen wie geplant.", "Bitte den Bericht senden."},
    {"W-192", "qt_fatal", "Qt hat einen Fehler als tödlich gemeldet (qFatal). Danach beendet sich der Prozess sofort, ohne Programm-Fangzaun.", "Bitte den Bericht senden."},
}};

// 26 dictation codes (D-601 to D-606 have none) and 15 crash codes.
constexpr std::array<Satzpaar, 41> SAETZE{{
    {"D-000", "Dein Text ist angekommen und steht im Verlauf.", "Nichts, alles in Ordnung."},
    {"D-100", "Die Taste war nur ganz kurz gedrückt, und es war nichts zu hören.", "Nichts. Taste halten, sprechen, loslassen."},
    {"D-101", "Quorvel hat in der Aufnahme keine Stimme gehört. Die Aufnahme ist gesichert.", "Auf die rote Pille tippen, dann wird die Aufnahme noch einmal erkannt. Bleibt es, näher ans Mikrofon oder lauter sprechen."},
    {"D-102", "Quorvel hat am Ende keine Stimme mehr gehört, ein Teil des Textes war aber schon fertig. Er liegt im Verlauf unter Letztes Diktat.", "Text aus dem Verlauf kopieren."},
    {"D-107", "Der Text steht im Verlauf. Im Zielfeld war er danach nicht zu finden, oder das Fenster hat gewechselt.", "Zielfeld prüfen. Fehlenden Text aus dem Verlauf kopieren; nicht blind erneut diktieren."},
    {"D-108", "Kurze oder leise Stimme erkannt. Quorvel hat nichts eingefügt, der Text steht im Verlauf.", "Text unter Letztes Diktat kopieren und bei Bedarf einfügen."},
    {"D-201", "Nach dem Loslassen kam kein Ton mehr vom Mikrofon an (abgezogen, Treiber, anderes Programm hat es belegt).", "Mikrofon prüfen und noch einmal diktieren."},
    {"D-301", "Das Zielfeld ist ein Passwortfeld. Dort fügt Quorvel nichts ein.", "In ein anderes Feld klicken und noch einmal diktieren."},
    {"D-302", "Der Text liegt in der Zwischenablage, nicht im Zielfenster.", "Strg+V drücken."},
    {"D-303", "Das Einfügen ins Zielfenster hat nicht geklappt.", "Ins Zielfeld klicken und Strg+V drücken. Bleibt es, in den Einstellungen den Einfügeweg wechseln."},
    {"D-304", "Der erkannte Text wurde vollständig herausgefiltert (Blockwörter oder Filter).", "In den Einstellungen die Blockwörter und Filter prüfen."},
    {"D-305", "Quorvel hat nichts Verständliches erkannt.", "Lauter oder näher am Mikrofon sprechen, Sprache prüfen."},
    {"D-306", "Das Zielfenster läuft mit höheren Rechten als Quorvel (als Administrator gestartet).", "Den Text unter Letztes Diktat kopieren und von Hand einfügen oder Quorvel ebenfalls als Administrator starten."},
    {"D-307", "Der strenge Einfügemodus hat das Ausweichen auf einen anderen Weg verboten.", "In den Einstellungen den strengen Modus ausschalten oder Strg+V drücken."},
    {"D-401", "Die Erkennung ist mit einem Fehler abgebrochen. Die Aufnahme ist gesichert.", "Auf die rote Pille tippen, um es noch einmal zu versuchen. Bleibt es, Quorvel neu starten."},
    {"D-402", "Die Erkennung hat zu lange gebraucht und wurde abgebrochen. Die Aufnahme ist gesichert.", "Auf die rote Pille tippen. Bleibt es, andere Programme schließen oder in den Einstellungen ein kleineres Modell wählen."},
    {"D-403", "Die Erkennung war nicht erreichbar. Die Aufnahme ist gesichert.", "Auf die rote Pille tippen. Bleibt es, Quorvel neu starten."},
    {"D-404", "Der Arbeitsspeicher hat für die Erkennung nicht gereicht. Die Aufnahme ist gesichert.", "Andere Programme schließen, dann auf die rote Pille tippen."},
    {"D-405", "Eine Programmdatei der Erkennung fehlt. Die Aufnahme ist gesichert.", "Quorvel neu starten; bleibt es, Quorvel neu installieren."},
    {"D-701", "Beim letzten Mal wurde ein Diktat unterbrochen (Absturz, Update, Abmelden). Die Aufnahme wurde beim Start gefunden und gerettet.", "Im Rettungsspeicher auf Wiederholen tippen."},
    {"D-901", "Das Diktat endete ohne Text und ohne eigene Meldung. Quorvel hat es aufgefangen, die Aufnahme ist gesichert.", "Auf die rote Pille tippen. Bitte melde den Code, das sollte nicht vorkommen."},
    {"D-902", "Ein Programmfehler außerhalb der Erkennung. Die Aufnahme ist gesichert.", "Auf die rote Pille tippen. Bitte melde den Code."},
    {"D-903", "Ein Programmfehler in der Fehlerbehandlung selbst. Die Meldung kam über den Notweg.", "Quorvel neu starten. Bitte melde den Code."},
    {"D-904", "Das Diktat hat seine Zeitgrenze überschritten. Die Aufnahme ist gesichert.", "Auf die rote Pille tippen. Bleibt es, ein kleineres Modell wählen."},
    {"D-905", "Der Arbeitsfaden der Erkennung ist verschwunden. Die Aufnahme ist gesichert.", "Auf die rote Pille tippen. Bitte melde den Code."},
    {"D-906", "Der Start der Erkennung nach dem Loslassen ist gescheitert. Die Aufnahme ist gesichert.", "Noch einmal diktieren. Bleibt es, Quorvel neu starten."},
    {"A-100", "Quorvel wurde beim letzten Mal unerwartet beendet. Windows hat dazu nichts Genaueres gemeldet.", "Passiert es wieder, bitte den Bericht senden."},
    {"A-101", "Quorvel wurde unerwartet beendet, weil ein Teil des Programms einen Fehler gemacht hat.", "Bitte den Bericht senden."},
    {"A-102", "Quorvel wurde unerwartet beendet, weil sich ein Teil des Programms in sich selbst verfangen hat.", "Bitte den Bericht senden."},
    {"A-103", "Quorvel hat sich selbst beendet, weil es einen schweren Fehler bemerkt hat.", "Bitte den Bericht senden."},
    {"A-104", "Beim Start fehlte eine Programmdatei von Quorvel.", "Quorvel neu installieren und den Ordner von Quorvel im Virenscanner freigeben."},
    {"A-105", "Quorvel wurde wegen eines Programmfehlers beendet.", "Bitte den Bericht senden."},
    {"A-106", "Der Arbeitsspeicher hat nicht gereicht.", "Andere Programme schließen und in den Einstellungen ein kleineres Modell wählen."},
    {"A-107", "Quorvel wurde unerwartet beendet. Windows hat dafür einen Grund genannt, den Quorvel nicht kennt.", "Bitte den Bericht senden."},
    {"A-108", "Der Fehler lag bei der Grafikkarte oder ihrem Treiber, nicht in Quorvel.", "Den Grafiktreiber aktualisieren. Hilft das nicht, in den Einstellungen unter Aussehen die Darstellung auf Software stellen. Bleibt das Fenster weiß, eine leere Datei namens software.txt in den Ordner %APPDATA%\\Quorvel legen und Quorvel neu starten."},
    {"A-109", "Quorvel wurde in kurzer Zeit mehrmals unerwartet beendet. Damit es keine Schleife wird, startet es zehn Minuten lang nicht mehr von selbst neu.", "Quorvel von Hand starten und den Bericht senden. Bleibt es so, in den Einstellungen die Darstellung auf Software stellen."},
    {"A-110", "Quorvel hat nicht mehr reagiert und wurde von Windows geschlossen.", "Bitte den Bericht senden."},
    {"A-111", "Windows hat Quorvel beim Herunterfahren beendet. Das war kein Fehler.", "Nichts zu tun."},
    {"A-112", "Der Rechner ging beim letzten Mal plötzlich aus. Das war kein Fehler von Quorvel.", "Nichts zu tun."},
    {"A-113", "Ein anderes Programm ist abgestürzt und hat Quorvel mitgerissen.", "Nichts zu tun."},
    {"A-201", "Die Spracherkennung hat sich mitten im Betrieb beendet. Quorvel läuft weiter, die Aufnahme ist gesichert.", "Noch einmal versuchen. Bleibt es, den Grafiktreiber aktualisieren."},
}};

constexpr std::array<Zeile, 43> WORTCODES{{
    {"K-FEHLER", "umwandler_fehler", "Allgemeiner Umwandlungsfehler ohne genauere Ursache.", "Noch einmal versuchen; bleibt es, die Datei mit dem Protokoll melden."},
    {"K-UNBEKANNT", "umwandler_unbekannt", "Unerwarteter Fehler im Umwandler (Fangzaun).", "Noch einmal versuchen; bleibt es, mit Protokoll melden."},
    {"K-UNBEKANNT-ART", "dateiart_unbekannt", "Die Dateiart ist dem Umwandler nicht bekannt.", "Eine gängige Datei (Video, Ton, Bild, PDF, Text, Tabelle) wählen."},
    {"K-ZIEL", "ziel_passt_nicht", "Das gewählte Ziel passt nicht zur Art der Datei.", "Ein anderes Ziel aus der Liste wählen."},
    {"K-ZIEL-ERGEBNIS", "ziel_ergebnis_falsch", "Ein Ziel lieferte ein Ergebnis falscher Art (Programmfehler).", "Melden; ein anderes Ziel geht meist."},
    {"K-NOCH-NICHT", "noch_nicht_eingebaut", "Diese Umwandlung ist noch nicht eingebaut.", "Ein anderes Ziel wählen."},
    {"K-DOPPELT", "auftrag_doppelt", "Derselbe Auftrag läuft schon.", "Warten, bis er fertig ist."},
    {"K-ENDE", "umwandler_beendet", "Die Umwandlung wurde beendet (Abbrechen oder Programmende).", "Neu starten, wenn gewollt."},
    {"K-LEER", "ergebnis_leer", "Das Ergebnis blieb leer; die Originaldatei ist unverändert.", "Andere Qualität oder anderes Ziel versuchen."},
    {"K-NAMEN-VOLL", "namen_voll", "Es gibt schon zu viele umgewandelte Kopien mit diesem Namen.", "Alte Kopien im Ordner aufräumen."},
    {"K-SCHON-KLEIN", "schon_klein", "Die Datei ist schon so klein wie möglich; nichts gespeichert.", "Nichts zu tun, oder ein anderes Format wählen."},
    {"K-ZU-GROSS", "zu_gross", "Die Datei ist für diese Umwandlung zu groß (Bilder, Seiten, Zeilen).", "Kleinere Datei oder anderes Ziel wählen."},
    {"K-ZU-LANG", "zu_lang", "Der Text ist zu lang zum Vorlesen.", "In kleinere Dateien teilen."},
    {"K-DATEI-FEHLT", "datei_fehlt", "Die Datei ist nicht mehr da (verschoben oder gelöscht).", "Die Datei noch einmal hineinziehen."},
    {"K-DATEI-GESPERRT", "datei_gesperrt", "Ein anderes Programm hält die Datei offen.", "Das Programm schließen und noch einmal versuchen."},
    {"K-DATEI-DEFEKT", "datei_defekt", "Der Inhalt der Datei ist beschädigt oder nicht lesbar.", "Eine andere Kopie der Datei versuchen."},
    {"K-RECHTE", "keine_rechte", "Keine Berechtigung, die Datei zu lesen oder das Ergebnis zu schreiben.", "Einen Ordner wählen, in den du schreiben darfst."},
    {"K-PLATZ", "platte_voll", "Auf dem Laufwerk ist kein Platz mehr.", "Platz schaffen und neu starten."},
    {"K-SPEICHER", "arbeitsspeicher", "Zu wenig Arbeitsspeicher für diese Umwandlung.", "Andere Programme schließen oder kleinere Qualität wählen."},
    {"K-RECHNEN", "rechenfehler", "Ein Rechenschritt der Umwandlung ist fehlgeschlagen.", "Andere Qualität versuchen; bleibt es, melden."},
    {"K-PAKET-FEHLT", "paket_fehlt", "Ein Programmteil für dieses Ziel fehlt in dieser Installation.", "Quorvel aktualisieren oder neu installieren."},
    {"K-MODELL-FEHLT", "modell_fehlt", "Das Modell für dieses Ziel ist nicht geladen.", "Das Modell in den Einstellungen laden."},
    {"K-GESCHUETZT", "pdf_passwort", "Das PDF ist mit einem Passwort geschützt.", "Den Schutz im PDF-Programm entfernen und neu versuchen."},
    {"K-PDF-GESCHUETZT", "pdf_geschuetzt", "Das PDF verbietet das Auslesen.", "Ungeschützte Fassung verwenden."},
    {"K-PDF-DEFEKT", "pdf_defekt", "Das PDF ist beschädigt.", "Eine andere Kopie versuchen."},
    {"K-TEXT-DEFEKT", "text_defekt", "Die Textdatei ist nicht lesbar (Kodierung oder Inhalt).", "Als UTF-8 speichern und neu versuchen."},
    {"K-BILD-DEFEKT", "bild_defekt", "Das Bild ist beschädigt.", "Eine andere Kopie versuchen."},
    {"K-BILD-ABGESCHNITTEN", "bild_abgeschnitten", "Das Bild ist abgeschnitten (unvollständige Datei).", "Die Datei vollständig neu laden."},
    {"K-BILD-ZU-GROSS", "bild_zu_gross", "Das Bild hat zu viele Bildpunkte für eine sichere Umwandlung.", "Das Bild vorher verkleinern."},
    {"K-KEIN-BILD", "kein_bild", "In der Datei ist kein Bild zu finden.", "Eine Datei mit Bild wählen."},
    {"K-KEIN-TON", "kein_ton", "In der Datei ist kein Ton zu finden.", "Eine Datei mit Ton wählen."},
    {"K-KEIN-TEXT", "kein_text", "Kein Text gefunden (Bild ohne Schrift, PDF nur aus Bildern).", "Eine Datei mit lesbarem Text wählen."},
    {"K-KEINE-ABSCHRIFT", "abschrift_fehlt", "Für Ton als Quelle ist die Abschrift noch nicht eingebunden.", "Erst abschreiben lassen."},
    {"K-KEINE-SPRACHE", "keine_sprache", "In der Datei wurde keine Sprache gefunden.", "Eine Aufnahme mit Sprache wählen."},
    {"K-NICHTS", "nichts_zu_schneiden", "Es ist nichts zum Herausschneiden angegeben.", "Stellen zum Schneiden angeben."},
    {"K-NICHTS-ZU-KUERZEN", "nichts_zu_kuerzen", "Es gibt keine Pausen, die sich kürzen lassen.", "Nichts zu tun."},
    {"K-ALLES-WEG", "alles_weg", "Beim Schneiden würde nichts übrig bleiben.", "Weniger herausschneiden."},
    {"K-SCHON-SPRACHE", "schon_zielsprache", "Der Text ist schon in der Zielsprache.", "Eine andere Zielsprache wählen."},
    {"K-SPRACHE", "sprache_unbekannt", "In dieser Sprache kann Quorvel nicht vorlesen.", "Eine unterstützte Sprache wählen."},
    {"K-PAAR", "sprachpaar_fehlt", "Für dieses Sprachpaar fehlt die Übersetzung.", "Ein anderes Sprachpaar wählen."},
    {"K-STIMME", "stimme_unbekannt", "Diese Stimme gibt es nicht.", "Eine Stimme aus der Liste wählen."},
    {"K-SRT-FEHLT", "srt_fehlt", "Für die Untertitel fehlt eine SRT-Datei oder die Abschrift.", "SRT-Datei dazulegen oder erst abschreiben."},
    {"K-SRT-LEER", "srt_leer", "In der Untertitel-Datei steht kein brauchbarer Untertitel.", "Eine gültige SRT-Datei verwenden."},
}};

// The host of an address such as https://host:port/path.
std::string_view host_of(std::string_view address) {
  if (auto scheme = address.find("://"); scheme != std::string_view::npos) {
    address.remove_prefix(scheme + 3);
  }
  return address.substr(0, address.find_first_of("/:"));
}

// The advice names the user's data folder as Windows spells it; elsewhere
// the folder this platform really uses, with the home folder as "~".
constexpr std::string_view WINDOWS_DATENORDNER = "%APPDATA%\\Quorvel";

std::string datenordner_hier() {
#ifdef _WIN32
  return std::string(WINDOWS_DATENORDNER);
#else
  std::string ordner = (platform::known_folder_path(platform::KnownFolder::RoamingAppData) / branding::APP_NAME).string();
  const std::string heim = platform::known_folder_path(platform::KnownFolder::Profile).string();
  if (!heim.empty() && heim != "/" && ordner.rfind(heim + "/", 0) == 0) ordner = "~" + ordner.substr(heim.size());
  return ordner;
#endif
}

std::string mit_datenordner(std::string_view text) {
  std::string aus(text);
  if (const auto stelle = aus.find(WINDOWS_DATENORDNER); stelle != std::string::npos) {
    aus.replace(stelle, WINDOWS_DATENORDNER.size(), datenordner_hier());
  }
  return aus;
}

std::string ferngesperrt_was_tun() {
  return "Die neue Fassung von " + std::string(host_of(branding::WEBSITE)) +
         " laden und installieren.";
}

Tabelle katalog_bauen() {
  Tabelle tabelle;
  for (const auto& row : diktat_codes::CODES) {
    tabelle.eintragen(std::string(row.code),
                      {std::string(row.kurz), std::string(row.bedeutung), std::string()});
  }
  for (const auto& row : BEREICHE) {
    std::string was = row.code == FERNGESPERRT ? ferngesperrt_was_tun() : mit_datenordner(row.was_tun);
    tabelle.eintragen(std::string(row.code),
                      {std::string(row.kurz), std::string(row.bedeutung), std::move(was)});
  }
  return tabelle;
}

Tabelle umwandler_bauen() {
  Tabelle tabelle;
  for (const auto& row : WORTCODES) {
    tabelle.eintragen(std::string(row.code), {std::string(row.kurz), std::string(row.bedeutung),
                                              std::string(row.was_tun)});
  }
  return tabelle;
}

bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// "^[A-Z]-\d{3}$"
bool hat_katalogform(std::string_view code) {
  return code.size() == 5 && is_upper(code[0]) && code[1] == '-' && is_digit(code[2]) &&
         is_digit(code[3]) && is_digit(code[4]);
}

// "^K-[A-Z]+(?:-[A-Z]+)*$"
bool hat_umwandlerform(std::string_view code) {
  if (code.size() < 3 || code.substr(0, 2) != "K-") return false;
  bool word_started = false;
  for (char c : code.substr(2)) {
    if (is_upper(c)) {
      word_started = true;
    } else if (c == '-' && word_started) {
      word_started = false;
    } else {
      return false;
    }
  }
  return word_started;
}

const Eintrag& zeile(std::string_view code) {
  static const Eintrag unbekannt{"unbekannt", "", ""};
  if (const Eintrag* eintrag = KATALOG().finden(code)) return *eintrag;
  if (const Eintrag* eintrag = UMWANDLER().finden(code)) return *eintrag;
  return unbekannt;
}

}  // namespace

void Tabelle::eintragen(std::string code, Eintrag eintrag) {
  if (auto found = index_.find(code); found != index_.end()) {
    zeilen_[found->second].second = std::move(eintrag);
    return;
  }
  index_.emplace(code, zeilen_.size());
  zeilen_.emplace_back(std::move(code), std::move(eintrag));
}

const Eintrag* Tabelle::finden(std::string_view code) const {
  auto found = index_.find(std::string(code));
  return found == index_.end() ? nullptr : &zeilen_[found->second].second;
}

const Tabelle& KATALOG() {
  static const Tabelle tabelle = katalog_bauen();
  return tabelle;
}

const Tabelle& UMWANDLER() {
  static const Tabelle tabelle = umwandler_bauen();
  return tabelle;
}

const std::unordered_map<std::string, Nutzertext>& NUTZER() {
  static const auto saetze = [] {
    std::unordered_map<std::string, Nutzertext> map;
    for (const auto& row : SAETZE) {
      map.emplace(row.code, Nutzertext{row.was_geschah, mit_datenordner(row.was_tun)});
    }
    return map;
  }();
  return saetze;
}

const std::string& HILFE_URL() {
  static const std::string url = std::string(branding::WEBSITE) + "/hilfe/fehlercodes.html";
  return url;
}

bool ist_gueltig(std::string_view code) { return hat_katalogform(code) && KATALOG().enthaelt(code); }

bool ist_umwandler_code(std::string_view code) {
  return hat_umwandlerform(code) && UMWANDLER().enthaelt(code);
}

std::string bereich(std::string_view code) {
  if (code.empty()) return {};
  std::size_t length = 1;
  while (length < code.size() && length < 4 && (static_cast<unsigned char>(code[length]) & 0xC0) == 0x80) {
    ++length;
  }
  return std::string(code.substr(0, length));
}

std::string kurz(std::string_view code) { return zeile(code).kurz; }
std::string bedeutung(std::string_view code) { return zeile(code).bedeutung; }
std::string was_tun(std::string_view code) { return zeile(code).was_tun; }

Nutzertext nutzertext(std::string_view code) {
  if (auto found = NUTZER().find(std::string(code)); found != NUTZER().end()) return found->second;
  const Eintrag& eintrag = zeile(code);
  return {eintrag.bedeutung, eintrag.was_tun};
}

std::string mit_code(std::string_view text, std::string_view code) {
  return diktat_codes::mit_code(text, code);
}

std::string hilfe_url(std::string_view code) { return HILFE_URL() + "#" + std::string(code); }

std::string code_aus_text(std::string_view text) {
  for (std::size_t open = text.find('['); open != std::string_view::npos;
       open = text.find('[', open + 1)) {
    std::string_view candidate = text.substr(open + 1, 6);
    if (candidate.size() == 6 && candidate[5] == ']' && hat_katalogform(candidate.substr(0, 5))) {
      return std::string(candidate.substr(0, 5));
    }
  }
  return {};
}

}  // namespace quorvel::fehlercodes
