#pragma once

#include <nlohmann/json.hpp>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Every text stage of one dictation piece in its fixed order: the writing
// style (the user's or the program's), the cosmetic cleanup, the rule stage,
// the local model stage, the dictionary replacements, the blockwords and the
// style's post-processing.
// The dictation road calls this one function. Only the optional stages fall
// back to their input when they fail (the style choice, the rule stage, the
// model stage); a failing cleanup, replacement, blockword or style stage
// raises, since its text could carry what the user asked to keep out (an
// unmasked blocked word), and the road rescues such a dictation instead of
// typing it.
namespace quorvel::diktat_text {

// What the local model stage made of the rule stage's text.
struct Modellschritt {
  std::string text;
  bool geaendert = false;
  std::string grund;
  std::string hinweis;
  double dauer_s = 0.0;
  std::string protokoll;
};
// The model stage, bound by the road above both stages to the dictation's
// language and run; it gets the effective cleanup settings of this piece.
using Modellstufe = std::function<Modellschritt(const std::string& text, const nlohmann::ordered_json& cl)>;

struct Eingabe {
  nlohmann::ordered_json cleanup;        // the user's "cleanup" settings group
  std::string style_preset = "standard";
  std::string ziel_programm;             // file name of the program in front at recording start
  // The dictionary record; none takes the store's snapshot.
  std::shared_ptr<const nlohmann::ordered_json> woerterbuch;
  std::optional<std::string> sprache;    // recognised language tag, or the configured one
  bool ist_textanfang = true;
  bool ist_textende = true;              // the last piece of the dictation
  std::string vortext;                   // what was delivered of this dictation before
  Modellstufe modellstufe = {};          // none while the stage is off
  bool ohne_modell = false;              // this pass skips the model stage
};

struct Ergebnis {
  std::string text;
  std::string stil;                      // the style id that was applied
  std::vector<std::string> aenderungen;  // the rule stage's change lines
  // The model stage's account, for the controller's log line, banner and
  // step-down observer; empty when the stage did not run.
  std::string grund;
  std::string hinweis;
  double dauer_s = 0.0;
  bool geaendert = false;
  std::string protokoll;
  // The optional stages that failed and were passed over; the caller logs
  // them (the chain itself has no log).
  std::exception_ptr stil_fehler;
  std::exception_ptr regel_fehler;
  std::exception_ptr modell_fehler;
  // Words the rule stage removed (count before minus count after).
  long long regel_woerter_weg = 0;
};

Ergebnis verarbeite(std::string_view text, const Eingabe& eingabe);

// The blockword stage alone, as verarbeite() runs it, for text that takes no
// other stage (a partial text kept after a failure): `cleanup` is the user's
// "cleanup" settings group (anything but an object counts as empty),
// `woerterbuch` the dictionary record. Raises as the stage does.
std::string sperrwoerter(std::string_view text, const nlohmann::ordered_json& cleanup,
                         const nlohmann::ordered_json& woerterbuch);

}  // namespace quorvel::diktat_text
