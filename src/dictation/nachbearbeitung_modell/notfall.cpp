#include "dictation/nachbearbeitung_modell/notfall.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <mutex>

#include "core/config_appdata.h"
#include "core/crypto_store.h"
#include "core/file_ops.h"
#include "core/text/chars.h"
#include "dictation/textrules/muster.h"

namespace quorvel::nachbearbeitung_modell {

namespace {

using Json = nlohmann::ordered_json;

std::mutex& NOTFALL_SPERRE() {
  static std::mutex sperre;
  return sperre;
}

bool ist_leer(std::string_view text) { return text::is_blank(textrules::u32(text)); }

std::string text_von(const Json& record) {
  if (!record.is_object()) return {};
  const auto it = record.find("text");
  if (it == record.end()) return {};
  return it->is_string() ? it->get<std::string>() : textrules::u8(textrules::als_text(*it));
}

}  // namespace

std::filesystem::path _notfall_pfad() { return config::appdata_dir() / "notfall.jsonl"; }

bool notfall_ablegen(std::string_view text, std::uint64_t lauf) {
  try {
    if (ist_leer(text)) return false;
    const double jetzt =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    const Json record = {{"t", jetzt}, {"text", std::string(text)}, {"lauf", lauf}};
    const std::lock_guard lock(NOTFALL_SPERRE());
    return crypto_store::zeile_anhaengen(_notfall_pfad(), record);
  } catch (...) {
    return false;
  }
}

void notfall_freigeben(std::uint64_t lauf) {
  try {
    const auto pfad = _notfall_pfad();
    const std::lock_guard lock(NOTFALL_SPERRE());
    auto records = crypto_store::zeilen_lesen(pfad);
    const auto vorher = records.size();
    std::erase_if(records, [lauf](const Json& r) {
      return r.is_object() && r.contains("lauf") && r["lauf"].is_number_unsigned() &&
             r["lauf"].get<std::uint64_t>() == lauf;
    });
    if (records.size() == vorher) return;
    if (records.empty()) {
      (void)file_ops::remove(pfad);
    } else {
      (void)crypto_store::zeilen_ersetzen(pfad, records);
    }
  } catch (...) {
  }
}

void notfall_freigeben() {
  try {
    const auto pfad = _notfall_pfad();
    const std::lock_guard lock(NOTFALL_SPERRE());
    (void)file_ops::remove(pfad);
  } catch (...) {
  }
}

void notfall_freigeben(std::vector<std::string> gerettet) {
  try {
    const auto pfad = _notfall_pfad();
    const std::lock_guard lock(NOTFALL_SPERRE());
    auto records = crypto_store::zeilen_lesen(pfad);
    // One record per rescued text: a text saved twice and rescued once stays once.
    std::erase_if(records, [&gerettet](const Json& r) {
      const auto it = std::find(gerettet.begin(), gerettet.end(), text_von(r));
      if (it == gerettet.end()) return false;
      gerettet.erase(it);
      return true;
    });
    if (records.empty()) {
      (void)file_ops::remove(pfad);
    } else {
      (void)crypto_store::zeilen_ersetzen(pfad, records);
    }
  } catch (...) {
  }
}

std::vector<std::string> notfall_offen() {
  try {
    std::vector<Json> records;
    {
      const auto pfad = _notfall_pfad();
      const std::lock_guard lock(NOTFALL_SPERRE());
      records = crypto_store::zeilen_lesen(pfad);
    }
    std::vector<std::string> texte;
    for (const auto& r : records) {
      std::string text = text_von(r);
      if (!ist_leer(text)) texte.push_back(std::move(text));
    }
    return texte;
  } catch (...) {
    return {};
  }
}

}  // namespace quorvel::nachbearbeitung_modell
