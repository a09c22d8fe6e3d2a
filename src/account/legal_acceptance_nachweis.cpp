#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>
#include <mutex>

#include "account/konstanten.h"
#include "account/legal_acceptance.h"
#include "account/rechtsstand_sperre.h"
#include "account/signatur_ring.h"
#include "account/token_pruefung.h"
#include "account/zustand_intern.h"
#include "core/paths.h"

// The proof on the device: kept in account.bin, checked against the key
// ring and the build's constants only, so a start needs no network.
namespace quorvel::account::legal_acceptance {

namespace intern {
void angenommen(const std::string& subject, const Paar& paar);
std::uint64_t server_stand_gen() noexcept;
}  // namespace intern

namespace {

using Json = nlohmann::ordered_json;

std::string text_von(const Json& obj, const char* key) {
  const auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The verified payload of a proof; an empty object for anything that does
// not verify.
Json payload_von(const std::string& proof) {
  Json p = _verify_access_sig(proof);
  return p.is_object() ? p : Json::object();
}

// The state passed, or the one on disk; none when it cannot be read.
std::optional<AccountState> zustand(const AccountState* st) {
  if (st) return *st;
  return load_state_strict();
}

// The proof in `st` counts for its account as far as the device can tell;
// whether the server demands a new acceptance is asked apart.
bool nachweis_gilt(const AccountState& st) {
  const std::string subject = subject_id(st);
  const Json p = payload_von(st.legal_proof);
  if (!st.is_logged_in() || subject.empty()) return false;
  if (text_von(p, "purpose") != "legal-proof" || text_von(p, "sub") != subject) return false;
  // A number above 0: a boolean or a text is not one.
  const auto at = p.find("accepted_at");
  if (at == p.end() || !at->is_number() || !(at->get<double>() > 0)) return false;
  const std::string t = text_von(p, "terms_version");
  const std::string pv = text_von(p, "privacy_version");
  const Paar soll = soll_fassung(subject);
  const bool anders_als_soll = Paar(t, pv) != soll;
  if (t == TERMS_VERSION && pv == PRIVACY_VERSION) {
    const Paar digests{text_von(p, "terms_sha256"), text_von(p, "privacy_sha256")};
    if (std::find(DOCUMENT_HASH_PAIRS().begin(), DOCUMENT_HASH_PAIRS().end(), digests) == DOCUMENT_HASH_PAIRS().end()) {
      return false;
    }
  } else if (anders_als_soll && !(_nicht_aelter(t, TERMS_VERSION) && _nicht_aelter(pv, PRIVACY_VERSION))) {
    return false;
  }
  return !anders_als_soll || (_nicht_aelter(t, soll.first) && _nicht_aelter(pv, soll.second));
}

bool geprueft(const AccountState& st) { return nachweis_gilt(st) && !_server_verlangt_annahme(subject_id(st)); }

// Everything the verdict on the stored proof is drawn from besides the
// clock: the file's identity, this process's writes and takeovers of it, the
// remembered server state and the key ring.
struct Herkunft {
  Dateistempel stempel;
  std::uint64_t schreibstand = 0;
  std::uint64_t server = 0;
  std::uint64_t ring = 0;
  bool operator==(const Herkunft&) const = default;
};

// A dictation asks at the release and again before its delivery; the file
// read and the signature checks run again only once the origin moved or the
// wall clock left the span the verdict was drawn in: back before the check,
// or past the expiry of the token it read.
struct Urteil {
  Herkunft herkunft;
  double geprueft_um = 0;
  double gilt_bis = 0;
  bool gilt = false;
};
std::atomic<std::shared_ptr<const Urteil>> letztes_urteil;

Herkunft herkunft_jetzt() noexcept {
  return {account::intern::zustand_stempel(), account::intern::schreibstand(), intern::server_stand_gen(),
          signatur_ring::ring_stand()};
}

double ablauf(const AccountState& st) {
  // An expired or missing token has nothing left to expire.
  const Json p = verify_access(st.access_token);
  return p.is_object() ? p.at("exp").get<double>() : std::numeric_limits<double>::infinity();
}

// The verdict on the proof in account.bin. Taken before the read, the
// origin can only be older than what was read, so a change during the check
// makes the next call check again. An unreadable file is never kept.
bool geprueft_auf_platte() {
  const Herkunft herkunft = herkunft_jetzt();
  const double jetzt = wand_jetzt();
  if (const auto u = letztes_urteil.load(); u && herkunft.stempel.gueltig() && u->herkunft == herkunft &&
                                            jetzt >= u->geprueft_um && jetzt < u->gilt_bis) {
    return u->gilt;
  }
  const auto z = load_state_strict();
  if (!z) return false;
  const bool gilt = geprueft(*z);
  if (herkunft.stempel.gueltig()) {
    letztes_urteil.store(std::make_shared<const Urteil>(Urteil{herkunft, jetzt, ablauf(*z), gilt}));
  }
  return gilt;
}

struct Identitaet {
  std::string sub;
  std::string sid;
  std::string terms;
  std::string privacy;
  bool operator==(const Identitaet&) const = default;
};

std::atomic<std::shared_ptr<const Identitaet>> vorschau_besitzer;

std::optional<Identitaet> identitaet(const std::optional<AccountState>& st) {
  if (!st || !st->is_logged_in()) return std::nullopt;
  const Json p = st->_signed_payload();
  if (!p.is_object()) return std::nullopt;
  Identitaet id{text_von(p, "sub"), text_von(p, "sid"), TERMS_VERSION, PRIVACY_VERSION};
  if (id.sub.empty() || id.sid.empty()) return std::nullopt;
  return id;
}

}  // namespace

std::string subject_id(const AccountState& state) {
  try {
    return text_von(state._signed_payload(), "sub");
  } catch (...) {
    return {};
  }
}

std::string subject_id(const std::optional<AccountState>& state) { return state ? subject_id(*state) : std::string(); }

bool cached_accepted(const AccountState* st) noexcept {
  try {
    if (!st) return geprueft_auf_platte();
    const auto z = zustand(st);
    return z && geprueft(*z);
  } catch (...) {
    return false;
  }
}

bool store_proof(const std::string& proof, const std::string& field, const std::string& purpose,
                 const std::string& expected_subject) {
  const Json p = payload_von(proof);
  if (field != "legal_proof" && field != "sync_proof") return false;
  if (text_von(p, "purpose") != purpose || expected_subject.empty() || text_von(p, "sub") != expected_subject) {
    return false;
  }
  const std::lock_guard lock(account::intern::state_lock());
  auto st = load_state_strict();
  if (!st || !st->is_logged_in() || subject_id(*st) != expected_subject) return false;
  AccountState neu = *st;
  (field == "legal_proof" ? neu.legal_proof : neu.sync_proof) = proof;
  save_state(neu);
  const auto zurueck = load_state_strict();
  return zurueck && subject_id(*zurueck) == expected_subject &&
         (field == "legal_proof" ? zurueck->legal_proof : zurueck->sync_proof) == proof;
}

bool _mark_accepted(const std::string& terms_version, const std::string& privacy_version,
                    const std::string& expected_subject, const std::string& proof) {
  if (Paar(terms_version, privacy_version) != soll_fassung(expected_subject)) return false;
  // A proof the check would refuse never replaces the stored one: the
  // candidate is judged first, under the same hold as the write.
  {
    const std::lock_guard lock(account::intern::state_lock());
    const auto st = load_state_strict();
    if (!st) return false;
    AccountState kandidat = *st;
    kandidat.legal_proof = proof;
    if (!nachweis_gilt(kandidat)) return false;
    if (!store_proof(proof, "legal_proof", "legal-proof", expected_subject)) return false;
  }
  intern::angenommen(expected_subject, {terms_version, privacy_version});
  const bool gilt = cached_accepted();
  if (gilt) rechtsstand_sperre::freigeben();
  return gilt;
}

bool local_access_allowed(const AccountState* st) noexcept {
  try {
    if (!st) return geprueft_auf_platte() || development_preview_active(nullptr);
    const auto z = zustand(st);
    return z && (geprueft(*z) || development_preview_active(&*z));
  } catch (...) {
    return false;
  }
}

bool local_access_allowed() noexcept { return local_access_allowed(nullptr); }

std::string sperrgrund(const AccountState* st) noexcept {
  try {
    const auto z = zustand(st);
    if (!z || !z->is_logged_in()) return {};
    if (!geprueft(*z)) return "annehmen";
    if (rechtsstand_sperre::gesperrt()) return "aktualisieren";
    return {};
  } catch (...) {
    return {};
  }
}

bool development_preview_available() noexcept { return paths::ist_livemodus(); }

bool development_preview_active(const AccountState* st) noexcept {
  try {
    if (!development_preview_available()) return false;
    const auto besitzer = vorschau_besitzer.load();
    if (!besitzer) return false;
    const auto id = identitaet(zustand(st));
    return id && *id == *besitzer;
  } catch (...) {
    return false;
  }
}

bool start_development_preview(const std::string& expected_subject) noexcept {
  try {
    if (!development_preview_available()) return false;
    const auto id = identitaet(load_state_strict());
    if (!id || id->sub != expected_subject) return false;
    vorschau_besitzer.store(std::make_shared<const Identitaet>(*id));
    return true;
  } catch (...) {
    return false;
  }
}

void stop_development_preview() noexcept { vorschau_besitzer.store(nullptr); }

}  // namespace quorvel::account::legal_acceptance
