#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// What every phone-notes mailbox shares: the five operations the fetcher
// works through (one fetcher serves every cloud provider and the relay), the
// record of one inbox file and the error family. Qt-free; includes nothing
// of ours.
namespace quorvel::handy::briefkasten {

// Network, server or answer not in order; logged quietly by its catchers.
class BriefkastenFehler : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// No connection: offline, a time limit at the provider, a broken connection.
class NetzFehler : public BriefkastenFehler {
 public:
  using BriefkastenFehler::BriefkastenFehler;
};
// An answer body over the caller's cap ("Antwort zu gross"): the fetcher
// gives such an envelope up instead of stopping at it on every pass.
class AntwortZuGross : public BriefkastenFehler {
 public:
  using BriefkastenFehler::BriefkastenFehler;
};
// The browser sign-in reached its time limit.
class AnmeldungZeit : public BriefkastenFehler {
 public:
  using BriefkastenFehler::BriefkastenFehler;
};
// The user cancelled the sign-in.
class AnmeldungAbbruch : public BriefkastenFehler {
 public:
  using BriefkastenFehler::BriefkastenFehler;
};
// The stored access is no longer accepted: only a new sign-in or pairing
// helps. The one mailbox failure the user is shown.
class AnmeldungAbgelaufen : public BriefkastenFehler {
 public:
  using BriefkastenFehler::BriefkastenFehler;
};

// One file of an inbox, handed back only to the mailbox that listed it.
struct Eintrag {
  std::string name;
  // The provider's own handle of the file (empty where files go by name).
  std::string ref;
  // The listed size; none where the provider gives none (the relay).
  std::optional<std::int64_t> groesse;
  bool operator==(const Eintrag&) const = default;
};

// One PC's folder at a provider: `eingang/` holds the phone's envelopes,
// `quittung/<notiz_id>` the PC's empty receipts. Every failure raises a
// BriefkastenFehler.
class Briefkasten {
 public:
  virtual ~Briefkasten() = default;
  // The provider key ("nextcloud", "gdrive", "onedrive", "dropbox", "relay").
  virtual std::string_view kennung() const { return {}; }
  // Every file directly in the inbox, in the provider's order; a missing
  // inbox or folder is an empty list.
  virtual std::vector<Eintrag> liste_eingang() = 0;
  // The whole file, never a part: more than `max_bytes` raises.
  virtual std::string lade(const Eintrag& eintrag, std::size_t max_bytes) = 0;
  // A file already gone counts as removed.
  virtual void loesche(const Eintrag& eintrag) = 0;
  virtual void lege_quittung(const std::string& notiz_id) = 0;
  // Whether the PC's folder exists; creates nothing.
  virtual bool pruefe_ordner() = 0;
  // Asked during each request: true ends it with NetzFehler, so the owner's
  // stop reaches a request that hangs. A mailbox without requests of its own
  // may ignore it.
  virtual void setze_abbruch(std::function<bool()> abbrechen) { (void)abbrechen; }
};

}  // namespace quorvel::handy::briefkasten
