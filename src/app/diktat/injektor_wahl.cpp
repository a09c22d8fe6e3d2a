#include "app/diktat/injektor_wahl.h"

#include "account/legal_acceptance.h"
#include "app/diktat/ausgabeweg.h"
#include "core/json_wert.h"
#include "dictation/injection/injector/weg_wahl.h"

namespace quorvel::diktat {
namespace {

using Json = nlohmann::ordered_json;

bool schalter(const config::Quelle& conf, const char* key, bool vorgabe) {
  return json_wert::wahr(conf.get(key, vorgabe));
}

}  // namespace

std::string _injektor_weg(const Json& data) noexcept { return injektor_weg(config::ObjektQuelle(data)); }

injector::Injektoroptionen injektor_optionen(const config::Quelle& conf, std::function<bool()> legal_guard) {
  return injector::Injektoroptionen{
      .method = injektor_weg(conf),
      .restore_clipboard = schalter(conf, "restore_clipboard", true),
      .auto_enter = schalter(conf, "auto_enter", false),
      .password_guard = schalter(conf, "password_guard", true),
      .strikt = schalter(conf, "inject_strict", false),
      .legal_guard = std::move(legal_guard),
  };
}

std::unique_ptr<injector::TextInjector> _injektor_aus_einstellungen(
    const Json& data, const injector::TextInjector* vorgaenger,
    const std::function<void(std::string_view, std::exception_ptr)>& log_internal) {
  const config::ObjektQuelle conf(data);
  // Asked afresh before every delivery: an acceptance withdrawn later needs
  // no new injector.
  auto o = injektor_optionen(conf, [] { return account::legal_acceptance::local_access_allowed(); });
  const std::string weg = o.method.get<std::string>();
  const bool strikt = o.strikt;
  if (vorgaenger && !vorgaenger->method.empty()) o.method = vorgaenger->method;
  if (vorgaenger) o.strikt = vorgaenger->strikt;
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

}  // namespace quorvel::diktat
