#include "phone/dekoder/dekoder.h"

extern "C" {
#include <libavutil/log.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <system_error>

#include "core/tonlesen/tonlesen.h"

namespace quorvel::handy::dekoder {
namespace fs = std::filesystem;
namespace {

static_assert(tonlesen::RATE == ZIEL_RATE);

// Straight into the one result: the declared length is refused before any
// decoding and sizes the result once, the samples are held to the limit as
// they come, so at most the limit and one frame are ever held.
class Lauf final : public tonlesen::Senke {
 public:
  Lauf(double max_sekunden, std::vector<float>& aus)
      : max_sekunden_(max_sekunden), grenze_(static_cast<std::int64_t>(max_sekunden * ZIEL_RATE)), aus_(aus) {}

  void kopf(const tonlesen::Kopf& k) override {
    if (!k.dauer_us) return;
    const double dauer = static_cast<double>(*k.dauer_us) / 1000000.0;
    if (dauer > max_sekunden_ + 1) throw DekoderFehler(zu_lang(max_sekunden_));
    const auto erwartet = static_cast<std::int64_t>((dauer + 1) * ZIEL_RATE);
    aus_.reserve(static_cast<std::size_t>(std::max<std::int64_t>(0, std::min(erwartet, grenze_))));
  }
  void* platz(std::size_t n) override {
    alt_ = aus_.size();
    aus_.resize(alt_ + n);
    return aus_.data() + alt_;
  }
  void dazu(std::size_t m) override {
    aus_.resize(alt_ + m);
    gesamt_ += static_cast<std::int64_t>(m);
    if (gesamt_ > grenze_) throw DekoderFehler(zu_lang(max_sekunden_));
  }

 private:
  double max_sekunden_;
  std::int64_t grenze_;
  std::int64_t gesamt_ = 0;
  std::size_t alt_ = 0;
  std::vector<float>& aus_;
};

// The failed step by its short name, never FFmpeg's text or the path.
const char* kurz(tonlesen::Schritt s) {
  switch (s) {
    case tonlesen::Schritt::oeffnen:
      return "oeffnen";
    case tonlesen::Schritt::streams:
      return "stream_info";
    case tonlesen::Schritt::kein_ton:
      return "kein_ton";
    case tonlesen::Schritt::kein_decoder:
      return "kein_codec";
    case tonlesen::Schritt::parameter:
      return "parameter";
    case tonlesen::Schritt::decoder_oeffnen:
      return "codec_oeffnen";
    case tonlesen::Schritt::lesen:
      return "lesen";
    case tonlesen::Schritt::senden:
      return "paket";
    case tonlesen::Schritt::empfangen:
      return "dekodieren";
    case tonlesen::Schritt::layout:
      return "layout";
    case tonlesen::Schritt::wandler:
      return "wandler";
    case tonlesen::Schritt::wandeln:
      return "wandeln";
  }
  return "dekodieren";
}

}  // namespace

std::string zu_lang(double max_sekunden) {
  return "Notiz ist länger als " + std::to_string(static_cast<long long>(std::floor(max_sekunden / 60))) +
         " Minuten";
}

std::vector<float> dekodiere(const fs::path& pfad, double max_sekunden) {
  std::error_code ec;
  if (!fs::is_regular_file(pfad, ec)) throw DekoderFehler("Tondatei fehlt");
  if (fs::file_size(pfad, ec) == 0 && !ec) throw DekoderFehler("Tondatei ist leer");
  av_log_set_level(AV_LOG_QUIET);
  std::vector<float> aus;
  try {
    Lauf lauf(max_sekunden, aus);
    tonlesen::lies(pfad, tonlesen::Form::flt, lauf);
  } catch (const DekoderFehler&) {
    throw;
  } catch (const tonlesen::Fehler& e) {
    if (e.schritt == tonlesen::Schritt::kein_ton) throw DekoderFehler("Datei enthält keinen Ton");
    throw DekoderFehler(std::string("Tondatei ist beschädigt oder unbekannt (") + kurz(e.schritt) + ")");
  } catch (const std::bad_alloc&) {
    throw DekoderFehler("Tondatei ist beschädigt oder unbekannt (speicher)");
  }
  if (aus.empty()) throw DekoderFehler("Tondatei enthält keinen hörbaren Ton");
  for (float& x : aus) {
    if (!std::isfinite(x)) x = 0.0f;
  }
  return aus;
}

}  // namespace quorvel::handy::dekoder
