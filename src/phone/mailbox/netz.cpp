#include "phone/mailbox/netz.h"

#include <algorithm>
#include <cctype>

#include "core/http_client.h"

namespace quorvel::handy::briefkasten::netz {
namespace {

std::string klein(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

[[noreturn]] void nicht_erlaubt() { throw BriefkastenFehler("Adresse nicht erlaubt (nur https)"); }

struct Teile {
  std::string schema;
  std::string host;
};

// Scheme and host by the generic syntax: user information and port are not
// part of the host, an IPv6 literal loses its brackets.
Teile zerlege(std::string_view url) {
  const auto doppelpunkt = url.find(':');
  if (doppelpunkt == std::string_view::npos || doppelpunkt == 0) nicht_erlaubt();
  Teile t{klein(url.substr(0, doppelpunkt)), {}};
  std::string_view rest = url.substr(doppelpunkt + 1);
  if (!rest.starts_with("//")) return t;
  rest.remove_prefix(2);
  std::string_view autoritaet = rest.substr(0, rest.find_first_of("/?#"));
  if (const auto at = autoritaet.rfind('@'); at != std::string_view::npos) autoritaet.remove_prefix(at + 1);
  if (autoritaet.starts_with("[")) {
    const auto zu = autoritaet.find(']');
    if (zu == std::string_view::npos) nicht_erlaubt();
    t.host = klein(autoritaet.substr(1, zu - 1));
  } else {
    t.host = klein(autoritaet.substr(0, autoritaet.find(':')));
  }
  return t;
}

}  // namespace

std::string url_pruefen(std::string_view url) {
  // No control character or blank can hide a second address in the text.
  if (std::any_of(url.begin(), url.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7F; })) nicht_erlaubt();
  const Teile t = zerlege(url);
  if (t.schema == "https" && !t.host.empty()) return std::string(url);
  if (t.schema == "http" && (t.host == "127.0.0.1" || t.host == "localhost" || t.host == "::1")) {
    return std::string(url);
  }
  nicht_erlaubt();
}

std::string form(const std::vector<std::pair<std::string, std::string>>& felder) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string aus;
  const auto kodieren = [&](std::string_view wert) {
    for (unsigned char c : wert) {
      if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
        aus.push_back(static_cast<char>(c));
      } else if (c == ' ') {
        aus.push_back('+');
      } else {
        aus += '%';
        aus += HEX[c >> 4];
        aus += HEX[c & 15];
      }
    }
  };
  for (const auto& [name, wert] : felder) {
    if (!aus.empty()) aus.push_back('&');
    kodieren(name);
    aus.push_back('=');
    kodieren(wert);
  }
  return aus;
}

std::string segment(std::string_view text) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string aus;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      aus.push_back(static_cast<char>(c));
    } else {
      aus += '%';
      aus += HEX[c >> 4];
      aus += HEX[c & 15];
    }
  }
  return aus;
}

std::pair<std::string, std::string> herkunft(std::string_view url) {
  const auto trenner = url.find("://");
  if (trenner == std::string_view::npos) return {};
  std::string schema(url.substr(0, trenner));
  for (auto& c : schema) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const auto rest = url.substr(trenner + 3);
  return {schema, std::string(rest.substr(0, rest.find_first_of("/?#")))};
}

Antwort anfrage(std::string_view methode, std::string_view url, const Optionen& optionen) {
  http::Anfrage a;
  a.url = url_pruefen(url);
  a.methode = std::string(methode);
  if (optionen.header) {
    for (const auto& [name, wert] : *optionen.header) a.kopf.emplace_back(name, wert);
  }
  a.body = optionen.daten;
  // Without a length, a server may take everything up to the connection's
  // end as the body of a PUT or DELETE and wait for it: such a request
  // states its empty body.
  if (!a.body && (methode == "PUT" || methode == "DELETE" || methode == "PATCH")) a.body = std::string();
  a.frist_s = optionen.timeout;
  // No bound on the whole exchange: a slow answer that keeps moving is fine,
  // silence for `timeout` is not.
  a.gesamt_s = 0.0;
  a.stille_s = optionen.timeout;
  a.hoechstens_bytes = optionen.max_bytes;
  a.abbrechen = optionen.abbrechen;
  a.ca_datei = optionen.ca_datei;
  a.nur_eigene_kopfzeilen = true;
  http::Antwort roh;
  try {
    roh = http::senden(a);
  } catch (const http::AntwortZuGross&) {
    throw AntwortZuGross("Antwort zu gross");
  } catch (const http::Abgebrochen&) {
    throw NetzFehler("Netz: abgebrochen");
  } catch (const http::VerbindungsZeitueberschreitung&) {
    throw NetzFehler("Netz: zeitlimit");
  } catch (const http::Verbindungsfehler&) {
    throw NetzFehler("Netz: verbindung");
  } catch (const http::Zeitueberschreitung&) {
    throw NetzFehler("Netz: zeitlimit");
  } catch (const http::NetzFehler&) {
    throw NetzFehler("Netz: protokoll");
  }
  Antwort out;
  out.status = static_cast<int>(roh.status);
  for (auto& [name, wert] : roh.kopf) out.kopf[klein(name)] = std::move(wert);
  out.koerper = std::move(roh.body);
  return out;
}

}  // namespace quorvel::handy::briefkasten::netz
