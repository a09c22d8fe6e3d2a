#include "app/fenster/bruecke_konto.h"

#include <sys/stat.h>

#include <mutex>

#include "account/frische.h"
#include "account/konstanten.h"
#include "account/zustand_intern.h"
#include "core/text/utf8_text.h"
#include "core/zufall.h"

namespace quorvel::fenster::bruecke_konto {

DateiKennung datei_kennung() noexcept {
  DateiKennung k;
  try {
    k.schreibstand = account::intern::schreibstand();
    k.generation = account::_state_generation.load();
    struct stat st {};
    if (::stat(account::intern::state_path().c_str(), &st) == 0) {
      k.vorhanden = true;
      k.inode = static_cast<std::uint64_t>(st.st_ino);
      k.groesse = static_cast<std::uint64_t>(st.st_size);
      k.mtime_ns = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    }
  } catch (...) {
    // An unknown path reads as a missing file; the write count still tells.
  }
  return k;
}

std::string neuer_standard_name() { return std::string(STANDARD_PRAEFIX) + "-" + zufall::hex(3); }

bool ist_standard_name(std::string_view name) noexcept {
  return text::strip_utf8(name).substr(0, STANDARD_PRAEFIX.size()) == STANDARD_PRAEFIX;
}

namespace {

// (generation, identity, state) read together under the state lock.
SupportBesitz lesen_unter_sperre() {
  const std::lock_guard lock(account::intern::state_lock());
  SupportBesitz b;
  b.generation = account::_state_generation.load();
  const auto st = account::load_state_strict();
  if (st) {
    b.identitaet = account::session_identity(*st);
    b.stand = *st;
  }
  return b;
}

}  // namespace

SupportBesitz _support_owner_snapshot() {
  SupportBesitz b = lesen_unter_sperre();
  if (!b.stand) b.stand = account::AccountState{};
  return b;
}

bool _support_owner_current(const SupportBesitz& besitz) {
  const SupportBesitz jetzt = lesen_unter_sperre();
  return jetzt.stand && jetzt.generation == besitz.generation && jetzt.identitaet == besitz.identitaet;
}

void _support_send_gate(const SupportBesitz& besitz) {
  if (!_support_owner_current(besitz)) throw _SupportSessionChanged();
}

std::optional<account::AccountState> _support_owner_fresh(SupportBesitz& besitz) {
  _support_send_gate(besitz);
  if (besitz.identitaet.first.empty()) return besitz.stand;
  auto frisch = account::ensure_fresh(besitz.stand);
  // A renewal of the snapshot's own session may have moved the generation;
  // the same sub and sid, read with it under the lock, still pass.
  const SupportBesitz jetzt = lesen_unter_sperre();
  if (!jetzt.stand || jetzt.identitaet != besitz.identitaet) throw _SupportSessionChanged();
  besitz.generation = jetzt.generation;
  if (!frisch) return std::nullopt;
  if (account::session_identity(*frisch) != besitz.identitaet) throw _SupportSessionChanged();
  return frisch;
}

}  // namespace quorvel::fenster::bruecke_konto
