#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

// The last level of the delivery chain and the ordered clipboard: a rest
// that no path delivered goes into the clipboard (and, in a one-shot
// dictation, in with the injector's own Ctrl+V), and the finished dictation
// stays in the clipboard only when the user ordered it there.
namespace quorvel::injector {

// What the rescue and the ordered copy need of the delivery they work for.
class AblageKunde {
 public:
  virtual ~AblageKunde() = default;
  virtual std::string methode() const = 0;  // "paste", "type" or "sendinput"
  virtual std::string grund() const = 0;
  virtual void blockiere(const std::string& grund) = 0;
  // The rest arrived after all: the earlier verdict is refuted.
  virtual void entblocke() = 0;
  virtual void zugestellt(std::size_t zeichen) = 0;
  // The path switch; false when forced-path mode refuses it.
  virtual bool weiche(const std::string& weg, const std::string& grund, std::size_t zeichen) = 0;
  virtual bool modifier_frei(const std::string& wer) = 0;
  virtual void rest_in_ablage(bool liegt) = 0;
  // The dictation text the paste path already left in the clipboard.
  virtual std::optional<std::string> bestellte_kopie() const = 0;
};

// Presses Ctrl+V and watches the target: true when it picked the paste up,
// false when it took nothing, none when it gave no statement. Raises when
// the keys did not all go out.
using StrgV = std::function<std::optional<bool>()>;

// `rest` is exactly the part that did not arrive. True only when it reached
// the window through the clipboard and the own Ctrl+V; with
// `selbst_einfuegen` false (a stream, no target) it is only deposited.
bool _rette_in_zwischenablage(AblageKunde& kunde, const std::string& rest, bool selbst_einfuegen,
                              const StrgV& strg_v);

// Leaves `text` in the clipboard when the setting is on, cancelling every
// pending hand-back.
void _diktat_ablegen(AblageKunde& kunde, const std::string& text);

}  // namespace quorvel::injector
