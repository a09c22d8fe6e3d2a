#include "dictation/injection/injector/injektor_kunde.h"

#include "dictation/injection/injector/modifikatoren.h"

namespace quorvel::injector {

std::string InjektorKunde::methode() const { return injektor_.method; }
std::string InjektorKunde::grund() const { return injektor_.grund; }
void InjektorKunde::blockiere(const std::string& grund) { injektor_._blockiere(grund); }

void InjektorKunde::entblocke() {
  injektor_.blocked = false;
  injektor_.grund.clear();
}

void InjektorKunde::zugestellt(std::size_t zeichen) {
  injektor_.bilanz->zugestellt(static_cast<std::int64_t>(zeichen));
}

bool InjektorKunde::weiche(const std::string& weg, const std::string& grund, std::size_t zeichen) {
  return injektor_._weiche(weg, grund, static_cast<std::int64_t>(zeichen));
}

bool InjektorKunde::modifier_frei(const std::string& wer) { return _modifier_frei(wer); }
void InjektorKunde::rest_in_ablage(bool liegt) { injektor_._rest_in_ablage = liegt; }
std::optional<std::string> InjektorKunde::bestellte_kopie() const { return injektor_._bestellte_kopie; }

}  // namespace quorvel::injector
