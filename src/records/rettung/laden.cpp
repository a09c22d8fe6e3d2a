#include "core/diktat_codes.h"
#include "dictation/audio/ton_archiv.h"
#include "records/rettung/intern.h"

namespace quorvel::rettung {
namespace {

constexpr const char* FREMD = "Rettung gehört nicht zum aktiven Konto";

// Passes only while the entry still belongs to `owner_key` as the active
// owner; repeated after opening and after reading, so an account switch
// during a long read refuses the result.
void kontobindung_pruefen(const fs::path& pfad, const std::string& owner_key) {
  const bool gebunden = !owner_key.empty() && owner_key == _aktiver_owner() && _gehoert_aktivem_konto(pfad) &&
                        intern::lies_neben(pfad).value("owner_key", intern::Json()) == owner_key;
  if (!gebunden) throw Verweigert("Rettung gehört nicht mehr zum aktiven Konto");
}

Eintrag eigener(const fs::path& pfad, const char* sonst) {
  if (!_gehoert_aktivem_konto(pfad)) throw Verweigert(FREMD);
  auto eintrag = _eintrag(pfad);
  if (!eintrag) throw Verweigert(sonst);
  return std::move(*eintrag);
}

}  // namespace

Verweigert::Verweigert(const std::string& text)
    : std::system_error(std::make_error_code(std::errc::permission_denied), text), text_(text) {}

Ton lade(const fs::path& pfad) {
  constexpr const char* GESPERRT = "Rettung darf nicht automatisch wiederholt werden";
  const Eintrag e = eigener(pfad, GESPERRT);
  if (e.retry_unsafe || !diktat_codes::direkter_neuversuch(e.grund)) throw Verweigert(GESPERRT);
  return _lade_roh(pfad, e.owner_key);
}

Ton lade_original(const fs::path& pfad) { return _lade_roh(pfad, eigener(pfad, "Rettung ist nicht zugeordnet").owner_key); }

Ton _lade_roh(const fs::path& pfad, const std::string& owner_key) {
  kontobindung_pruefen(pfad, owner_key);
  Ton ton;
  if (pfad.filename().string().ends_with(".qva")) {
    ton.archiv = std::make_shared<aufnahme_speicher::TonArchiv>(
        pfad / "erkennung", _archiv_schluessel(pfad, owner_key), 16000, false);
    try {
      kontobindung_pruefen(pfad, owner_key);
    } catch (...) {
      ton.archiv->close();
      throw;
    }
    return ton;
  }
  const intern::WavKopf kopf = intern::wav_kopf(pfad);
  if (kopf.breite != 2) throw std::invalid_argument("unerwartete Bittiefe: " + std::to_string(kopf.breite * 8));
  ton.samples = intern::wav_samples(pfad, kopf);
  ton.sample_rate = kopf.rate;
  kontobindung_pruefen(pfad, owner_key);
  return ton;
}

}  // namespace quorvel::rettung
