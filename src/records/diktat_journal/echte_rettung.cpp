#include "records/diktat_journal/rettungs_anschluss.h"

namespace quorvel::diktat_journal {

RettungsAnschluss echte_rettung() {
  RettungsAnschluss r;
  r.ordner = [] { return rettung::ordner(); };
  r.laufend_ordner = [] { return rettung::laufend_ordner(); };
  r.schreibe_wav = [](const std::filesystem::path& ziel, std::span<const float> audio, int sample_rate) {
    return rettung::schreibe_wav(ziel, audio, sample_rate);
  };
  r.uebernehmen = [](const std::filesystem::path& quelle, const Uebernahme& angaben) {
    return rettung::uebernehmen(quelle, angaben);
  };
  r.markiere_unsicher = [](const std::filesystem::path& pfad, const std::string& owner_key) {
    return rettung::markiere_unsicher(pfad, owner_key);
  };
  r._owner = [](const std::optional<std::string>& owner_key) { return rettung::_owner(owner_key); };
  r._speech_started_at = [](const nlohmann::ordered_json& value) { return rettung::_speech_started_at(value); };
  r._archiv_owner = [](const std::filesystem::path& archiv) { return rettung::_archiv_owner(archiv); };
  r._archiv_dauer = [](const std::filesystem::path& archiv, const std::string& owner_key) {
    return rettung::_archiv_dauer(archiv, owner_key);
  };
  return r;
}

}  // namespace quorvel::diktat_journal
