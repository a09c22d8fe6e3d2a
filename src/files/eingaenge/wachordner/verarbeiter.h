#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/eingaenge/wachordner/wachordner.h"
#include "files/konverter/ausfuehrung.h"

// The watched folder's processor: one media file becomes text through the
// converter's text target, beside its source, cancellable.
namespace quorvel::eingaenge::wachordner {

// What the processor needs of the converter core; tests hand in their own.
struct Umwandler {
  std::function<konverter::erkennung::Erkannt(const std::filesystem::path&)> erkenne;
  std::function<std::vector<konverter::ziele::Ziel>(const konverter::erkennung::Erkannt&)> ziele_fuer;
  std::function<konverter::ausfuehrung::Ergebnis(const konverter::ausfuehrung::Auftrag&,
                                                 const konverter::fehler::Abbruch&)>
      umwandeln;
};
// The converter of this program.
Umwandler echter_umwandler();

class KonverterVerarbeiter : public Verarbeiter {
 public:
  // The preferred target ids, best first.
  static constexpr std::array<std::string_view, 4> ZIEL_IDS{"text", "abschrift", "transkript", "v_text"};
  // Defaults: this program's converter and ZIEL_IDS (also for an empty list).
  explicit KonverterVerarbeiter(std::optional<Umwandler> daza = std::nullopt, std::vector<std::string> ziel_ids = {});

  // The target that makes text of this file, or none; detection errors pass.
  std::optional<konverter::ziele::Ziel> ziel_fuer(const std::string& pfad);
  // Raises KeinZiel before anything runs when no target qualifies; a cancel
  // through `abbruch` reaches the converter within 0.2 s.
  std::string verarbeite(const std::string& pfad, const std::function<bool()>& abbruch) override;

 private:
  const Umwandler& k();

  std::optional<Umwandler> daza_;
  std::vector<std::string> ids_;
};

}  // namespace quorvel::eingaenge::wachordner
