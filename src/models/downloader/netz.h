#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Before a failure is called a missing connection: does exactly the download
// host answer, and if not, is the line down or is only this name blocked?
// The target is asked first; two control targets (address literals, so no
// name service is needed) only decide the second question.
namespace quorvel::downloader {

inline constexpr std::string_view LAGE_ZIEL_DA = "ziel_da";
inline constexpr std::string_view LAGE_ZIEL_GESPERRT = "ziel_gesperrt";
inline constexpr std::string_view LAGE_KEIN_NETZ = "kein_netz";

// One of "ziel_da", "ziel_gesperrt", "kein_netz"; an empty URL asks for the
// own download server.
std::string netzlage(const std::string& url = {}, double timeout = 2.5);
bool ziel_erreichbar(const std::string& url = {}, double timeout = 2.5);
// Whether there is a line at all; also true when only the target is blocked.
bool verbindung_da(double timeout = 2.5, const std::string& url = {});

struct Netzziel {
  std::string host;
  int port = 0;
};

// The settings of the diagnosis: the own download server and the control
// targets, in probing order. The defaults are the build's settings.
struct Netzeinstellungen {
  std::string releases_url;
  std::vector<Netzziel> kontrollziele;
};
Netzeinstellungen netzeinstellungen();
void set_netzeinstellungen(Netzeinstellungen einstellungen);
Netzeinstellungen standard_netzeinstellungen();

// Test seam: the single connection probe (host, port, time-out in seconds);
// an empty function restores the real TCP probe.
using Probe = std::function<bool(const std::string& host, int port, double timeout)>;
void set_probe(Probe probe);

}  // namespace quorvel::downloader
