#include "notes/sprachnotizen/dienst/zustand.h"

#include "notes/sprachnotizen/dienst/umgebung.h"
#include "notes/sprachnotizen/hoeren/hoeren.h"

#include <exception>
#include <utility>

namespace quorvel::sprachnotizen::dienst {

std::string_view zustand_aus(const Zustandslage& l) {
  if (l.fehler && !l.fehler->empty()) return FEHLER;
  if (!l.lauf) return AUS;
  if (l.phase == hoeren::HOERT_ZU) return NIMMT_AUF;
  if (l.phase == hoeren::WERTET) return WERTET_AUS;
  if (l.an) return l.weck_laedt ? LAEDT : LAUSCHT_Z;
  return AUS;
}

Zustandsmelder::Zustandsmelder(std::function<void(const std::string&)> bei_zustand)
    : bei_zustand_(std::move(bei_zustand)), gemeldet_(AUS) {}

void Zustandsmelder::melden(const std::function<std::string()>& jetzt) {
  std::lock_guard halten(lock_);
  std::string z = jetzt();
  if (z == gemeldet_) return;
  gemeldet_ = z;
  // Set before the call: a state whose callback failed is not sent again.
  if (!bei_zustand_) return;
  try {
    bei_zustand_(z);
  } catch (const std::exception&) {
  }
}

}  // namespace quorvel::sprachnotizen::dienst
