#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

// Greedy decoding of a token-and-duration transducer, apart from ONNX so
// that its rules can be followed on their own.
namespace quorvel::parakeet {

// The joint network's answer for one encoder frame and the last token:
// scores over the vocabulary (blank last) followed by scores over durations.
struct Gelenk {
  std::vector<float> werte;
};

struct TdtRegeln {
  int vokabular = 0;  // tokens including blank
  int blank = 0;
  std::vector<int> dauern;  // frames advanced per duration index
  int hoechstens_je_schritt = 10;
};

// `schritt(frame, letzter_token)` runs the decoder and joint; `annehmen()`
// tells it that the emitted token's decoder state becomes the current one.
std::vector<int> tdt_greedy(std::size_t frames, const TdtRegeln& regeln,
                            const std::function<Gelenk(std::size_t, int)>& schritt,
                            const std::function<void()>& annehmen);

// Joins vocabulary pieces into text: "▁" begins a word.
std::string tokens_zu_text(const std::vector<int>& tokens, const std::vector<std::string>& vokabeln);

}  // namespace quorvel::parakeet
