#pragma once

#include "files/tonwerk/pipeline.h"

#include "files/konverter/ziele.h"

#include <optional>
#include <string>

// The output plan of a workshop target that writes a file of its source's
// kind: sound stays in its own format where this PC can encode it, a video
// is re-encoded to MP4 or, when the picture is to be kept, copied.
namespace quorvel::tonwerk::plan {

struct Plan {
  std::string endung;
  std::string container;
  std::optional<konverter::ziele::VideoPlan> video;
  std::optional<pipeline::TonZiel> ton;
  bool kopie = false;
  bool operator==(const Plan&) const = default;
};

// None when an encoder the output needs is missing, or the source is
// neither sound nor video. Reads only its arguments.
std::optional<Plan> plan_fuer(const konverter::erkennung::Erkannt& e, const konverter::ziele::Faehigkeiten& f,
                              const konverter::ziele::Optionen& opt, bool bild_behalten = false);

}  // namespace quorvel::tonwerk::plan
