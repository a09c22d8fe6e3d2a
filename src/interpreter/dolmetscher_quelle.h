#pragma once

#include <functional>
#include <string>
#include <vector>

// The recogniser of one finished section of someone else's speech, for the
// listening mode and the interpreter: the dictation's recognition routine,
// loop folding, then the guards against hallucinated text. No dictionary
// and no text rules: it is not the user's dictation.
namespace quorvel::dolmetscher {

inline constexpr double _GEGEN_WARTE_S = 8.0;

// The dictation's recognition of one piece in one language.
using Erkennung = std::function<std::string(const std::vector<float>& ton, const std::string& sprache)>;
// Repetition loops folded; may be empty.
using Entschleifen = std::function<std::string(const std::string& text)>;

class DolmetscherQuelle {
 public:
  // Only stores its collaborators: it opens no device and loads no model.
  explicit DolmetscherQuelle(Erkennung erkenne, Entschleifen entschleifen = {});

  // The trimmed text, possibly empty; an error of the recognition reaches
  // the caller.
  std::string erkenne_abschnitt(const std::vector<float>& ton, const std::string& sprache) const;

 private:
  Erkennung erkenne_;
  Entschleifen entschleifen_;
};

}  // namespace quorvel::dolmetscher
