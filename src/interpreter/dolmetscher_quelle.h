#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

// The recogniser of one finished section of someone else's speech, for the
// listening mode and the interpreter: the dictation's recognition routine,
// loop folding, then the guards against hallucinated text. The dictation
// layer above hands in its routine and its guards, so the interpreter
// includes nothing of it. No dictionary and no text rules: it is not the
// user's dictation.
namespace quorvel::dolmetscher {

inline constexpr double _GEGEN_WARTE_S = 8.0;

// The dictation's recognition of one piece in one language.
using Erkennung = std::function<std::string(const std::vector<float>& ton, const std::string& sprache)>;
// Repetition loops folded; may be empty.
using Entschleifen = std::function<std::string(const std::string& text)>;

// The process-wide recognition lock at secondary priority (a key dictation
// waiting for it gets it first): held while the answer lives; null when it
// was not had within `frist_s`.
using NebenbeiSperre = std::function<std::shared_ptr<void>(double frist_s)>;
// The guards against hallucinated text for the folded text of a section
// recorded at `samplerate`: the trimmed text that passes, possibly empty.
using Pruefung = std::function<std::string(const std::string& text, const std::vector<float>& ton,
                                           const std::string& sprache, int samplerate)>;

class DolmetscherQuelle {
 public:
  // Only stores its collaborators: it opens no device and loads no model.
  DolmetscherQuelle(Erkennung erkenne, Entschleifen entschleifen, NebenbeiSperre sperre, Pruefung pruefe);

  // The trimmed text, possibly empty ("" when the lock was not had within
  // _GEGEN_WARTE_S); an error of the recognition reaches the caller after
  // the lock is released.
  std::string erkenne_abschnitt(const std::vector<float>& ton, const std::string& sprache) const;

 private:
  std::string erkennen(const std::vector<float>& ton, const std::string& sprache) const;

  Erkennung erkenne_;
  Entschleifen entschleifen_;
  NebenbeiSperre sperre_;
  Pruefung pruefe_;
};

// The program's hook-up, once its main window stands: builds the source
// from the dictation's operations and keeps it for the interpreter window,
// which takes it up with `angeschlossen`. The caller owns what is returned;
// once it lets go, the window finds none.
std::shared_ptr<const DolmetscherQuelle> anschliessen(Erkennung erkenne, Entschleifen entschleifen,
                                                      NebenbeiSperre sperre, Pruefung pruefe);
// The source of the last hook-up while its owner holds it; any thread.
std::shared_ptr<const DolmetscherQuelle> angeschlossen();

}  // namespace quorvel::dolmetscher
