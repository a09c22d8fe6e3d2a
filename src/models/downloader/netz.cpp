#include "models/downloader/netz.h"

#include <curl/curl.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>

#include "core/branding.h"
#include "core/version.h"
#include "models/downloader/intern.h"
#include "platform/tcp.h"

namespace quorvel::downloader {
namespace {

Netzziel ziel_aus(std::string_view setting) {
  auto colon = setting.rfind(':');
  return {std::string(setting.substr(0, colon)), std::stoi(std::string(setting.substr(colon + 1)))};
}

struct Stand {
  std::mutex mutex;
  Netzeinstellungen einstellungen = standard_netzeinstellungen();
  Probe probe;
};

Stand& stand() {
  static Stand s;
  return s;
}

bool tcp_probe(const std::string& host, int port, double timeout) {
  auto ms = std::chrono::milliseconds(static_cast<long>(std::ceil(std::max(timeout, 0.0) * 1000)));
  return platform::host_reachable(host, port, ms);
}

}  // namespace

Netzeinstellungen standard_netzeinstellungen() {
  return {std::string(branding::RELEASES_URL), {ziel_aus(QUORVEL_KONTROLLZIEL_1), ziel_aus(QUORVEL_KONTROLLZIEL_2)}};
}

Netzeinstellungen netzeinstellungen() {
  std::lock_guard lock(stand().mutex);
  return stand().einstellungen;
}

void set_netzeinstellungen(Netzeinstellungen einstellungen) {
  std::lock_guard lock(stand().mutex);
  stand().einstellungen = std::move(einstellungen);
}

void set_probe(Probe probe) {
  std::lock_guard lock(stand().mutex);
  stand().probe = std::move(probe);
}

std::string netzlage(const std::string& url, double timeout) {
  auto [ziel, port] = intern::host_und_port(url);
  if (intern::erreichbar(ziel, port, timeout)) return std::string(LAGE_ZIEL_DA);
  for (const auto& kontrolle : netzeinstellungen().kontrollziele) {
    if (intern::erreichbar(kontrolle.host, kontrolle.port, timeout)) return std::string(LAGE_ZIEL_GESPERRT);
  }
  return std::string(LAGE_KEIN_NETZ);
}

bool ziel_erreichbar(const std::string& url, double timeout) { return netzlage(url, timeout) == LAGE_ZIEL_DA; }

bool verbindung_da(double timeout, const std::string& url) { return netzlage(url, timeout) != LAGE_KEIN_NETZ; }

namespace intern {

bool erreichbar(const std::string& host, int port, double timeout) {
  if (host.empty()) return false;
  Probe probe;
  {
    std::lock_guard lock(stand().mutex);
    probe = stand().probe;
  }
  try {
    return probe ? probe(host, port, timeout) : tcp_probe(host, port, timeout);
  } catch (const std::exception&) {
    return false;
  }
}

std::pair<std::string, int> host_und_port(const std::string& url) try {
  if (url.empty()) return {host_von_releases(), 443};
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> teile(curl_url(), &curl_url_cleanup);
  if (!teile || curl_url_set(teile.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return {"", 443};
  }
  auto teil = [&](CURLUPart welcher) {
    char* wert = nullptr;
    if (curl_url_get(teile.get(), welcher, &wert, 0) != CURLUE_OK || !wert) return std::string();
    std::string text(wert);
    curl_free(wert);
    return text;
  };
  std::string host = teil(CURLUPART_HOST);
  if (host.size() > 1 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  std::string port = teil(CURLUPART_PORT);
  if (!port.empty() && std::stoi(port) != 0) return {host, std::stoi(port)};
  return {host, teil(CURLUPART_SCHEME) == "http" ? 80 : 443};
} catch (const std::exception&) {
  return {"", 443};
}

std::string host_von_releases() {
  auto url = netzeinstellungen().releases_url;
  return url.empty() ? std::string() : host_und_port(url).first;
}

std::string user_agent() { return std::string(branding::APP_NAME) + "/" + version::VERSION; }

}  // namespace intern
}  // namespace quorvel::downloader
