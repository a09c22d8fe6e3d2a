#include "notes/cloud/haken.h"

#include "account/account.h"
#include "account/token_pruefung.h"
#include "core/text/utf8_text.h"
#include "phone/abschrift/abschrift.h"
#include "phone/dekoder/dekoder.h"
#include "phone/dienst/dienst.h"
#include "phone/handy/schluessel.h"
#include "phone/mailbox/zugang.h"

#include <nlohmann/json.hpp>

#include <chrono>

namespace quorvel::sprachnotizen::notizen_cloud {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

double wanduhr() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// A missing, null or zero `exp` is 0; a truth value is no time.
double ablauf(const ordered_json& payload) {
  const auto it = payload.find("exp");
  if (it == payload.end() || !it->is_number()) return 0.0;
  return it->get<double>();
}

std::string text_oder_leer(const ordered_json& d, const char* key) {
  const auto it = d.find(key);
  return it != d.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::string standard_token(const TokenQuellen& q) noexcept {
  try {
    const std::string token = q.gespeichert ? q.gespeichert() : account::load_state().access_token;
    if (token.empty()) return {};
    const ordered_json payload = q.pruefen ? q.pruefen(token) : account::verify_access(token);
    if (!payload.is_object()) return {};
    const double jetzt = q.jetzt ? q.jetzt() : wanduhr();
    if (ablauf(payload) < jetzt + TOKEN_VORLAUF_S) return {};
    return token;
  } catch (...) {
    return {};
  }
}

std::string standard_token() noexcept { return standard_token(TokenQuellen{}); }

ZugangFn zugang_aus_handy(std::shared_ptr<handy::dienst::HandyDienst> dienst) {
  return [dienst = std::move(dienst)]() -> std::optional<std::pair<std::string, std::string>> {
    try {
      if (!dienst) return std::nullopt;
      auto& z = dienst->relay_zugang();
      if (!z.ist_verbunden()) return std::nullopt;
      const auto g = z.geheim();
      if (!g || !g->is_object() || g->empty()) return std::nullopt;
      std::string lese = text_oder_leer(*g, "lese");
      if (lese.empty()) return std::nullopt;
      return std::pair{dienst->pc_holen().pc_id, std::move(lese)};
    } catch (...) {
      return std::nullopt;
    }
  };
}

AbschreibenFn abschreiben_mit(ErkenneFn erkenne, AbschreibenOptionen o) {
  return [erkenne = std::move(erkenne), o = std::move(o)](const fs::path& pfad, std::stop_token halt) {
    if (halt.stop_requested()) throw handy::abschrift::Angehalten();
    const std::vector<float> audio = o.dekodiere ? o.dekodiere(pfad) : handy::dekoder::dekodiere(pfad);
    std::string gesammelt;
    for (const auto stueck : handy::abschrift::teile(audio)) {
      // A recognition cannot be cut short; the one after it is not begun.
      if (halt.stop_requested()) throw handy::abschrift::Angehalten();
      std::optional<std::string> t;
      if (o.sperre) {
        std::lock_guard l(*o.sperre);
        t = erkenne(stueck);
      } else {
        t = erkenne(stueck);
      }
      const std::string_view rein = t ? text::strip_utf8(*t) : std::string_view();
      if (rein.empty()) continue;
      if (!gesammelt.empty()) gesammelt += ' ';
      gesammelt += rein;
    }
    return gesammelt;
  };
}

}  // namespace quorvel::sprachnotizen::notizen_cloud
