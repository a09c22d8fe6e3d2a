#include "erwartung.h"

#include "app/diktat/erkennung.h"
#include "core/config_defaults.h"
#include "dictation/guards/speech_guard/filter.h"
#include "dictation/guards/speech_guard/tonprobe.h"
#include "dictation/guards/ton.h"
#include "dictation/textrules/diktat_text.h"
#include "platform/audio_simulated.h"

namespace quorvel::testing::e2e {

std::vector<float> aufgenommen(const std::filesystem::path& clip, double sekunden) {
  const auto quelle = platform::audio::SimQuelle::aus_wav(clip);
  std::vector<float> ton(static_cast<std::size_t>(sekunden * 16000));
  for (std::size_t k = 0; k < ton.size(); ++k) ton[k] = quelle.probe(k, 0, 16000.0);
  return ton;
}

std::string erwartet(const nlohmann::json& roh, const std::vector<float>& ton) {
  const std::string vor = diktat::entschleifen(roh.at("text").get<std::string>());
  const std::optional<std::string> sprache =
      roh.at("language").is_string() ? std::optional(roh.at("language").get<std::string>()) : std::nullopt;
  recogniser::Segmente segmente;
  if (roh.contains("segments")) {
    segmente.emplace();
    for (const auto& s : roh.at("segments")) segmente->push_back({s.at("start"), s.at("end"), s.at("text")});
  }
  const auto probe = speech_guard::tonprobe(ton::Ton(ton));
  const std::string bewacht = speech_guard::filter_output(vor, sprache,
                                                          {.stille_am_ende = probe && probe->endet_in_stille,
                                                           .probe = probe,
                                                           .segmente = diktat::fuer_den_filter(segmente)});
  diktat_text::Eingabe e;
  e.cleanup = config::DEFAULTS().at("cleanup");
  e.sprache = sprache.value_or(config::DEFAULTS().at("language").get<std::string>());
  return diktat_text::verarbeite(bewacht, e).text;
}

}  // namespace quorvel::testing::e2e
