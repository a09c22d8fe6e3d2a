#include "records/leaderboard.h"

#include <mutex>

#include "account/rechtsstand_sperre.h"
#include "core/branding.h"
#include "core/json_text.h"
#include "core/local_time.h"
#include "core/http_client.h"

namespace quorvel::leaderboard {

namespace {


// The server's answer to a report of a user who has not accepted the
// current legal terms.
constexpr long RECHTSSTAND_STATUS = 451;

std::mutex server_sperre;
std::string server_basis;

std::string adresse(const char* pfad) {
  std::lock_guard lock(server_sperre);
  return (server_basis.empty() ? std::string(branding::AUTH_BASE) : server_basis) + pfad;
}

// Error types by the names the ledger keeps for them.
std::string fehlername() {
  try {
    throw;
  } catch (const http::Zeitueberschreitung&) {
    return "ReadTimeout";
  } catch (const http::VerbindungsZeitueberschreitung&) {
    return "ConnectTimeout";
  } catch (const http::Verbindungsfehler&) {
    return "ConnectionError";
  } catch (const Json::exception&) {
    return "ValueError";
  } catch (...) {
    return "RequestException";
  }
}

Json fehlschlag(std::string fehler) {
  return Json{{"ok", false}, {"verworfen", false}, {"hinzu", 0}, {"fehler", std::move(fehler)}};
}

Json rechtsstand() {
  Json a = fehlschlag("rechtsstand");
  a["rechtsstand"] = true;
  return a;
}

Json koerper(const Meldung& m) {
  Json body{{"seq", m.seq}, {"words", m.words}};
  body["day"] = m.aktivitaet.contains("day") ? m.aktivitaet["day"] : Json(local_time::now("%Y-%m-%d"));
  if (!m.nachtrag && m.aktivitaet.contains("activity_at")) {
    body["activity_at"] = m.aktivitaet["activity_at"];
    body["zeit_offset"] = m.aktivitaet.value("zeit_offset", Json());
    for (const char* feld : {"zeit_zone", "activity_days"}) {
      auto it = m.aktivitaet.find(feld);
      if (it != m.aktivitaet.end() && !it->empty() && *it != "") body[feld] = *it;
    }
  }
  if (m.report_id && !m.report_id->empty()) body["report_id"] = *m.report_id;
  if (m.nachtrag) {
    body["nachtrag"] = true;
    if (m.dictated_at && *m.dictated_at > 0) body["dictated_at"] = static_cast<long long>(*m.dictated_at);
  }
  return body;
}

}  // namespace

Json ingest(const Meldung& meldung) {
  if (account::rechtsstand_sperre::gesperrt()) return rechtsstand();
  try {
    const auto antwort = http::post(adresse("/leaderboard/ingest"), json_text::dump(koerper(meldung)),
                                    "application/json", meldung.timeout, meldung.access_token);
    if (antwort.status == RECHTSSTAND_STATUS) {
      account::rechtsstand_sperre::sperren();
      return rechtsstand();
    }
    if (antwort.status != 200) return fehlschlag("HTTP " + std::to_string(antwort.status));
    const Json server = Json::parse(antwort.body);
    const bool doppelt = server.value("deduped", false);
    Json a{{"ok", !doppelt}, {"verworfen", doppelt}, {"hinzu", server.value("added", 0LL)}, {"fehler", ""}};
    a["capped"] = server.value("capped", false);
    for (const char* feld : {"gewuenscht", "gebucht_grund", "stats"}) {
      if (server.contains(feld)) a[feld] = server[feld];
    }
    return a;
  } catch (...) {
    return fehlschlag(fehlername());
  }
}

bool sync_activity(const Json& punkte, const std::string& access_token, double timeout,
                   const std::optional<std::string>& zeit_zone, const std::optional<int>& zeit_offset) {
  if (account::rechtsstand_sperre::gesperrt()) return false;
  try {
    Json body{{"points", punkte}};
    if (zeit_zone) body["zeit_zone"] = *zeit_zone;
    if (zeit_offset) body["zeit_offset"] = *zeit_offset;
    const auto antwort =
        http::post(adresse("/leaderboard/activity"), json_text::dump(body), "application/json", timeout, access_token);
    if (antwort.status == RECHTSSTAND_STATUS) account::rechtsstand_sperre::sperren();
    return antwort.status == 200;
  } catch (...) {
    return false;
  }
}

void setze_server(std::string basis) {
  std::lock_guard lock(server_sperre);
  server_basis = std::move(basis);
}

}  // namespace quorvel::leaderboard
