#include "phone/handy/suche.h"

#include <unistd.h>

#include <climits>
#include <stdexcept>

#include "core/logging.h"

namespace quorvel::handy::suche {
namespace {

logging::Channel& log() { return logging::get("quorvel.handy"); }

std::string system_host_name() {
  char name[HOST_NAME_MAX + 1] = {};
  if (::gethostname(name, sizeof name - 1) != 0) throw std::runtime_error("Rechnername nicht lesbar");
  return name;
}

}  // namespace

std::unique_ptr<Api> system_api() { throw std::runtime_error("keine DNS-SD-Schnittstelle auf diesem System"); }

Suche::Suche(Quellen quellen) : quellen_(std::move(quellen)) {
  if (!quellen_.api_bauen) quellen_.api_bauen = system_api;
  if (!quellen_.host_name) quellen_.host_name = system_host_name;
}

Suche::Suche(std::unique_ptr<Api> api, Quellen quellen) : Suche(std::move(quellen)) { api_ = std::move(api); }

Api* Suche::hole_api() {
  if (api_) return api_.get();
  if (api_fehlt_) return nullptr;
  try {
    api_ = quellen_.api_bauen();
  } catch (const std::exception&) {
    api_.reset();
  }
  if (!api_) {
    log().info("Handy-Suche: Windows-Schnittstelle fehlt, uebersprungen");
    api_fehlt_ = true;
  }
  return api_.get();
}

bool Suche::melden(const std::string& pc_id, int port, const std::string&) noexcept {
  if (aktiv_) return true;
  try {
    Api* api = hole_api();
    if (!api) return false;
    std::string host = quellen_.host_name();
    host = host.substr(0, host.find('.'));
    if (host.empty()) host = "quorvel-pc";
    if (port < 0 || port > 65535) throw std::invalid_argument("Port ausserhalb von 0 bis 65535");
    const std::string instanz = "Quorvel-" + pc_id.substr(0, 8) + "." + DIENST_TYP;
    aktiv_ = api->melde(instanz, host + ".local", port, {{"pc_id", pc_id}});
  } catch (const std::exception& e) {
    log().log(logging::Level::Info, "Handy-Suche: Melden uebersprungen", e.what());
    aktiv_ = false;
  } catch (...) {
    log().log(logging::Level::Info, "Handy-Suche: Melden uebersprungen");
    aktiv_ = false;
  }
  return aktiv_;
}

void Suche::abmelden() noexcept {
  if (!aktiv_) return;
  aktiv_ = false;
  try {
    if (api_) api_->melde_ab();
  } catch (const std::exception& e) {
    log().log(logging::Level::Info, "Handy-Suche: Abmelden uebersprungen", e.what());
  } catch (...) {
    log().log(logging::Level::Info, "Handy-Suche: Abmelden uebersprungen");
  }
}

}  // namespace quorvel::handy::suche
