#pragma once

#include "notes/cloud/abbildung.h"
#include "notes/sprachnotizen/typen.h"

#include <nlohmann/json_fwd.hpp>

#include <map>
#include <optional>
#include <set>
#include <string>

// The rules of one reconciliation pass, apart from its actions: what one
// cloud id needs, judged from the local note, the trash, the last shared
// state and the cloud's record; and the guard that holds back cloud
// deletions when many notes vanish from the folder at once.
namespace quorvel::sprachnotizen::notizen_cloud {

enum class Schritt {
  NICHTS,
  HOCH,            // upload
  KONFLIKT,        // both versions stay
  LOKAL_SETZEN,    // the cloud version over the unchanged local note
  LOKAL_NEU,       // a file from the cloud record
  LOKAL_IN_KORB,   // the local note into the folder's trash
  AUS_KORB,        // back from the folder's trash as the cloud version
  CLOUD_LOESCHEN,  // into the cloud's trash
};

struct Entscheidung {
  int zeile = 0;  // the row of the decision table, for logs and tests
  Schritt schritt = Schritt::NICHTS;
  std::optional<long long> basis_rev;  // of an upload
  bool wieder = false;                 // an upload brings the note back from the cloud's trash
  bool basis_aus_c = false;            // afterwards (or alone) the base entry comes from C
};

// The record's change number; missing, null or 0 count as 0.
long long rev_von(const nlohmann::ordered_json& satz);

// `lokal` the readable note with this id, `im_korb` whether the folder's
// trash holds it, `basis` the last shared state, `cloud` the valid record of
// this pass's list.
Entscheidung entscheiden(const typen::Notiz* lokal, bool im_korb, const std::optional<Basis>& basis,
                         const nlohmann::ordered_json* cloud, bool frisch, bool voll);

struct Waechter {
  std::set<std::string> schwund;
  long long aktiv = 0;
  bool auffaellig = false;
  std::set<std::string> sperre;  // ids not handled in this pass
};

Waechter waechter(const std::map<std::string, Basis>& basis, const std::set<std::string>& lokal,
                  const std::set<std::string>& gesperrt, const std::set<std::string>& korb,
                  const std::map<std::string, nlohmann::ordered_json>& cloud, bool unvollstaendig);

}  // namespace quorvel::sprachnotizen::notizen_cloud
