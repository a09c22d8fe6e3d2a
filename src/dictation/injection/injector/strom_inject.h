#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dictation/injection/injector/salat.h"
#include "dictation/injection/injector/zustell_tor.h"
#include "dictation/injection/zustellnachweis.h"
#include "platform/win32_types.h"

// One dictation in streamed insertion: the pieces arrive while the user
// still speaks and are typed at the cursor of the window in front. Key
// events are the one way in (their order holds); the session never presses
// Ctrl+V, since a piece typed after it could overtake a paste the target has
// not taken yet. The clipboard only keeps an open rest for the user. Before
// every piece it asks again what may have changed meanwhile: the legal
// terms, the target, the password guard and the salad check; a tail that
// may still grow into garbled output waits for the next piece.
namespace quorvel::injector {

class TextInjector;

class StreamInject {
 public:
  // `TextInjector::begin_stream` makes the session after the clean start,
  // handing it the delivery gate it holds until `end`.
  StreamInject(TextInjector& injector, std::optional<platform::Hwnd> ziel_hwnd, Zustelltor tor);
  StreamInject(StreamInject&&) noexcept = default;

  // True: the piece was accepted (typed, held back, or empty). False: the
  // stream is over and nothing more is typed.
  bool append(std::string_view text);
  // Closes the dictation once: the held-back tail, the balance, the ordered
  // clipboard copy, the delivery proof and the automatic Enter. Lets go of
  // the delivery gate.
  void end();

  static std::optional<platform::Hwnd> _foreground();

  TextInjector& inj;
  bool aborted = false;
  bool blocked = false;
  bool fenster_gewechselt = false;
  std::string grund;
  std::string meldung;

 private:
  bool _ziel_pruefen(std::u32string_view text);
  bool _legal_still_allowed();
  bool _ausgeben(const std::u32string& frei);
  // A password field has the focus: the stream ends, and nothing of it is
  // typed or put into the clipboard any more.
  void _passwortstopp();
  // The open text into the clipboard for the user, never with a Ctrl+V,
  // and the stream ends.
  void _rest_ablegen(const std::u32string& rest);
  std::u32string _fenstertext() const;

  std::optional<zustellnachweis::Probe> _zustellprobe;
  std::string _legal_owner;
  bool _etwas_ausgegeben = false;
  std::vector<std::u32string> _stuecke;
  bool _rest_gerettet = false;
  Lauf _lauf;  // run carry at the end of the text released so far
  std::u32string _schwanz;
  std::u32string _halde;
  std::optional<platform::Hwnd> _hwnd;
  std::optional<platform::Hwnd> _ziel;
  Zustelltor tor_;
};

}  // namespace quorvel::injector
