#include "core/file_ops.h"
#include "core/json_text.h"
#include "dictation/audio/ton_archiv.h"
#include "records/rettung/intern.h"

namespace quorvel::rettung {

std::string _archiv_kopf(const fs::path& archiv) noexcept {
  try {
    std::string text;
    if (file_ops::read(archiv / "erkennung" / "meta.json", text)) return {};
    const intern::Json kopf = json_text::parse(text);
    if (!kopf.is_object() || !kopf.contains("owner_key") || !kopf["owner_key"].is_string()) return {};
    return kopf["owner_key"].get<std::string>();
  } catch (...) {
    return {};
  }
}

std::string _archiv_owner(const fs::path& archiv) noexcept {
  try {
    std::string kopf = _archiv_kopf(archiv);
    // Older archives name only the bare account key.
    if (kopf.empty() || kopf == "local" || kopf.starts_with("account:")) return kopf;
    return "account:" + kopf;
  } catch (...) {
    return {};
  }
}

std::string _archiv_schluessel(const fs::path& archiv, const std::string& owner_key) noexcept {
  try {
    return _archiv_owner(archiv) == owner_key ? _archiv_kopf(archiv) : owner_key;
  } catch (...) {
    return {};
  }
}

double _archiv_dauer(const fs::path& archiv, const std::string& owner_key) noexcept {
  try {
    aufnahme_speicher::TonArchiv ton(archiv / "erkennung", _archiv_schluessel(archiv, owner_key), 16000, false);
    const double sekunden = static_cast<double>(ton.laenge()) / 16000.0;
    ton.close();
    return sekunden;
  } catch (...) {
    return 0.0;
  }
}

}  // namespace quorvel::rettung
