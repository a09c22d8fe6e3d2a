// The voluntary cloud-sync consent with its signed proof, and the account's
// synced data sets. Every switch-on starts a new consent generation; the
// data paths open only while the consent is on and with a proof of the
// current generation, so a device still holding a proof from before a
// switch-off reads and writes nothing. The data sets belong to the
// generation they were written under: a switch-on starts empty, and the
// older data come back only when the user asks for them (the archive the
// signed state offers).
#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>

#include "konto/dienst_intern.h"
#include "konto/eingabe.h"
#include "konto/token.h"

namespace quorvel::konto {

namespace {

using nlohmann::json;

// The consent notice's version the devices show; a choice for another one
// is refused.
constexpr const char* VERSION = "2026-09-30-v1";
constexpr std::array<std::string_view, 3> NAMEN = {"history", "stats", "dict"};
// Writes that race on one row are tried again this often.
constexpr int VERSUCHE = 8;

// The generation whose data sets a switch-on may take over: the newest one
// holding data, while the generation in force has none of its own.
std::optional<int64_t> archiv(Kontext& k, const std::string& konto_id, const speicher::SyncZustimmung& z) {
  const auto g = k.db->sync_daten_generation(konto_id, z.generation);
  if (!g || (z.granted && *g == z.generation)) return std::nullopt;
  return g;
}

// A data write of the account that passed its consent check and is not
// stored yet; counted from before that check until the write is done.
class Offen {
 public:
  Offen(Kontext& k, std::string konto_id) : k_(k), konto_id_(std::move(konto_id)) {
    std::lock_guard lock(k_.sync_mutex);
    ++k_.sync_offen[konto_id_];
  }
  ~Offen() {
    std::lock_guard lock(k_.sync_mutex);
    if (auto it = k_.sync_offen.find(konto_id_); it != k_.sync_offen.end() && --it->second <= 0) k_.sync_offen.erase(it);
  }
  Offen(const Offen&) = delete;
  Offen& operator=(const Offen&) = delete;

