// The folder picker, the cloud recognition key, the usage view, the own window
// and closing, the older notes app, the small wake model and the notes cloud.
// Slots not yet filled answer their empty result.
#include "notes/bruecke/sprachnotizen_bruecke.h"
#include "notes/cloud/dienst.h"

namespace quorvel::sprachnotizen_bruecke {

void SprachnotizenBruecke::alte_app_trotzdem() noexcept {}
void SprachnotizenBruecke::alte_app_beenden() noexcept {}
void SprachnotizenBruecke::alte_app_autostart_entfernen() noexcept {}
void SprachnotizenBruecke::kleines_modell_laden() noexcept {}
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
void SprachnotizenBruecke::_alte_app_takt() noexcept {}
void SprachnotizenBruecke::_klein_fortschritt(double) noexcept {}
void SprachnotizenBruecke::_cloud_konto_neu() noexcept {}
void SprachnotizenBruecke::_cloud_zustand_da(const QString&) noexcept {}
void SprachnotizenBruecke::_verbrauch_messen() noexcept {}
void SprachnotizenBruecke::_sitzungsende() noexcept {}
std::unique_ptr<sprachnotizen::notizen_cloud::CloudAbgleich> SprachnotizenBruecke::_cloud_standard(
    const std::filesystem::path&, std::function<void()>, std::function<void(const std::string&)>) {
  return nullptr;
}
void SprachnotizenBruecke::_alte_fertig(const QString&, const QVariant&) noexcept {}
void SprachnotizenBruecke::_klein_fertig(const QVariant&) noexcept {}
void SprachnotizenBruecke::_umzug_fertig(const QVariant&) noexcept {}
void SprachnotizenBruecke::_klein_pruefen() noexcept {}
void SprachnotizenBruecke::_schluessel_lesen() noexcept {}
bool SprachnotizenBruecke::_alte_haelt_auf() noexcept { return false; }

}  // namespace quorvel::sprachnotizen_bruecke
