#include "app/injektor_wahl.h"

#include "account/legal_acceptance.h"
#include "core/config_ausgabeweg.h"
#include "core/json_wert.h"
#include "dictation/injection/injector/weg_wahl.h"

namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;

bool wahr_oder(const Json& data, const char* key, bool vorgabe) {
  return data.is_object() && data.contains(key) ? json_wert::wahr(data[key]) : vorgabe;
}

}  // namespace

std::string _injektor_weg(const Json& data) noexcept {
  try {
    return config::ausgabeweg_von(data) == "tippen" ? "type" : "paste";
  } catch (...) {
    return "paste";
  }
}

std::unique_ptr<injector::TextInjector> _injektor_aus_einstellungen(
    const Json& data, const injector::TextInjector* vorgaenger,
    const std::function<void(std::string_view, std::exception_ptr)>& log_internal) {
  const std::string weg = _injektor_weg(data);
  const bool strikt = wahr_oder(data, "inject_strict", false);
  injector::Injektoroptionen o;
  // Asked afresh before every delivery: an acceptance withdrawn later needs
  // no new injector.
  o.legal_guard = [] { return account::legal_acceptance::local_access_allowed(); };
  o.method = vorgaenger && !vorgaenger->method.empty() ? vorgaenger->method : weg;
  o.restore_clipboard = wahr_oder(data, "restore_clipboard", true);
  o.auto_enter = wahr_oder(data, "auto_enter", false);
  o.password_guard = wahr_oder(data, "password_guard", true);
  o.strikt = vorgaenger ? vorgaenger->strikt : strikt;
  auto neu = std::make_unique<injector::TextInjector>(std::move(o));
  try {
    neu->setze_weg(weg, strikt);
    neu->setze_programmwege(data.is_object() ? data.value("einfuege_weg_je_programm", Json::object()) : Json::object());
  } catch (...) {
    if (log_internal) log_internal("wegwahl.apply", std::current_exception());
    neu->method = injector::normalisiere_weg(weg);
    neu->strikt = strikt;
  }
  return neu;
}

}  // namespace quorvel::start
