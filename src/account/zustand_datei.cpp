#include <atomic>
#include <optional>
#include <string>
#include <utility>

#include "account/account.h"
#include "account/kontoablage.h"
#include "account/lesebuendel.h"
#include "account/zustand_intern.h"
#include "account/dpapi_schutz.h"
#include "account/konstanten.h"
#include "core/file_ops.h"
#include "core/json_text.h"
#include "core/logging.h"
#include "platform/file_identity.h"

// account.bin: the state record as one JSON object ("v" first, then the
// fields), protected for this user under the program's entropy, replaced
// atomically with its mirror, and read through a cache, since unprotecting
// it at every dictation would make the interface hang.
namespace quorvel::account {

namespace intern {

namespace {
std::atomic<std::uint64_t> schreibstand_{0};
}  // namespace

StateLock& state_lock() {
  static StateLock m;
  return m;
}

std::uint64_t schreibstand() noexcept { return schreibstand_.load(); }

void schreibstand_weiter() noexcept { schreibstand_.fetch_add(1); }

std::filesystem::path state_path() { return kontoablage::ordner() / "account.bin"; }

std::function<bool()>& session_write_guard() { return _session_write_context().guard; }

}  // namespace intern

namespace {

namespace fs = std::filesystem;

constexpr int STATE_VER = 1;
constexpr const char* FEHLT = "fehlt";
constexpr const char* KAPUTT = "kaputt";

using Ergebnis = std::pair<std::optional<AccountState>, std::string>;

void log_zeile(const std::string& text) noexcept {
  try {
    logging::get("konto").warning("{}", text);
  } catch (...) {
  }
}

// One status query.
Dateistempel stempel_von(const fs::path& pfad) noexcept {
  std::error_code fehler;
  const auto id = platform::file_identity(pfad, fehler);
  if (id) {
    return Dateistempel{.da = true, .fehlt = false, .geraet = id->device, .knoten = id->inode, .groesse = id->size,
                        .mtime_ns = id->mtime_ns};
  }
  if (fehler == std::errc::no_such_file_or_directory) {
    return Dateistempel{.da = false, .fehlt = true, .geraet = 0, .knoten = 0, .groesse = 0, .mtime_ns = 0};
  }
  return {};
}

// The read cache: the last state parsed, with the path and stamp it came
// from. Guarded by its own leaf lock; failures are never cached.
struct Cache {
  fs::path pfad;
  Dateistempel stempel;
  AccountState zustand;
};
std::mutex zs_lock;
std::optional<Cache> zs_eintrag;
std::uint64_t zs_stand = 0;

// The outcome last logged; under the state lock.
std::string letzter_lesestand;

// Without any data protection here a state is never written (a readable
// account.bin would hand the session to anyone who can read the profile):
// it is kept for this run instead, so a sign-in is not silently lost while
// the server keeps its session. Under the state lock.
std::optional<AccountState> laufzustand;
std::atomic<bool> ohne_schutz_gemeldet{false};

// The state in the plain text of account.bin; raises for whatever the
// reader refuses.
AccountState zustand_aus(const std::string& klar) {
  Json obj = json_text::parse(klar);
  if (obj.is_object()) obj.erase("v");
  return aus_json(obj);
}

// A mirror replaces the main file only when it reads as a whole state: one
// field of the wrong type would sign the user out and the good file be gone.
bool konto_lesbar(const std::string& roh) {
  try {
    const auto klar = geraete_schutz::_entschluessele(roh).first;
    if (!klar) return false;
    (void)zustand_aus(*klar);
    return true;
  } catch (...) {
    return false;
  }
}

Ergebnis lies_platte(const fs::path& pfad) {
  const std::lock_guard lock(intern::state_lock());
  std::string roh;
  try {
    if (!kontoablage::uebernehmen(pfad, konto_lesbar).empty()) intern::schreibstand_weiter();
    if (const auto ec = file_ops::read(pfad, roh)) {
      if (ec != std::errc::no_such_file_or_directory) return {std::nullopt, KAPUTT};
      bool spiegel = false;
      try {
        spiegel = kontoablage::spiegel_liegt(pfad);
      } catch (...) {
      }
      return {std::nullopt, spiegel ? KAPUTT : FEHLT};
    }
  } catch (...) {
    return {std::nullopt, KAPUTT};
  }
  if (roh.empty()) return {std::nullopt, KAPUTT};
  const auto [klar, form] = geraete_schutz::_entschluessele(roh);
  if (!klar) return {std::nullopt, KAPUTT};
  AccountState st;
  try {
    st = zustand_aus(*klar);
  } catch (...) {
    return {std::nullopt, KAPUTT};
  }
  if (form != geraete_schutz::DPAPI_NEU && geraete_schutz::dpapi_verfuegbar()) {
    log_zeile("account.bin lag als '" + form + "' vor - wird neu verschluesselt");
    save_state(st);
  }
  return {std::move(st), ""};
}

Ergebnis lies_roh(const fs::path& pfad, const Dateistempel& vorher) {
  const std::lock_guard lock(intern::state_lock());
  std::uint64_t stand = 0;
  {
    const std::lock_guard zs(zs_lock);
    if (vorher.da && zs_eintrag && zs_eintrag->pfad == pfad && zs_eintrag->stempel == vorher) {
      return {zs_eintrag->zustand, ""};
    }
    stand = zs_stand;
  }
  Ergebnis e = lies_platte(pfad);
  if (e.first && vorher.da) {
    const Dateistempel jetzt = stempel_von(pfad);
    const std::lock_guard zs(zs_lock);
    if (zs_stand == stand && jetzt == vorher) zs_eintrag = Cache{pfad, vorher, *e.first};
  }
  return e;
}

void protokolliere_lesestand(const Ergebnis& e) {
  const std::string ausgang = !e.first ? (e.second.empty() ? KAPUTT : e.second)
                                       : (e.first->refresh_token.empty() ? "leer" : "ok");
  if (ausgang == letzter_lesestand) return;
  letzter_lesestand = ausgang;
  log_zeile(ausgang == "ok" ? "Zustand gelesen: Sitzung vorhanden" : "Zustand gelesen: LEER (Grund: " + ausgang + ")");
}

Ergebnis lies_zustand_geschuetzt() {
  const std::lock_guard lock(intern::state_lock());
  if (laufzustand) return {*laufzustand, ""};
  auto& b = intern::buendel();
  // One look at the file serves the bundle, the cache and the read.
  const fs::path pfad = intern::state_path();
  const Dateistempel stempel = stempel_von(pfad);
  if (b.aktiv) {
    if (b.ergebnis && b.ergebnis->schreibstand == intern::schreibstand() && stempel.gueltig() &&
        stempel == b.ergebnis->stempel) {
      return {b.ergebnis->zustand, b.ergebnis->grund};
    }
  }
  Ergebnis e = lies_roh(pfad, stempel);
  protokolliere_lesestand(e);
  if (b.aktiv) {
    b.ergebnis = std::make_shared<const Lesung>(
        Lesung{.schreibstand = intern::schreibstand(), .zustand = e.first, .grund = e.second, .stempel = stempel});
  }
  return e;
}

void im_lauf_behalten(const AccountState& st, const std::function<bool()>& guard) {
  if (!ohne_schutz_gemeldet.exchange(true)) {
    log_zeile("Zustand nur im Speicher: kein Datenschutz auf diesem System, gilt bis zum Programmende");
  }
  intern::zs_verwerfen();
  {
    const std::lock_guard lock(intern::state_lock());
    if (guard && !guard()) return;
    intern::schreibstand_weiter();
    // Exactly what a file would give back.
    laufzustand = aus_json(als_json(st));
  }
  intern::zs_verwerfen();
}

}  // namespace

namespace intern {

void zs_verwerfen() {
  const std::lock_guard lock(zs_lock);
  zs_eintrag.reset();
  ++zs_stand;
}

void laufzustand_vergessen() {
  const std::lock_guard lock(state_lock());
  laufzustand.reset();
}

Dateistempel zustand_stempel() noexcept {
  try {
    return stempel_von(state_path());
  } catch (...) {
    return {};
  }
}

// Without a usable data folder there is no account file to read either.
Ergebnis lies_zustand() {
  try {
    return lies_zustand_geschuetzt();
  } catch (...) {
    return {std::nullopt, KAPUTT};
  }
}

}  // namespace intern

bool anmeldung_nur_im_lauf() noexcept {
  try {
    const std::lock_guard lock(intern::state_lock());
    return laufzustand && laufzustand->is_logged_in();
  } catch (...) {
    return false;
  }
}

AccountState load_state() {
  auto e = intern::lies_zustand();
  return e.first ? std::move(*e.first) : AccountState{};
}

std::optional<AccountState> load_state_strict() {
  auto e = intern::lies_zustand();
  if (e.first) return std::move(e.first);
  if (e.second == FEHLT) return AccountState{};
  return std::nullopt;
}

void save_state(const AccountState& st, const std::function<bool()>& guard_arg) {
  try {
    const std::function<bool()> guard = guard_arg ? guard_arg : intern::session_write_guard();
    if (guard && !guard()) return;
    Json obj = Json::object();
    obj["v"] = STATE_VER;
    obj.update(als_json(st));
    std::optional<std::string> blob;
    try {
      blob = geraete_schutz::_dpapi_ruf(json_text::dump(obj), true, geraete_schutz::_entropie());
    } catch (const geraete_schutz::KeinDpapi&) {
      im_lauf_behalten(st, guard);
      return;
    }
    if (!blob) {
      log_zeile("Zustand NICHT gespeichert: DPAPI hat abgelehnt");
      return;
    }
    intern::zs_verwerfen();
    try {
      const std::lock_guard lock(intern::state_lock());
      if (!guard || guard()) {
        intern::schreibstand_weiter();
        kontoablage::schreibe_atomar(intern::state_path(), *blob);
      }
    } catch (...) {
    }
    intern::zs_verwerfen();
  } catch (...) {
  }
}

}  // namespace quorvel::account
