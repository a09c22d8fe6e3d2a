#include <cmath>

#include "core/atomic_file.h"
#include "core/file_ops.h"
#include "dictation/audio/ton_archiv.h"
#include "records/gerundet.h"
#include "records/rettung/intern.h"

namespace quorvel::rettung {
namespace {

using intern::Json;

// The first of X, X_2, X_2_3, ... whose name and side file are both free.
fs::path freier_name(fs::path ziel) {
  const auto belegt = [](const fs::path& p) { return fs::exists(fs::symlink_status(p)); };
  for (int n = 2; belegt(ziel) || belegt(_neben(ziel)); ++n) {
    ziel = ziel.parent_path() / (ziel.stem().string() + "_" + std::to_string(n) + ziel.extension().string());
  }
  return ziel;
}

Json neben_daten(double t, double dauer, int sample_rate, const Angaben& a, const std::string& owner) {
  const auto sprech = _speech_started_at(a.speech_started_at);
  return Json{{"t", t},
              {"dauer_s", records::gerundet(dauer, 3)},
              {"sample_rate", sample_rate},
              {"grund", a.grund},
              {"sprache", a.sprache},
              {"owner_key", owner},
              {"retry_unsafe", a.retry_unsafe},
              {"speech_started_at", sprech ? Json(*sprech) : Json()}};
}

void entferne_still(const fs::path& pfad) noexcept {
  try {
    file_ops::remove(pfad);
  } catch (...) {
  }
}

// Whether `ziel` is still there after the limit pass that follows a save.
std::optional<fs::path> nach_grenzen(const fs::path& ziel, fs::file_type art) {
  aufraeumen();
  std::error_code ec;
  return fs::status(ziel, ec).type() == art ? std::optional(ziel) : std::nullopt;
}

}  // namespace

std::optional<fs::path> sichere(std::span<const float> audio, const SichernAngaben& a) noexcept {
  try {
    const std::string owner = _owner(a.owner_key);
    if (audio.empty() || a.sample_rate < 0) return std::nullopt;
    const int sr = a.sample_rate == 0 ? 16000 : a.sample_rate;
    const double dauer = a.dauer && *a.dauer != 0 ? *a.dauer : static_cast<double>(audio.size()) / sr;
    const double zeit = a.zeit && *a.zeit != 0 ? *a.zeit : intern::jetzt();
    if (!std::isfinite(dauer) || !std::isfinite(zeit)) return std::nullopt;
    fs::path ziel;
    {
      std::lock_guard lock(intern::SPERRE());
      ziel = freier_name(ordner() / _dateiname(zeit, dauer));
      fs::path teil = ziel;
      atomic_file::Options wie;
      wie.partial = teil.replace_extension(".teil");
      wie.mode = 0600;
      // The owner is on disk before the audio becomes visible.
      wie.before_rename = [&] {
        intern::schreibe_neben(ziel, neben_daten(zeit, dauer, sr, a, owner));
        return std::error_code{};
      };
      std::error_code ec;
      try {
        ec = atomic_file::replace(ziel, _wav_bytes(audio, sr), wie);
      } catch (...) {
        ec = std::make_error_code(std::errc::io_error);
      }
      if (ec) {
        entferne_still(_neben(ziel));
        return std::nullopt;
      }
    }
    return nach_grenzen(ziel, fs::file_type::regular);
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<fs::path> sichere(const std::shared_ptr<aufnahme_speicher::TonArchiv>& archiv,
                                const SichernAngaben& a) noexcept {
  try {
    if (!archiv) return std::nullopt;
    const std::string owner = _owner(a.owner_key);
    if (!owner.empty() && archiv->owner_key() != owner && archiv->owner_key() != _ton_key(owner)) {
      return std::nullopt;
    }
    const fs::path ordner = archiv->directory().parent_path();
    Angaben b = a;
    b.dauer = static_cast<double>(archiv->laenge()) / static_cast<double>(archiv->sample_rate());
    b.sample_rate = archiv->sample_rate();
    b.owner_key = owner;
    archiv->close();
    return uebernehmen(ordner, b);
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<fs::path> uebernehmen(const fs::path& quelle, const Angaben& a) noexcept {
  try {
    const std::string owner = _owner(a.owner_key);
    const bool archiv = intern::ist_archiv(quelle);
    double dauer = a.dauer.value_or(0);
    int sr = a.sample_rate;
    if (archiv) {
      if (owner.empty() || _archiv_owner(quelle) != owner) return std::nullopt;
      dauer = _archiv_dauer(quelle, owner);
      if (dauer == 0) return std::nullopt;
      sr = 16000;
    } else if (!intern::wav_vollstaendig(quelle)) {
      return std::nullopt;
    }
    if (dauer == 0) {
      if (sr <= 0) return std::nullopt;
      dauer = std::max(0.0, static_cast<double>(fs::file_size(quelle)) - 44) / 2 / sr;
    }
    if (!std::isfinite(dauer)) return std::nullopt;
    const double jetzt = intern::jetzt();
    fs::path ziel;
    {
      std::lock_guard lock(intern::SPERRE());
      ziel = ordner() / _dateiname(jetzt, dauer);
      if (archiv) ziel.replace_extension(".qva");
      ziel = freier_name(ziel);
      intern::schreibe_neben(ziel, neben_daten(jetzt, dauer, sr, a, owner));
      std::error_code ec;
      try {
        ec = file_ops::rename_no_replace(quelle, ziel);
      } catch (...) {
        ec = std::make_error_code(std::errc::io_error);
      }
      if (ec) {
        entferne_still(_neben(ziel));
        return std::nullopt;
      }
    }
    return nach_grenzen(ziel, archiv ? fs::file_type::directory : fs::file_type::regular);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace quorvel::rettung
