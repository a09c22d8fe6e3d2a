#include "interpreter/dolmetscher_quelle.h"

#include <mutex>
#include <span>

#include "core/text/utf8_text.h"
#include "dictation/guards/speech_guard/filter.h"
#include "dictation/guards/speech_guard/tonprobe.h"
#include "interpreter/abschnittsfinder.h"

namespace quorvel::dolmetscher {
namespace {

std::mutex anschluss_lock;
std::weak_ptr<const DolmetscherQuelle>& anschluss() {
  static std::weak_ptr<const DolmetscherQuelle> q;
  return q;
}

}  // namespace

DolmetscherQuelle::DolmetscherQuelle(Erkennung erkenne, Entschleifen entschleifen, NebenbeiSperre sperre)
    : erkenne_(std::move(erkenne)), entschleifen_(std::move(entschleifen)), sperre_(std::move(sperre)) {}

std::string DolmetscherQuelle::erkennen(const std::vector<float>& ton, const std::string& sprache) const {
  const auto griff = sperre_(_GEGEN_WARTE_S);
  if (!griff) return {};
  return erkenne_(ton, sprache);
}

std::string DolmetscherQuelle::erkenne_abschnitt(const std::vector<float>& ton, const std::string& sprache) const {
  std::string text = erkennen(ton, sprache);
  if (text.empty()) return text;
  if (entschleifen_) text = entschleifen_(text);
  const ton::Ton audio{std::span<const float>(ton)};
  const speech_guard::ProbeOptionen messung{.samplerate = dolmetscher_gegen::RATE_EIN,
                                            .dauer_s = speech_guard::ENDSTILLE_S,
                                            .schwelle = std::nullopt};
  auto ende = speech_guard::endet_in_stille(audio, messung);
  speech_guard::FilterOptionen optionen;
  optionen.stille_am_ende = ende.still;
  optionen.probe = ende.probe ? std::move(ende.probe) : speech_guard::tonprobe(audio, messung);
  return std::string(text::strip_utf8(speech_guard::filter_output(text, sprache, optionen)));
}

std::shared_ptr<const DolmetscherQuelle> anschliessen(Erkennung erkenne, Entschleifen entschleifen,
                                                      NebenbeiSperre sperre) {
  auto quelle = std::make_shared<const DolmetscherQuelle>(std::move(erkenne), std::move(entschleifen), std::move(sperre));
  std::scoped_lock lock(anschluss_lock);
  anschluss() = quelle;
  return quelle;
}

std::shared_ptr<const DolmetscherQuelle> angeschlossen() {
  std::scoped_lock lock(anschluss_lock);
  return anschluss().lock();
}

}  // namespace quorvel::dolmetscher
