#include "sessions/sitzung_kind/protokoll.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <system_error>

#include "core/atomic_file.h"
#include "core/call_stack.h"
#include "core/json_text.h"
#include "core/logging.h"

namespace quorvel::sitzung_kind {
namespace {

logging::Channel& log() { return logging::get("sitzung_kind"); }

std::string als_text(const nlohmann::ordered_json& v) {
  return v.is_string() ? v.get<std::string>() : json_text::dump(v, {.indent = -1, .ensure_ascii = false});
}

}  // namespace

std::string zeile(const nlohmann::ordered_json& daten) {
  json_text::DumpOptions form;
  form.ensure_ascii = false;
  return json_text::dump(daten, form) + "\n";
}

std::string grund(const std::exception& e) {
  return call_stack::type_name(e) + ": " + e.what();
}

Gelesen deute(std::string_view zeile) {
  Gelesen g;
  try {
    json_text::ParseOptions o;
    o.reject_bom = false;
    const std::size_t ende = zeile.find_last_not_of(" \t\r\n");
    g.objekt = json_text::parse(zeile.substr(0, ende == std::string_view::npos ? 0 : ende + 1), o);
  } catch (const std::exception&) {
    return g;
  }
  g.art = g.objekt.is_object() ? Gelesen::Art::Objekt : Gelesen::Art::Ende;
  return g;
}

std::optional<std::string> ZeilenLeser::naechste(std::optional<double> frist_s) {
  using Uhr = std::chrono::steady_clock;
  const auto bis = frist_s ? Uhr::now() + std::chrono::duration_cast<Uhr::duration>(std::chrono::duration<double>(*frist_s))
                           : Uhr::time_point::max();
  for (;;) {
    if (const auto nl = puffer_.find('\n'); nl != std::string::npos) {
      if (nl + 1 > max_) throw ZeileZuLang();
      std::string z = puffer_.substr(0, nl + 1);
      puffer_.erase(0, nl + 1);
      return z;
    }
    if (puffer_.size() > max_) throw ZeileZuLang();
    if (zu_) {
      if (puffer_.empty()) return std::nullopt;
      return std::exchange(puffer_, std::string());
    }
    int warte = -1;
    if (frist_s) {
      const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(bis - Uhr::now()).count();
      if (rest <= 0) return std::nullopt;
      warte = static_cast<int>(std::min<long long>(rest, 1 << 30));
    }
    pollfd p{fd_, POLLIN, 0};
    const int r = ::poll(&p, 1, warte);
    if (r < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "Verbindung lesen");
    }
    if (r == 0) return std::nullopt;
    char stueck[65536];
    const ssize_t n = ::read(fd_, stueck, sizeof stueck);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      throw std::system_error(errno, std::generic_category(), "Verbindung lesen");
    }
    if (n == 0)
      zu_ = true;
    else
      puffer_.append(stueck, static_cast<std::size_t>(n));
  }
}

nlohmann::ordered_json fuehre_aus(const nlohmann::ordered_json& befehl, Befehle& befehle) {
  const auto it_cmd = befehl.find("cmd");
  const auto it_id = befehl.find("id");
  const nlohmann::ordered_json was = it_cmd != befehl.end() ? *it_cmd : nlohmann::ordered_json();
  const nlohmann::ordered_json nr = it_id != befehl.end() ? *it_id : nlohmann::ordered_json();
  nlohmann::ordered_json wert;
  std::string fehler;
  const std::string wort = was.is_string() ? was.get<std::string>() : std::string();
  try {
    if (wort == "pause")
      befehle.pause();
    else if (wort == "weiter")
      befehle.weiter();
    else if (wort == "markiere")
      wert = befehle.markiere();
    else if (wort == "angaben")
      wert = befehle.angaben();
    else if (wort == "stop")
      wert = befehle.stop();
    else if (wort == "stand")
      wert = befehle.stand();
    else
      fehler = "unbekannt: " + (was.is_null() ? std::string("None") : als_text(was));
  } catch (const std::exception& e) {
    wert = nullptr;
    fehler = grund(e);
    log().error("Befehl {} gescheitert: {}", wort, fehler);
  } catch (...) {
    wert = nullptr;
    fehler = "unbekannter Fehler";
    log().error("Befehl {} gescheitert", wort);
  }
  nlohmann::ordered_json antwort;
  antwort["ev"] = "antwort";
  antwort["id"] = nr;
  antwort["wert"] = wert;
  antwort["fehler"] = fehler;
  try {
    antwort["stand"] = befehle.stand();
  } catch (const std::exception& e) {
    log().error("Stand nach Befehl {} nicht lesbar: {}", wort, grund(e));
    antwort["stand"] = nlohmann::ordered_json::object();
  }
  return antwort;
}

void schreibe_anschluss(const std::filesystem::path& ordner, const Anschluss& a) {
  nlohmann::ordered_json j;
  j["pid"] = a.pid;
  j["startzeit"] = a.startzeit;
  j["port"] = a.port;
  j["kennung"] = a.kennung;
  atomic_file::Options o;
  o.partial = ordner / (std::string(ANSCHLUSS) + ".teil");
  const std::error_code ec = atomic_file::replace(ordner / ANSCHLUSS, json_text::dump(j), o);
  if (ec) throw std::system_error(ec, "Anschluss schreiben");
}

std::optional<Anschluss> lies_anschluss(const std::filesystem::path& ordner) {
  std::ifstream ein(ordner / ANSCHLUSS, std::ios::binary);
  if (!ein) return std::nullopt;
  const std::string text{std::istreambuf_iterator<char>(ein), std::istreambuf_iterator<char>()};
  const nlohmann::ordered_json j = json_text::parse_or_discarded(text);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  auto ganz = [&](const char* k) { return j.contains(k) && j[k].is_number_integer(); };
  if (!ganz("pid") || !ganz("startzeit") || !ganz("port") || !j.contains("kennung") || !j["kennung"].is_string())
    return std::nullopt;
  const auto port = j["port"].get<std::int64_t>();
  if (port <= 0 || port > 65535) return std::nullopt;
  return Anschluss{j["pid"].get<std::int64_t>(), j["startzeit"].get<std::int64_t>(), static_cast<int>(port),
                   j["kennung"].get<std::string>()};
}

}  // namespace quorvel::sitzung_kind
