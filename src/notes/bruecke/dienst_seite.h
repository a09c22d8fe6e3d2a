#pragma once

#include <optional>
#include <string>
#include <vector>

#include "notes/bruecke/dienst.h"

// What the settings page and the action buttons ask of the service beyond
// its notes: the device lists, the readiness actions, the early model load
// and the test tone. The fallback store offers none of them; each is asked
// for with `kann` when the user clicks.
// May include: the bridge's service interface only.
namespace quorvel::sprachnotizen_bruecke {

// One microphone as the service sees it; the role is the service's code
// (bereit, fuehrend, nimmt_auf, stumm, fehler, ungenutzt).
struct MikrofonEintrag {
  std::string name;
  bool mix = false;
  std::string rolle;
  double pegel = 0.0;
  bool spricht = false;
  std::string hinweis;
  std::optional<std::string> rolle_text;
  std::optional<long long> rolle_art;
};

// Answered without opening a device, so the page may ask four times a second.
class GeraeteAuskunft {
 public:
  virtual ~GeraeteAuskunft() = default;
  virtual std::vector<MikrofonEintrag> mikrofone() = 0;
  virtual std::vector<std::string> ausgabegeraete() = 0;
};

class Handelnder {
 public:
  virtual ~Handelnder() = default;
  // A readiness action the service carries out (restart, model, Ollama,
  // microphone search); blocks: listening worker only.
  virtual void handlung(int n) = 0;
};

class Vorwaermer {
 public:
  virtual ~Vorwaermer() = default;
  virtual void vorwaermen() = 0;
};

class TonTester {
 public:
  virtual ~TonTester() = default;
  virtual void ton_testen() = 0;
};

}  // namespace quorvel::sprachnotizen_bruecke
