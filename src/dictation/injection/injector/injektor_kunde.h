#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "dictation/injection/injector/ablage_rettung.h"
#include "dictation/injection/injector/text_injector.h"

// The injector as the clipboard rescue and the ordered copy see it: its
// path, its verdict, its balance and the copy its paste path left behind.
namespace quorvel::injector {

class InjektorKunde : public AblageKunde {
 public:
  explicit InjektorKunde(TextInjector& injektor) : injektor_(injektor) {}

  std::string methode() const override;
  std::string grund() const override;
  void blockiere(const std::string& grund) override;
  void entblocke() override;
  void zugestellt(std::size_t zeichen) override;
  bool weiche(const std::string& weg, const std::string& grund, std::size_t zeichen) override;
  bool modifier_frei(const std::string& wer) override;
  void rest_in_ablage(bool liegt) override;
  std::optional<std::string> bestellte_kopie() const override;

 private:
  TextInjector& injektor_;
};

}  // namespace quorvel::injector