 private:
  Kontext& k_;
  std::string konto_id_;
};

// Whether a switch-off still waits for writes that were let through under
// the consent before it.
bool aufraeumen_offen(Kontext& k, const std::string& konto_id, const speicher::SyncZustimmung& z) {
  if (z.granted) return false;
  std::lock_guard lock(k.sync_mutex);
  return k.sync_offen.contains(konto_id);
}

std::string beweis(Kontext& k, const std::string& konto_id, const speicher::SyncZustimmung& z, bool offen) {
  return token_signieren(k.ring, {{"purpose", "sync-proof"},
                                  {"sub", konto_id},
                                  {"version", VERSION},
                                  {"granted", z.granted},
                                  {"recorded_at", z.recorded_at},
                                  {"generation", z.generation},
                                  {"choice_generation", z.choice_generation},
                                  {"choice_revision", z.choice_revision},
                                  {"cleanup_pending", offen},
                                  {"legacy_archive_available", archiv(k, konto_id, z).has_value()}});
}

// The signed state; a switch-off whose clean-up is outstanding answers a
// choice with 202 and a state read with 200, both saying so.
Antwort stand_antwort(Kontext& k, const std::string& konto_id, const speicher::SyncZustimmung& z, bool wahl) {
  const bool offen = aufraeumen_offen(k, konto_id, z);
  return Antwort{wahl && offen ? 202 : 200,
                 {{"granted", z.granted},
                  {"version", VERSION},
                  {"proof", beweis(k, konto_id, z, offen)},
                  {"choice_revision", z.choice_revision},
                  {"cleanup_pending", offen},
                  {"generation", z.generation},
                  {"choice_generation", z.choice_generation}}};
}

bool ja(const json& body, const char* name) {
  const auto it = body.find(name);
  return it != body.end() && it->is_boolean() && it->get<bool>();
}

Antwort zustimmung_lesen(Kontext& k, const Anfrage& a) {
  auto wer = angemeldet(k, a);
  if (auto* f = std::get_if<Antwort>(&wer)) return *f;
  const auto& konto = std::get<Angemeldet>(wer).konto;
  return stand_antwort(k, konto.id, k.db->sync_zustimmung(konto.id), false);
}

Antwort zustimmung_setzen(Kontext& k, const Anfrage& a) {
  auto wer = angemeldet(k, a);
  if (auto* f = std::get_if<Antwort>(&wer)) return *f;
  const auto& konto = std::get<Angemeldet>(wer).konto;
  const auto granted = a.body.find("granted");
  const auto version = a.body.find("version");
  const auto sprache = a.body.find("language");
  std::optional<int64_t> generation;
  std::optional<int64_t> revision;
  if (granted == a.body.end() || !granted->is_boolean() || version == a.body.end() || *version != VERSION ||
      sprache == a.body.end() || (*sprache != "de" && *sprache != "en") ||
      !eingabe::ganzzahl(a.body, "expected_generation", generation) ||
      !eingabe::ganzzahl(a.body, "expected_choice_revision", revision))
    return fehler(400, "sync_choice_invalid");
  const bool an = granted->get<bool>();
  // The take-over of older data is only ever asked for with a switch-on.
  const bool uebernehmen = a.body.contains("import_legacy");
  if (uebernehmen && (!an || !ja(a.body, "import_legacy"))) return fehler(400, "sync_choice_invalid");
  if (an) {
    if (auto f = recht_fehlt(konto)) return *f;
    // A switch-on is a compare-and-set on the state the device showed.
    if (!generation || !revision) return fehler(400, "sync_choice_invalid");
  }
  for (int versuch = 0; versuch < VERSUCHE; ++versuch) {
    const auto z = k.db->sync_zustimmung(konto.id);
    if (generation && *generation != z.generation) return fehler(409, "sync_consent_conflict");
    if (an && *revision != z.choice_revision) return fehler(409, "sync_consent_conflict");
    // Off stays off: a repeated or resumed switch-off records nothing new.
    if (!an && !z.granted) return stand_antwort(k, konto.id, z, true);
    // A switch-on opens a new generation, so proofs from before a switch-off
    // never open the data again; a switch-off closes the one in force.
    const int64_t generation = an ? z.generation + 1 : z.generation;
    // The older data come along only when the state the device showed
    // offered them.
    std::optional<int64_t> aus;
    if (uebernehmen) {
      aus = archiv(k, konto.id, z);
      if (!aus) return fehler(409, "legacy_archive_unavailable");
    }
    speicher::SyncZustimmung neu{an, k.jetzt(), generation, generation, z.choice_revision + 1, z.stand + 1};
    if (k.db->sync_zustimmung_setzen(konto.id, neu, z.stand, aus)) return stand_antwort(k, konto.id, neu, true);
  }
  return fehler(409, "sync_consent_conflict");
}

// The account of a request whose sync proof is of the consent in force,
// and that consent's generation.
struct Freigabe {
  speicher::Konto konto;
  int64_t generation = 0;
};

// With `offen`, a write is counted from before the check on.
std::variant<Freigabe, Antwort> mit_freigabe(Kontext& k, const Anfrage& a, std::optional<Offen>* offen = nullptr) {
  auto wer = angemeldet(k, a);
  if (auto* f = std::get_if<Antwort>(&wer)) return *f;
  auto konto = std::get<Angemeldet>(wer).konto;
  if (offen) offen->emplace(k, konto.id);
  if (auto f = recht_fehlt(konto)) return *f;
  const auto z = k.db->sync_zustimmung(konto.id);
  const auto p = token_payload(k.ring, a.sync_proof);
  const auto gleich = [&](const char* name, const json& wert) {
    const auto it = p->find(name);
    return it != p->end() && *it == wert;
  };
  if (!z.granted || !p || !gleich("purpose", "sync-proof") || !gleich("sub", konto.id) || !gleich("version", VERSION) ||
      !gleich("granted", true) || !gleich("generation", json(z.generation)))
    return fehler(403, "sync_consent_required");
  return Freigabe{std::move(konto), z.generation};
}

std::optional<std::string> name_aus(const json& body) {
  const auto it = body.find("name");
  if (it == body.end() || !it->is_string()) return std::nullopt;
  const auto name = it->get<std::string>();
  if (std::find(NAMEN.begin(), NAMEN.end(), name) == NAMEN.end()) return std::nullopt;
  return name;
}

Antwort daten_lesen(Kontext& k, const Anfrage& a) {
  auto wer = mit_freigabe(k, a);
  if (auto* f = std::get_if<Antwort>(&wer)) return *f;
  const auto name = name_aus(a.body);
  if (!name) return fehler(400, "sync_name_invalid");
  const auto& f = std::get<Freigabe>(wer);
  const auto b = k.db->sync_blob(f.konto.id, f.generation, *name);
  if (!b) return Antwort{200, {{"blob", nullptr}, {"updated_at", 0}}};
  return Antwort{200, {{"blob", b->blob}, {"updated_at", b->updated_at}}};
}

Antwort daten_schreiben(Kontext& k, const Anfrage& a) {
  std::optional<Offen> offen;
  auto wer = mit_freigabe(k, a, &offen);
  if (auto* f = std::get_if<Antwort>(&wer)) return *f;
  const auto& konto_id = std::get<Freigabe>(wer).konto.id;
  const int64_t gen = std::get<Freigabe>(wer).generation;
  const auto name = name_aus(a.body);
  const auto blob = a.body.find("blob");
  std::optional<int64_t> updated_at;
  std::optional<int64_t> base_at;
  // A write names the copy it merged onto (0: none yet); one without it
  // would replace whatever another device stored meanwhile.
  if (!name || blob == a.body.end() || !blob->is_string() || !eingabe::ganzzahl(a.body, "updated_at", updated_at) ||
      !updated_at || !eingabe::ganzzahl(a.body, "base_at", base_at) || !base_at)
    return fehler(400, "sync_data_invalid");
  for (int versuch = 0; versuch < VERSUCHE; ++versuch) {
    const auto alt = k.db->sync_blob(konto_id, gen, *name);
    const int64_t alt_at = alt ? alt->updated_at : 0;
    // The device merged onto another copy than the one stored now: it
    // merges again instead of replacing another device's entries.
    if (*base_at != alt_at) return Antwort{200, {{"stale", true}, {"updated_at", alt_at}}};
    // Always later than the copy replaced, whatever the device's clock says.
    const int64_t neu_at = std::max(*updated_at, alt_at + 1);
    if (k.db->sync_blob_setzen(konto_id, gen, *name, blob->get_ref<const std::string&>(), neu_at, alt_at))
      return Antwort{200, {{"stale", false}, {"updated_at", neu_at}}};
  }
  const auto jetzt = k.db->sync_blob(konto_id, gen, *name);
  return Antwort{200, {{"stale", true}, {"updated_at", jetzt ? jetzt->updated_at : 0}}};
}

}  // namespace

std::vector<Pfad> pfade_sync() {
  return {
      {"GET", "/sync/consent", zustimmung_lesen},
      {"POST", "/sync/consent", zustimmung_setzen},
      {"GET", "/sync", daten_lesen},
      {"POST", "/sync", daten_schreiben},
  };
}

}  // namespace quorvel::konto
