#include "watch/qt/dictation_review.h"

#include <QUuid>

#include <algorithm>
#include <thread>

#include "account/account.h"
#include "account/konto_stand.h"
#include "ai/ki_types.h"

namespace quorvel::watch {
namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s(const QVariant& v) { return v.toString().toStdString(); }

std::string uuid_hex() { return QUuid::createUuid().toString(QUuid::Id128).toLower().toStdString(); }

QVariantMap geschlossen() {
  return {{"open", false}, {"sending", false}, {"sent", false}, {"error", QString()}, {"original", QString()},
          {"result", QString()}};
}

bool nur_leer(const QString& text) { return text.trimmed().isEmpty(); }

bool bekannter_status(const std::string& status) {
  if (status == "review" || status == "corrected" || status == "error" || status == "unchanged") return true;
  const auto& codes = ki_types::ProviderError::CODES;
  return std::find(codes.begin(), codes.end(), status) != codes.end();
}

}  // namespace

DictationReview::DictationReview(QObject* parent, Umgebung umgebung)
    : QObject(parent), umgebung_(std::move(umgebung)), briefkasten_(std::make_shared<Briefkasten>()) {
  briefkasten_->ziel = this;
  if (!umgebung_.senden) umgebung_.senden = dictation_feedback::send_report;
  connect(this, &DictationReview::_finished, this, &DictationReview::_complete);
  connect(this, &DictationReview::_retryFinished, this, &DictationReview::_finish_retry);
}

DictationReview::~DictationReview() {
  if (retry_cancel_) retry_cancel_->request_stop();
  std::lock_guard lock(briefkasten_->mutex);
  briefkasten_->ziel = nullptr;
}

bool DictationReview::_valid(const std::string& owner, long long generation) const noexcept {
  try {
    if (generation != generation_.load()) return false;
    if (umgebung_.wechsel_laeuft && umgebung_.wechsel_laeuft()) return false;
    if (umgebung_.logout_laeuft && umgebung_.logout_laeuft()) return false;
    const auto st = account::load_state_strict();
    if (!st || !st->is_logged_in()) return false;
    return account::account_key(st->email) == owner;
  } catch (...) {
    return false;
  }
}

QVariantMap DictationReview::data() const {
  if (data_.isEmpty() || !_valid(s(data_.value("owner")), generation_.load())) return geschlossen();
  QVariantMap kopie = data_;
  kopie.remove("owner");
  return kopie;
}

const ki_bruecke::Pilot* DictationReview::pilot() const { return umgebung_.pilot ? umgebung_.pilot() : nullptr; }

bool DictationReview::canRetry() const {
  try {
    if (data_.isEmpty()) return false;
    const std::string owner = s(data_.value("owner"));
    if (!_valid(owner, generation_.load())) return false;
    const auto* p = pilot();
    return p != nullptr && p->is_selected(owner);
  } catch (...) {
    return false;
  }
}

bool DictationReview::show(const std::string& original, const std::string& result, const std::string& status,
                           const std::string& owner, const std::string& identity, const std::string& model,
                           const std::string& provider, const std::string& rating) {
  if (!pending_.empty() || !_valid(owner, generation_.load())) return false;
  data_ = QVariantMap{{"open", true},
                      {"original", q(original)},
                      {"result", q(result)},
                      {"status", q(status)},
                      {"owner", q(owner)},
                      {"identity", q(identity)},
                      {"model", q(model)},
                      {"provider", q(provider)},
                      {"sending", false},
                      {"sent", sent_.count(identity) > 0},
                      {"error", QString()},
                      {"retrying", false},
                      {"retryStatus", QString()},
                      {"retryHasProposal", false},
                      {"errorSource", QString()},
                      {"rating", rating == "good" || rating == "bad" ? q(rating) : QString()}};
  Q_EMIT changed();
  return true;
}

void DictationReview::close() {
  ++generation_;
  if (retry_cancel_) {
    retry_cancel_->request_stop();
    retry_cancel_.reset();
  }
  data_.clear();
  Q_EMIT changed();
}

void DictationReview::invalidate() {
  close();
  sent_.clear();
}

bool DictationReview::retry(const QString& original) {
  if (!canRetry() || !pending_.empty() || retry_laeuft() || nur_leer(original) ||
      static_cast<std::size_t>(original.toUcs4().size()) > MAX_RETRY_ZEICHEN) {
    return false;
  }
  const auto* p = pilot();
  if (p == nullptr) return false;
  KorrekturAuftrag auftrag;
  auftrag.account_id = s(data_.value("owner"));
  const long long generation = generation_.load();
  retry_cancel_ = std::make_shared<std::stop_source>();
  auftrag.cancelled = retry_cancel_->get_token();
  retry_pilot_generation_ = p->generation();
  retry_model_ = p->model();
  auftrag.model = *retry_model_;
  auftrag.resolve_provider = p->resolve();
  auftrag.language = umgebung_.sprache ? umgebung_.sprache() : std::string();
  data_["retrying"] = true;
  data_["error"] = QString();
  data_["errorSource"] = "retry";
  data_["retryStatus"] = QString();
  data_["retryHasProposal"] = false;
  Q_EMIT changed();

  std::thread([kasten = briefkasten_, korrigieren = umgebung_.korrigieren, text = original.toStdString(),
               auftrag = std::move(auftrag), generation]() {
    std::string vorschlag;
    std::string status;
    try {
      if (!korrigieren) throw std::runtime_error("no correction");
      const Korrektur r = korrigieren(text, auftrag);
      vorschlag = r.status == "review" ? r.suggestion : (r.accepted ? r.text : std::string());
      status = r.status;
    } catch (...) {
      vorschlag.clear();
      status = "error";
    }
    if (auftrag.cancelled.stop_requested()) return;
    std::lock_guard lock(kasten->mutex);
    if (kasten->ziel) Q_EMIT kasten->ziel->_retryFinished(static_cast<int>(generation), q(vorschlag), q(status));
  }).detach();
  return true;
}

