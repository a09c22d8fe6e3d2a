#include "files/konverter/ziele_tonwerk/dienste.h"
#include "files/tonwerk/vorlesen.h"

#include <algorithm>

// The seam's reading-aloud names for what the audio workshop does.
namespace quorvel::konverter::ziele_tonwerk {

std::size_t zeichen(const std::string& text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::vector<std::string> absaetze(const std::string& text) { return tonwerk::vorlesen::absaetze(text); }

std::vector<Teil> sprechbar(const std::vector<Teil>& teile) { return tonwerk::vorlesen::sprechbar(teile); }

std::string sprache_erkennen(const std::string& text, const std::string& standard) {
  return tonwerk::vorlesen::sprache_erkennen(text, standard);
}

std::unique_ptr<Sprachstrom> sprich_teile(std::vector<Teil> teile, std::shared_ptr<Sprecher> sprecher,
                                          std::string stimme, std::string sprache, double pause_s,
                                          const fehler::Abbruch& abbruch, std::function<void(double)> fortschritt) {
  return tonwerk::vorlesen::sprich_teile(std::move(teile), std::move(sprecher), std::move(stimme), std::move(sprache),
                                         pause_s, &abbruch, std::move(fortschritt));
}

std::vector<Teil> uebersetze_teile(const std::vector<Teil>& teile, const std::string& von, const std::string& nach,
                                   Uebersetzer& u, const fehler::Abbruch& abbruch,
                                   const std::function<void(double)>& fortschritt) {
  return tonwerk::vorlesen::uebersetze_teile(teile, von, nach, u, &abbruch, fortschritt);
}

}  // namespace quorvel::konverter::ziele_tonwerk
