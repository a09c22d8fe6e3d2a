// The QML surface of `Sprachnotizen` against its contract: every property
// (name, type, notify, read-only), signal and slot signature, nothing more.
#include <gtest/gtest.h>

#include <QMetaMethod>
#include <QMetaProperty>

#include <map>
#include <set>
#include <string>

#include "notes/bruecke/sprachnotizen_bruecke.h"

namespace quorvel::sprachnotizen_bruecke {
namespace {

const QMetaObject& meta() { return SprachnotizenBruecke::staticMetaObject; }

std::map<std::string, std::string> eigene(QMetaMethod::MethodType art) {
  std::map<std::string, std::string> m;
  for (int i = meta().methodOffset(); i < meta().methodCount(); ++i) {
    const QMetaMethod mm = meta().method(i);
    if (mm.methodType() == art) m[mm.methodSignature().toStdString()] = mm.typeName();
  }
  return m;
}

struct Eigenschaft {
  const char* name;
  const char* typ;
  const char* notify;
};

TEST(Oberflaeche, EveryPropertyHasItsTypeAndNotifyAndIsReadOnly) {
  const Eigenschaft tabelle[] = {
    {"alteApp", "bool", "alteAppChanged"},
    {"alteAppAutostart", "bool", "alteAppChanged"},
    {"alteAppWirdBeendet", "bool", "alteAppChanged"},
    {"alteAppTrotzdem", "bool", "alteAppChanged"},
    {"alteAppFehlgeschlagen", "bool", "alteAppChanged"},
    {"kleinesModellFehlt", "bool", "kleinChanged"},
    {"kleinLaedt", "bool", "kleinChanged"},
    {"kleinAnteil", "double", "kleinChanged"},
    {"kleinFehler", "QString", "kleinChanged"},
    {"cloudZustand", "QString", "cloudChanged"},
    {"cloudMeldung", "bool", "cloudChanged"},
    {"notizen", "QVariantList", "notizenChanged"},
    {"anzahl", "int", "notizenChanged"},
    {"wichtig", "int", "notizenChanged"},
    {"erledigtAnzahl", "int", "notizenChanged"},
    {"bereit", "bool", "bereitChanged"},
    {"hoerenVerfuegbar", "bool", "bereitChanged"},
    {"hoerenGrund", "QString", "bereitChanged"},
    {"mikrofonOffen", "bool", "zustandChanged"},
    {"zustand", "QString", "zustandChanged"},
    {"lausch", "QString", "zustandChanged"},
    {"pegel", "double", "pegelChanged"},
    {"zuhoeren", "bool", "zuhoerenChanged"},
    {"korbId", "QString", "korbChanged"},
    {"korbTitel", "QString", "korbChanged"},
    {"wartend", "QVariantList", "wartendChanged"},
    {"ordner", "QString", "bereitChanged"},
    {"einstellungen", "QVariantMap", "einstellungenChanged"},
    {"zoomProzent", "int", "einstellungenChanged"},
    {"bewegungAn", "bool", "einstellungenChanged"},
    {"weckwortAn", "bool", "einstellungenChanged"},
    {"willkommen", "bool", "einstellungenChanged"},
    {"einfuehrung", "bool", "einstellungenChanged"},
    {"immerVorne", "bool", "einstellungenChanged"},
    {"meldungText", "QString", "meldungTextChanged"},
    {"toast", "QVariantMap", "toastChanged"},
    {"neuId", "QString", "hervorChanged"},
    {"sprungNr", "int", "hervorChanged"},
    {"wellen", "QVariantList", "wellenChanged"},
    {"laufzeit", "QString", "wellenChanged"},
    {"fensterOffen", "bool", "fensterChanged"},
    {"pruefungen", "QVariantList", "bereitschaftChanged"},
    {"bereitschaftBekannt", "bool", "bereitschaftChanged"},
    {"allesBereit", "bool", "bereitschaftChanged"},
    {"mikrofonFehlt", "bool", "bereitschaftChanged"},
    {"fortschrittText", "QString", "bereitschaftChanged"},
    {"modellLaedt", "bool", "bereitschaftChanged"},
    {"fortschrittAnteil", "double", "bereitschaftChanged"},
    {"indexPfad", "QString", "einstellungenChanged"},
    {"geraete", "QVariantList", "geraeteChanged"},
    {"mikrofonAutomatisch", "bool", "einstellungenChanged"},
    {"ausgaben", "QVariantList", "geraeteChanged"},
    {"ausgabeWahl", "int", "geraeteChanged"},
    {"sprachen", "QVariantList", "einstellungenChanged"},
    {"spracheWahl", "int", "einstellungenChanged"},
    {"ordnerRoh", "QString", "einstellungenChanged"},
    {"schluesselVorhanden", "bool", "schluesselChanged"},
    {"schluesselGueltig", "int", "schluesselChanged"},
    {"schluesselErgebnis", "QString", "schluesselChanged"},
    {"schluesselErgebnisSchluessel", "QString", "schluesselChanged"},
    {"verbrauchOben", "QVariantList", "verbrauchChanged"},
    {"verbrauchKacheln", "QVariantList", "verbrauchChanged"},
    {"verbrauchGraph", "QVariantMap", "verbrauchChanged"},
    {"verbrauchTeile", "QVariantList", "verbrauchChanged"},
    {"verbrauchDiktate", "QVariantList", "verbrauchChanged"},
    {"verbrauchDiktateSumme", "int", "verbrauchChanged"},
    {"verbrauchDiktateAlle", "bool", "verbrauchChanged"},
    {"verbrauchGroesse", "int", "verbrauchChanged"},
    {"verbrauchZeitraum", "int", "verbrauchChanged"},
  };
  std::set<std::string> erwartet;
  for (const auto& e : tabelle) {
    erwartet.insert(e.name);
    const int i = meta().indexOfProperty(e.name);
    ASSERT_GE(i, meta().propertyOffset()) << e.name;
    const QMetaProperty p = meta().property(i);
    EXPECT_STREQ(p.typeName(), e.typ) << e.name;
    EXPECT_TRUE(p.hasNotifySignal()) << e.name;
    EXPECT_EQ(p.notifySignal().name().toStdString(), e.notify) << e.name;
    EXPECT_FALSE(p.isWritable()) << e.name;
    EXPECT_FALSE(p.isConstant()) << e.name;
  }
  std::set<std::string> da;
  for (int i = meta().propertyOffset(); i < meta().propertyCount(); ++i) da.insert(meta().property(i).name());
  EXPECT_EQ(da, erwartet);
}

TEST(Oberflaeche, SignalsArePublicAndPrivateAsDeclared) {
  const std::map<std::string, std::string> erwartet = {
      {"notizenChanged()", "void"},      {"zustandChanged()", "void"},      {"pegelChanged()", "void"},
      {"zuhoerenChanged()", "void"},     {"korbChanged()", "void"},         {"wartendChanged()", "void"},
      {"bereitChanged()", "void"},       {"uebernommenChanged()", "void"},  {"einstellungenChanged()", "void"},
      {"bereitschaftChanged()", "void"}, {"toastChanged()", "void"},        {"hervorChanged()", "void"},
      {"wellenChanged()", "void"},       {"meldungTextChanged()", "void"},  {"geraeteChanged()", "void"},
      {"schluesselChanged()", "void"},   {"verbrauchChanged()", "void"},    {"fensterChanged()", "void"},
      {"alteAppChanged()", "void"},      {"kleinChanged()", "void"},        {"cloudChanged()", "void"},
      {"meldung(QString,QString)", "void"}, {"fensterWunsch(bool)", "void"}, {"umbenannt(QString,QString)", "void"},
      {"_sig_aenderung()", "void"},      {"_sig_zustand(QString)", "void"}, {"_sig_meldung(QString,QString)", "void"},
      {"_sig_fertig(QString,QVariant)", "void"}, {"_sig_klein(double)", "void"}, {"_sig_alte_ende()", "void"},
      {"_sig_cloud(QString)", "void"}};
  EXPECT_EQ(eigene(QMetaMethod::Signal), erwartet);
}

// Both forms of `uebernehmen` stand: QML may pass the text alone.
TEST(Oberflaeche, SlotsHaveTheirSignaturesAndResults) {
  const std::map<std::string, std::string> erwartet = {
    {"alte_app_trotzdem()", "void"},
    {"alte_app_beenden()", "void"},
    {"alte_app_autostart_entfernen()", "void"},
    {"kleines_modell_laden()", "void"},
    {"aktivieren()", "void"},
    {"toast_schliessen()", "void"},
    {"toast_handlung()", "QString"},
    {"hervorheben(QString)", "void"},
    {"modell_laden_abbrechen()", "void"},
    {"titel_modell_vorladen()", "void"},
    {"kacheln_fuer(QString,bool)", "QVariantList"},
    {"detail_fuer(QString)", "QVariantMap"},
    {"anzahlOffen()", "int"},
    {"zuhoeren_setzen(bool)", "void"},
    {"lauschen_umschalten()", "QString"},
    {"jetzt_sprechen()", "void"},
    {"aufnahme_starten()", "void"},
    {"diktieren()", "void"},
    {"aufnahme_beenden()", "void"},
    {"aufnahme_verwerfen()", "void"},
    {"schreiben(QString)", "bool"},
    {"neu_getippt(QString)", "bool"},
    {"uebernehmen(QString,QString)", "bool"},
    {"uebernehmen(QString)", "bool"},
    {"istUebernommen(QString)", "bool"},
    {"prioritaet_setzen(QString,int)", "void"},
    {"prio_anzeige_setzen(QString,int)", "void"},
    {"erledigt_setzen(QString,bool)", "void"},
    {"titel_setzen(QString,QString)", "void"},
    {"text_setzen(QString,QString)", "void"},
    {"text_aendern(QString,QString)", "void"},
    {"texte_speichern()", "void"},
    {"loeschen(QString)", "void"},
    {"papierkorb(QString)", "void"},
    {"rueckgaengig()", "void"},
    {"korb_vergessen()", "void"},
    {"kopieren(QString)", "bool"},
    {"ordner_zeigen(QString)", "void"},
    {"ordner_oeffnen()", "void"},
    {"weitergeben(QString,QString,QString)", "bool"},
    {"einstellung_setzen(QString,QVariant)", "void"},
    {"farbe_setzen(int,int)", "void"},
    {"zoom_schritt(int)", "void"},
    {"willkommen_verstanden()", "void"},
    {"einfuehrung_fertig(bool)", "void"},
    {"hintergrund_hinweis_gesehen()", "void"},
    {"handlung(int)", "QString"},
    {"vorwaermen()", "void"},
    {"ton_testen()", "void"},
    {"einstellungen_sichtbar(bool)", "void"},
    {"mikrofon_gewaehlt(int)", "void"},
    {"mikrofon_automatisch_waehlen()", "void"},
    {"ausgabe_gewaehlt(int)", "void"},
    {"sprache_gewaehlt(int)", "void"},
    {"pfad_setzen(int,QString)", "void"},
    {"ordner_inhalt(QString)", "QVariantMap"},
    {"schluessel_setzen(QString)", "void"},
    {"schluessel_pruefen()", "void"},
    {"schluessel_entfernen()", "void"},
    {"verbrauch_sichtbar(bool)", "void"},
    {"verbrauch_reiter(bool)", "void"},
    {"verbrauch_wahl(int,int)", "void"},
    {"verbrauch_diktate_mehr()", "void"},
    {"fenster_oeffnen()", "void"},
    {"fenster_zu()", "void"},
    {"schliessen_fragen()", "bool"},
    {"fenster_lage_merken(int,int,int,int,bool)", "void"},
    {"schliessen()", "void"},
    {"_selbststart()", "void"},
    {"_alte_app_takt()", "void"},
    {"_klein_fortschritt(double)", "void"},
    {"_cloud_konto_neu()", "void"},
    {"_cloud_zustand_da(QString)", "void"},
    {"_neu_laden_bald()", "void"},
    {"_neu_laden()", "void"},
    {"_fertig(QString,QVariant)", "void"},
    {"_zustand_da(QString)", "void"},
    {"_pegel_ablesen()", "void"},
    {"_laufzeit_ticken()", "void"},
    {"_dienst_meldung(QString,QString)", "void"},
    {"_toast_ablaufen()", "void"},
    {"_hervorhebung_ablaufen()", "void"},
    {"_pruef_vergessen()", "void"},
    {"_geraete_lesen()", "void"},
    {"_verbrauch_messen()", "void"},
  };
  EXPECT_EQ(eigene(QMetaMethod::Slot), erwartet);
}

}  // namespace
}  // namespace quorvel::sprachnotizen_bruecke
