#include "dictation/triggers/zwischenablage/textform.h"

namespace quorvel::zwischenablage {

std::string tupel(const std::vector<std::uint32_t>& werte) {
  std::string out = "(";
  for (std::size_t i = 0; i < werte.size(); ++i) out += (i ? ", " : "") + std::to_string(werte[i]);
  return out + (werte.size() == 1 ? ",)" : ")");
}

const char* wahr(bool wert) { return wert ? "True" : "False"; }

}  // namespace quorvel::zwischenablage