void DictationReview::_finish_retry(int generation, const QString& proposal, const QString& status_in) {
  if (generation != static_cast<int>(generation_.load())) return;
  retry_cancel_.reset();
  if (data_.isEmpty() || !_valid(s(data_.value("owner")), generation_.load())) return;
  const auto abbruch = [&](const char* code) {
    data_["retrying"] = false;
    data_["error"] = code;
    data_["errorSource"] = "retry";
    data_["retryStatus"] = code;
    Q_EMIT changed();
  };
  try {
    const auto* p = pilot();
    if (p == nullptr || !p->is_selected(s(data_.value("owner"))) || p->generation() != retry_pilot_generation_) {
      abbruch("cancelled");
      return;
    }
  } catch (...) {
    abbruch("error");
    return;
  }
  std::string status = status_in.toStdString();
  if (!bekannter_status(status)) status = "error";
  const bool erfolg = status == "review" || status == "corrected" || status == "unchanged";
  data_["retrying"] = false;
  data_["error"] = erfolg ? QString() : q(status);
  data_["errorSource"] = "retry";
  data_["retryStatus"] = q(status);
  data_["retryHasProposal"] = !proposal.isEmpty();
  if (!proposal.isEmpty()) {
    data_["result"] = proposal;
    data_["status"] = "preview";
    data_["sent"] = false;
    data_["model"] = q(retry_model_.value_or(std::string()));
    data_["identity"] = q("retry:" + uuid_hex());
  }
  Q_EMIT changed();
}

bool DictationReview::submit(const QString& rating, const QString& original, const QString& result,
                             const QString& comment, bool consent) {
  if (!consent || data_.isEmpty() || !pending_.empty() || retry_laeuft() || data_.value("sent").toBool() ||
      !_valid(s(data_.value("owner")), generation_.load())) {
    return false;
  }
  std::string text;
  try {
    text = dictation_feedback::report_text(original.toStdString(), result.toStdString(), rating.toStdString(),
                                           comment.toStdString(),
                                           {s(data_.value("status")), s(data_.value("model")), s(data_.value("provider"))});
  } catch (const dictation_feedback::ReportError& e) {
    data_["error"] = QString::fromUtf8(e.what());
    data_["errorSource"] = "report";
    Q_EMIT changed();
    return false;
  }
  const std::string anfrage = uuid_hex();
  const std::string owner = s(data_.value("owner"));
  const long long generation = generation_.load();
  const std::string identitaet = s(data_.value("identity"));
  pending_ = anfrage;
  data_["sending"] = true;
  data_["error"] = QString();
  data_["errorSource"] = "report";
  data_["retryStatus"] = QString();
  dictation_feedback::Versand versand;
  versand.version = umgebung_.version ? umgebung_.version() : std::string();
  versand.language = umgebung_.sprache ? umgebung_.sprache() : std::string();
  versand.request_id = anfrage;
  versand.mailbox_key = umgebung_.postfach_schluessel;
  // Asked on the worker: answers false once this object is gone.
  versand.still_valid = [kasten = briefkasten_, owner, generation] {
    std::lock_guard lock(kasten->mutex);
    return kasten->ziel != nullptr && kasten->ziel->_valid(owner, generation);
  };
  Q_EMIT changed();

  std::thread([kasten = briefkasten_, senden = umgebung_.senden, text = std::move(text), owner,
               versand = std::move(versand), anfrage, identitaet]() {
    std::string fehler;
    try {
      senden(text, owner, versand);
    } catch (const dictation_feedback::ReportError& e) {
      fehler = e.what();
    } catch (...) {
      fehler = "network";
    }
    std::lock_guard lock(kasten->mutex);
    if (kasten->ziel) Q_EMIT kasten->ziel->_finished(q(anfrage), q(identitaet), q(fehler));
  }).detach();
  return true;
}

void DictationReview::_complete(const QString& request_id, const QString& identity, const QString& error) {
  if (request_id.toStdString() != pending_ || pending_.empty()) return;
  pending_.clear();
  if (data_.isEmpty() || !_valid(s(data_.value("owner")), generation_.load())) return;
  if (data_.value("identity").toString() != identity) return;
  data_["sending"] = false;
  data_["error"] = error;
  data_["sent"] = error.isEmpty();
  if (error.isEmpty()) sent_.insert(identity.toStdString());
  Q_EMIT changed();
}

}  // namespace quorvel::watch
