// The note list's reload and the live listening state, messages, toasts and the
// highlight, the settings' load, save and hand-over, readiness and listening
// control. Slots not yet filled answer their empty result.
#include "notes/bruecke/sprachnotizen_bruecke.h"

namespace quorvel::sprachnotizen_bruecke {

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
void SprachnotizenBruecke::sprache_gewaehlt(int) noexcept {}
void SprachnotizenBruecke::pfad_setzen(int, const QString&) noexcept {}
void SprachnotizenBruecke::_selbststart() noexcept {}
void SprachnotizenBruecke::_neu_laden_bald() noexcept {}
void SprachnotizenBruecke::_neu_laden() noexcept {}
void SprachnotizenBruecke::_fertig(const QString&, const QVariant&) noexcept {}
void SprachnotizenBruecke::_zustand_da(const QString&) noexcept {}
void SprachnotizenBruecke::_pegel_ablesen() noexcept {}
void SprachnotizenBruecke::_laufzeit_ticken() noexcept {}
void SprachnotizenBruecke::_dienst_meldung(const QString&, const QString&) noexcept {}
void SprachnotizenBruecke::_toast_ablaufen() noexcept {}
void SprachnotizenBruecke::_toast_zeigen(nlohmann::ordered_json, int) noexcept {}
void SprachnotizenBruecke::_einstellungen_uebernehmen(nlohmann::ordered_json, bool, bool) noexcept {}
void SprachnotizenBruecke::_einstellungen_sichern() noexcept {}

}  // namespace quorvel::sprachnotizen_bruecke
