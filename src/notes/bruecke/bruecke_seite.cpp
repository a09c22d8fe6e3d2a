// The slots whose work belongs to the dashboard page's parts: listening and
// recording, typed notes, editing, trash, sharing, settings, devices, keys,
// usage, the own window, the older notes app, the small wake model and the
// notes cloud. Until they are built each answers its empty result: nothing
// changes, and QML gets false, 0, the empty text, list or map.
#include "notes/bruecke/sprachnotizen_bruecke.h"
#include "notes/cloud/dienst.h"

namespace quorvel::sprachnotizen_bruecke {

void SprachnotizenBruecke::alte_app_trotzdem() noexcept {}
void SprachnotizenBruecke::alte_app_beenden() noexcept {}
void SprachnotizenBruecke::alte_app_autostart_entfernen() noexcept {}
void SprachnotizenBruecke::kleines_modell_laden() noexcept {}
void SprachnotizenBruecke::toast_schliessen() noexcept {}
QString SprachnotizenBruecke::toast_handlung() noexcept { return {}; }
void SprachnotizenBruecke::hervorheben(const QString&) noexcept {}
void SprachnotizenBruecke::modell_laden_abbrechen() noexcept {}
void SprachnotizenBruecke::titel_modell_vorladen() noexcept {}
void SprachnotizenBruecke::zuhoeren_setzen(bool) noexcept {}
QString SprachnotizenBruecke::lauschen_umschalten() noexcept { return {}; }
void SprachnotizenBruecke::jetzt_sprechen() noexcept {}
void SprachnotizenBruecke::aufnahme_starten() noexcept {}
void SprachnotizenBruecke::diktieren() noexcept {}
void SprachnotizenBruecke::aufnahme_beenden() noexcept {}
void SprachnotizenBruecke::aufnahme_verwerfen() noexcept {}
bool SprachnotizenBruecke::schreiben(const QString&) noexcept { return false; }
bool SprachnotizenBruecke::neu_getippt(const QString&) noexcept { return false; }
bool SprachnotizenBruecke::uebernehmen(const QString&, const QString&) noexcept { return false; }
void SprachnotizenBruecke::prioritaet_setzen(const QString&, int) noexcept {}
void SprachnotizenBruecke::prio_anzeige_setzen(const QString&, int) noexcept {}
void SprachnotizenBruecke::erledigt_setzen(const QString&, bool) noexcept {}
void SprachnotizenBruecke::titel_setzen(const QString&, const QString&) noexcept {}
void SprachnotizenBruecke::text_setzen(const QString&, const QString&) noexcept {}
void SprachnotizenBruecke::text_aendern(const QString&, const QString&) noexcept {}
void SprachnotizenBruecke::texte_speichern() noexcept {}
void SprachnotizenBruecke::loeschen(const QString&) noexcept {}
void SprachnotizenBruecke::papierkorb(const QString&) noexcept {}
void SprachnotizenBruecke::rueckgaengig() noexcept {}
void SprachnotizenBruecke::korb_vergessen() noexcept {}
bool SprachnotizenBruecke::kopieren(const QString&) noexcept { return false; }
void SprachnotizenBruecke::ordner_zeigen(const QString&) noexcept {}
void SprachnotizenBruecke::ordner_oeffnen() noexcept {}
bool SprachnotizenBruecke::weitergeben(const QString&, const QString&, const QString&) noexcept { return false; }
void SprachnotizenBruecke::einstellung_setzen(const QString&, const QVariant&) noexcept {}
void SprachnotizenBruecke::farbe_setzen(int, int) noexcept {}
void SprachnotizenBruecke::zoom_schritt(int) noexcept {}
void SprachnotizenBruecke::willkommen_verstanden() noexcept {}
void SprachnotizenBruecke::einfuehrung_fertig(bool) noexcept {}
void SprachnotizenBruecke::hintergrund_hinweis_gesehen() noexcept {}
QString SprachnotizenBruecke::handlung(int) noexcept { return {}; }
void SprachnotizenBruecke::vorwaermen() noexcept {}
void SprachnotizenBruecke::ton_testen() noexcept {}
void SprachnotizenBruecke::einstellungen_sichtbar(bool) noexcept {}
void SprachnotizenBruecke::mikrofon_gewaehlt(int) noexcept {}
void SprachnotizenBruecke::mikrofon_automatisch_waehlen() noexcept {}
void SprachnotizenBruecke::ausgabe_gewaehlt(int) noexcept {}
void SprachnotizenBruecke::sprache_gewaehlt(int) noexcept {}
void SprachnotizenBruecke::pfad_setzen(int, const QString&) noexcept {}
QVariantMap SprachnotizenBruecke::ordner_inhalt(const QString&) noexcept { return {}; }
void SprachnotizenBruecke::schluessel_setzen(const QString&) noexcept {}
void SprachnotizenBruecke::schluessel_pruefen() noexcept {}
void SprachnotizenBruecke::schluessel_entfernen() noexcept {}
void SprachnotizenBruecke::verbrauch_reiter(bool) noexcept {}
void SprachnotizenBruecke::verbrauch_wahl(int, int) noexcept {}
void SprachnotizenBruecke::verbrauch_diktate_mehr() noexcept {}
void SprachnotizenBruecke::fenster_oeffnen() noexcept {}
void SprachnotizenBruecke::fenster_zu() noexcept {}
bool SprachnotizenBruecke::schliessen_fragen() noexcept { return false; }
void SprachnotizenBruecke::fenster_lage_merken(int, int, int, int, bool) noexcept {}
void SprachnotizenBruecke::_selbststart() noexcept {}
void SprachnotizenBruecke::_alte_app_takt() noexcept {}
void SprachnotizenBruecke::_klein_fortschritt(double) noexcept {}
void SprachnotizenBruecke::_cloud_konto_neu() noexcept {}
void SprachnotizenBruecke::_cloud_zustand_da(const QString&) noexcept {}
void SprachnotizenBruecke::_neu_laden_bald() noexcept {}
void SprachnotizenBruecke::_neu_laden() noexcept {}
void SprachnotizenBruecke::_fertig(const QString&, const QVariant&) noexcept {}
void SprachnotizenBruecke::_zustand_da(const QString&) noexcept {}
void SprachnotizenBruecke::_pegel_ablesen() noexcept {}
void SprachnotizenBruecke::_laufzeit_ticken() noexcept {}
void SprachnotizenBruecke::_dienst_meldung(const QString&, const QString&) noexcept {}
void SprachnotizenBruecke::_toast_ablaufen() noexcept {}
void SprachnotizenBruecke::_geraete_lesen() noexcept {}
void SprachnotizenBruecke::_verbrauch_messen() noexcept {}
void SprachnotizenBruecke::_sitzungsende() noexcept {}
std::unique_ptr<sprachnotizen::notizen_cloud::CloudAbgleich> SprachnotizenBruecke::_cloud_standard(
    const std::filesystem::path&, std::function<void()>, std::function<void(const std::string&)>) {
  return nullptr;
}

}  // namespace quorvel::sprachnotizen_bruecke
