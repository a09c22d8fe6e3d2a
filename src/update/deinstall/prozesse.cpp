#include <algorithm>
#include <set>

#include "platform/process_list.h"
#include "update/deinstall/anzeige.h"
#include "update/deinstall/raeumen.h"

namespace quorvel::deinstall {
namespace {

std::chrono::milliseconds warten(const Frist* frist) {
  double s = 3.0;
  if (frist != nullptr) s = std::min(s, frist->rest());
  return std::chrono::milliseconds(static_cast<long long>(s * 1000));
}

}  // namespace

void prozesse_beenden(const std::vector<std::string>& ordner, Json& bericht, const Umg& umg, const Frist* frist) {
  auto liste = platform::list_processes();
  if (!liste.ok()) {
    bericht["hinweise"].push_back("Prozesse nicht geprüft: keine Prozessauskunft (" + liste.error_text + ")");
    return;
  }
  std::vector<std::string> erlaubt;
  for (const auto& o : ordner) {
    if (loeschen_verboten(o, umg).empty()) erlaubt.push_back(o);
  }
  if (erlaubt.empty()) return;
  std::set<int> geschuetzt;
  try {
    auto kette = platform::own_process_chain();
    if (!kette.ok()) return;
    geschuetzt.insert(kette.value.begin(), kette.value.end());
  } catch (...) {
    return;
  }
  std::vector<std::shared_ptr<platform::ListedProcess>> opfer;
  for (const auto& p : liste.value) {
    try {
      if (geschuetzt.count(p->pid()) || p->exe().empty()) continue;
      const std::string exe = p->exe().string();
      const bool drin = std::any_of(erlaubt.begin(), erlaubt.end(), [&](const std::string& o) { return liegt_in(exe, o); });
      if (drin && platform::signal_listed(*p, false).ok()) opfer.push_back(p);
    } catch (...) {
    }
  }
  if (opfer.empty()) return;
  const auto noch = platform::wait_listed(opfer, warten(frist));
  for (const auto& p : noch) {
    try {
      platform::signal_listed(*p, true);
    } catch (...) {
    }
  }
  platform::wait_listed(noch, warten(frist));
  Json ids = Json::array();
  for (const auto& p : opfer) ids.push_back(p->pid());
  bericht["prozesse"] = ids;
}

Json prozesse_vorab(const Umg& umg, bool mit_gemeinsam, const Frist* frist) {
  Json bericht = Json::object();
  bericht["hinweise"] = Json::array();
  bericht["prozesse"] = Json::array();
  std::vector<std::string> ordner;
  for (const char* name : {"LOCALAPPDATA", "APPDATA"}) {
    if (auto b = basis(umg, name)) ordner.push_back((std::filesystem::path(*b) / app_name()).string());
  }
  if (mit_gemeinsam) {
    if (auto b = basis(umg, "PROGRAMDATA")) ordner.push_back((std::filesystem::path(*b) / app_name()).string());
  }
  prozesse_beenden(ordner, bericht, umg, frist);
  return bericht;
}

}  // namespace quorvel::deinstall
