#include "dictation/nachbearbeitung_modell/kanal.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>

#include "core/json_text.h"
#include "core/text/chars.h"
#include "core/http_client.h"
#include "dictation/textrules/muster.h"

namespace quorvel::nachbearbeitung_modell {

std::mutex& anfrage_sperre() {
  static std::mutex sperre;
  return sperre;
}


Kanal::Kanal(std::string basis_url, double zeitgrenze_s, std::string schluessel)
    : basis_url_(std::move(basis_url)), zeitgrenze_s_(zeitgrenze_s), schluessel_(std::move(schluessel)) {
  while (!basis_url_.empty() && basis_url_.back() == '/') basis_url_.pop_back();
}

Antwort Kanal::frage(const std::string& prompt, int hoechstens_token, std::optional<double> zeitgrenze_s) const {
  const double grenze =
      zeitgrenze_s && *zeitgrenze_s != 0.0 ? std::min(zeitgrenze_s_, *zeitgrenze_s) : zeitgrenze_s_;
  // Greedy, seeded decoding, so the same piece gives the same answer; the
  // stops end the answer at a blank line or an end marker.
  const nlohmann::ordered_json body = {{"prompt", prompt},       {"temperature", 0.0},
                                       {"top_k", 1},             {"seed", 7},
                                       {"n_predict", hoechstens_token}, {"cache_prompt", true},
                                       {"stop", {"\n\n", "<|im_end|>", "</s>"}}};
  const auto start = std::chrono::steady_clock::now();
  const auto antwort = http::post(basis_url_ + "/completion", body.dump(), "application/json", grenze, schluessel_);
  http::status_pruefen(antwort);
  const auto wert = json_text::parse_unordered(antwort.body, {.reject_bom = false});
  if (!wert.is_object()) throw AntwortFehler("Antwort ist kein Objekt");
  const auto it = wert.find("content");
  if (it == wert.end() || !it->is_string()) throw AntwortFehler("Antwort ohne Textfeld");
  const double dauer = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return {textrules::u8(text::strip(textrules::u32(it->get<std::string>()))), dauer};
}

}  // namespace quorvel::nachbearbeitung_modell
