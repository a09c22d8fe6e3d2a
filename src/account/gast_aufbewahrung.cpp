#include "account/gast_aufbewahrung.h"

#include <mutex>
#include <utility>
#include <vector>

#include "core/json_wert.h"

namespace quorvel::account::gast_aufbewahrung {
namespace {

std::mutex sperre;
Json stand_ = Json::object();
std::mutex rueckruf_sperre;
std::vector<std::pair<Token, std::function<void()>>> rueckrufe;
Token letzter_token = 0;

long long tage(const Json& x) {
  const auto n = json_wert::als_ganzzahl(x);
  return n && *n > 0 && *n < 100000 ? *n : 0;
}

void melden() {
  std::vector<std::pair<Token, std::function<void()>>> schnappschuss;
  {
    const std::lock_guard l(rueckruf_sperre);
    schnappschuss = rueckrufe;
  }
  for (const auto& [token, fn] : schnappschuss) {
    try {
      fn();
    } catch (...) {
    }
  }
}

}  // namespace

Json aus_me(const Json& body) {
  if (!body.is_object() || !body.contains("gast") || !json_wert::wahr(body["gast"])) return Json::object();
  const auto block = body.find("gast_aufbewahrung");
  if (block == body.end() || !block->is_object()) return Json::object();
  const long long inaktiv = tage(block->value("inaktiv_tage", Json()));
  const long long frist = tage(block->value("frist_tage", Json()));
  if (inaktiv == 0 || frist == 0) return Json::object();
  long long rueckkehr = 0;
  if (const Json r = block->value("rueckkehr_at", Json()); json_wert::wahr(r)) {
    rueckkehr = std::max(0LL, json_wert::als_ganzzahl(r).value_or(0));
  }
  return Json{{"inaktivTage", inaktiv}, {"fristTage", frist}, {"zurueck", rueckkehr > 0}, {"rueckkehrAt", rueckkehr}};
}

bool uebernehmen(const Json& body) {
  Json neu = aus_me(body);
  {
    const std::lock_guard l(sperre);
    if (neu == stand_) return false;
    stand_ = std::move(neu);
  }
  melden();
  return true;
}

Json stand() {
  const std::lock_guard l(sperre);
  return stand_;
}

bool vergessen() {
  bool war_da = false;
  {
    const std::lock_guard l(sperre);
    war_da = !stand_.empty();
    stand_ = Json::object();
  }
  if (war_da) melden();
  return war_da;
}

Token beim_wechsel(std::function<void()> fn) {
  if (!fn) return 0;
  const std::lock_guard l(rueckruf_sperre);
  rueckrufe.emplace_back(++letzter_token, std::move(fn));
  return letzter_token;
}

void wechsel_abmelden(Token token) {
  const std::lock_guard l(rueckruf_sperre);
  std::erase_if(rueckrufe, [token](const auto& r) { return r.first == token; });
}

}  // namespace quorvel::account::gast_aufbewahrung
