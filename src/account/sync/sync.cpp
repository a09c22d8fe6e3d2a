#include "account/sync/sync.h"

#include <chrono>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "account/frische.h"
#include "account/legal_acceptance.h"
#include "core/json_text.h"
#include "core/json_wert.h"

namespace quorvel::account::sync {

namespace {

namespace sc = sync_consent;
namespace la = legal_acceptance;

// The binding of the exchange running on this thread.
thread_local std::optional<std::string> gebundenes_subject;
thread_local std::optional<SyncAuthority> gebundene_autoritaet;

struct Bindung {
  Bindung(std::string subject, SyncAuthority autoritaet)
      : altes_subject(std::exchange(gebundenes_subject, std::move(subject))),
        alte_autoritaet(std::exchange(gebundene_autoritaet, std::move(autoritaet))) {}
  ~Bindung() {
    gebundene_autoritaet = std::move(alte_autoritaet);
    gebundenes_subject = std::move(altes_subject);
  }
  Bindung(const Bindung&) = delete;
  Bindung& operator=(const Bindung&) = delete;
  std::optional<std::string> altes_subject;
  std::optional<SyncAuthority> alte_autoritaet;
};

std::mutex uhr_lock;
std::function<long long()> uhr;

long long jetzt() {
  {
    const std::lock_guard lock(uhr_lock);
    if (uhr) return uhr();
  }
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// A time stamp of an answer: missing, null, false, 0 and empty text are 0;
// anything else that is no whole number raises.
long long zeitstempel(const Json& body, const char* key) {
  const auto it = body.find(key);
  if (it == body.end() || it->is_null() || (it->is_boolean() && !it->get<bool>()) ||
      (it->is_string() && it->get_ref<const std::string&>().empty())) {
    return 0;
  }
  const auto wert = json_wert::als_ganzzahl(*it);
  if (!wert) throw std::invalid_argument("sync: time stamp is no whole number");
  return *wert;
}

Austausch abgelehnt(bool auth = true) { return Austausch{false, auth, std::nullopt, false}; }

}  // namespace

void setze_uhr(std::function<long long()> neu) {
  const std::lock_guard lock(uhr_lock);
  uhr = std::move(neu);
}

std::string blob_text(const Json& merged) {
  const nlohmann::json sortiert(merged);
  return sortiert.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

ResultPair _authorized_request(const std::string& method, const std::string& path, const Json& body) {
  const std::optional<std::string> gebunden = gebundenes_subject;
  const std::optional<SyncAuthority> autoritaet = gebundene_autoritaet;
  const auto st = load_state_strict();
  if (!autoritaet || !st || !sc::authority_current(autoritaet, &*st)) return {};
  const std::string subject = la::subject_id(*st);
  if (subject.empty() || (gebunden && *gebunden != subject) || !sc::allowed(&*st)) return {};
  const auto frisch = ensure_fresh(st);
  if (!frisch || la::subject_id(*frisch) != subject || !sc::allowed(&*frisch)) return {};
  if (!sc::authority_current(autoritaet, &*frisch) || !sc::authority_current(autoritaet)) return {};
  ResultPair antwort = _req(method, path, body, frisch->access_token, 8.0, ReqOptions{autoritaet->proof});
  // The consent changed while the request was under way: the answer counts
  // for nothing, although the server may have acted on it.
  if (!sc::authority_current(autoritaet)) return {};
  return antwort;
}

PullErgebnis pull(const std::string& name) {
  if (!sc::allowed()) return {};
  ResultPair r;
  try {
    r = _authorized_request("GET", "/sync?name=" + name);
  } catch (...) {
    r = {};
  }
  if (r.status != 200) {
    PullErgebnis p;
    p.auth = r.status != 401;
    return p;
  }
  PullErgebnis p;
  p.ok = true;
  const auto it = r.body.find("blob");
  if (it != r.body.end() && it->is_string()) {
    p.blob = it->get<std::string>();
  } else if (it != r.body.end() && !it->is_null()) {
    // Present but no text: never "nothing stored", which would let the
    // device's copy alone replace what it could not read.
    p.unlesbar = true;
  }
  p.updated_at = zeitstempel(r.body, "updated_at");
  return p;
}

PushErgebnis push(const std::string& name, const std::string& blob, long long updated_at, long long base_at) {
  if (!sc::allowed()) return {};
  try {
    const Json body = {{"name", name}, {"blob", blob}, {"updated_at", updated_at}, {"base_at", base_at}};
    const ResultPair r = _authorized_request("POST", "/sync", body);
    PushErgebnis e;
    if (r.status == 202) {
      e.pending = true;
      const auto it = r.body.find("operation_id");
      if (it != r.body.end() && !it->is_null()) e.operation_id = json_wert::als_text(*it);
      return e;
    }
    if (r.status != 200) return e;
    e.ok = true;
    const auto stale = r.body.find("stale");
    e.stale = stale != r.body.end() && json_wert::wahr(*stale);
    const long long zurueck = zeitstempel(r.body, "updated_at");
    e.updated_at = zurueck != 0 ? zurueck : updated_at;
    return e;
  } catch (...) {
    return {};
  }
}

Austausch _pull_merge_push(const std::string& name, const Json& lokal_snapshot, const MergeFn& merge_fn) {
  Json lokal = lokal_snapshot;
  Json merged;
  bool gelesen = false;
  for (int durchgang = 0; durchgang < 2; ++durchgang) {
    const PullErgebnis p = pull(name);
    if (!p.ok) return abgelehnt(p.auth);
    Json server = nullptr;
    bool unlesbar = p.unlesbar;
    if (!unlesbar && p.blob && !p.blob->empty()) {
      try {
        server = json_text::parse(*p.blob, {.reject_bom = false});
      } catch (...) {
        server = nullptr;
        unlesbar = true;
      }
    }
    try {
      merged = merge_fn(lokal, server);
    } catch (...) {
      server = nullptr;
      unlesbar = true;
      merged = merge_fn(lokal, nullptr);
    }
    gelesen = gelesen || !server.is_null();
    // A copy that is there but cannot be read is never overwritten with the
    // device's union: that would destroy another device's data.
    if (unlesbar) return Austausch{true, true, merged, gelesen};
    const PushErgebnis r = push(name, blob_text(merged), jetzt(), p.updated_at);
    if (!r.stale) return Austausch{true, true, merged, gelesen};
    // Another device wrote in between: its entries are merged in now.
    lokal = merged;
  }
  return Austausch{true, true, merged, gelesen};
}

Austausch pull_merge_push(const std::string& name, const Json& lokal_snapshot, const MergeFn& merge_fn,
                          const std::optional<std::string>& expected_subject,
                          const std::optional<SyncAuthority>& expected_authority) {
  const std::string subject = expected_subject ? *expected_subject : la::subject_id(load_state_strict());
  if (!sc::authority_current(expected_authority) || expected_authority->subject != subject) return abgelehnt();
  Austausch ergebnis;
  {
    const Bindung bindung(subject, *expected_authority);
    ergebnis = _pull_merge_push(name, lokal_snapshot, merge_fn);
  }
  if (!sc::authority_current(expected_authority)) return abgelehnt();
  return ergebnis;
}

}  // namespace quorvel::account::sync
