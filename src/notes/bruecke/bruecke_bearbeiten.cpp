// Typed and phone notes, editing, trash and undo, copy, share and folders, the
// page's settings and hint actions, and the microphones and sound output.
// Slots not yet filled answer their empty result.
#include "notes/bruecke/sprachnotizen_bruecke.h"

namespace quorvel::sprachnotizen_bruecke {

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
void SprachnotizenBruecke::_geraete_lesen() noexcept {}
std::optional<nlohmann::ordered_json> SprachnotizenBruecke::_lokal(const std::string&, const nlohmann::ordered_json&) noexcept {
  return std::nullopt;
}
void SprachnotizenBruecke::_index_auffrischen() noexcept {}
void SprachnotizenBruecke::_geraete_takt() noexcept {}

}  // namespace quorvel::sprachnotizen_bruecke
