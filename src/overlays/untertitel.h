#pragma once

#include <string>

// The live subtitle box beside the pill, as far as the dictation controller
// drives it: its phase and its text. The drawn box of the target feedback
// overlays replaces this record of what it would show.
namespace quorvel::ui::pill {
class Pill;
}

namespace quorvel::overlays {

class Untertitel {
 public:
  explicit Untertitel(ui::pill::Pill& pill) : pill_(pill) {}

  // Written before every phase call.
  bool aktiv = false;
  bool reduced_motion = false;

  // A new dictation: no text, phase "hoert".
  void start();
  // From "hoert" to "erkennt".
  void erkennen();
  // Back to idle; a box still listening or recognising is cancelled.
  void leerlauf();
  // While listening: what the preview adds to the fixed text.
  void vorschau(const std::string& text);
  // While listening: a recognised piece joins the fixed text.
  void teil(const std::string& text);
  // The improved text of the whole dictation in place of the pieces.
  void verbessern(const std::string& text);

  const std::string& phase() const { return phase_; }
  // The fixed text and, after it, the preview's new part.
  std::string text() const;
  ui::pill::Pill& pill() const { return pill_; }

 private:
  ui::pill::Pill& pill_;
  std::string phase_ = "leer";
  std::string fest_;
  std::string vorschau_;
};

}  // namespace quorvel::overlays
