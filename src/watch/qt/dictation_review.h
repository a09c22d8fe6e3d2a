#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>

#include "ai/ki_bruecke.h"
#include "watch/dictation_feedback.h"

// The state behind the dialog in which the user rates one dictation of the
// history as good or bad, may let the AI correction try it again, and sends
// the rating with a comment. It holds one dictation at a time, bound to the
// account that was signed in when it was opened: once that account is gone,
// or a sign-out or account change runs, the dictation counts as gone.
namespace quorvel::watch {

class DictationReview : public QObject {
  Q_OBJECT
  Q_PROPERTY(QVariantMap data READ data NOTIFY changed)
  Q_PROPERTY(bool canRetry READ canRetry NOTIFY changed)

 public:
  // What a correction retry gives back.
  struct Korrektur {
    std::string status;
    std::string text;
    std::string suggestion;
    bool accepted = false;
  };
  // What a correction retry is asked with.
  struct KorrekturAuftrag {
    ki_types::ProviderResolver resolve_provider;
    std::string model;
    std::string account_id;
    std::stop_token cancelled;
    std::string language;
  };
  // What the main bridge lends; every member may be empty.
  struct Umgebung {
    std::function<bool()> logout_laeuft;
    std::function<bool()> wechsel_laeuft;
    std::function<std::string()> sprache;
    std::function<std::string()> version;
    // The mailbox key operation handed to the report, not called here.
    std::function<std::string()> postfach_schluessel;
    // The AI correction's cloud pilot; none while it is not offered.
    std::function<const ki_bruecke::Pilot*()> pilot;
    // One correction with the groq provider, 15 s, small fixes only.
    std::function<Korrektur(const std::string&, const KorrekturAuftrag&)> korrigieren;
    // Sends one report; none: the feedback mailbox.
    std::function<void(const std::string&, const std::string&, const dictation_feedback::Versand&)> senden;
  };

  static constexpr std::size_t MAX_RETRY_ZEICHEN = 100000;

  explicit DictationReview(QObject* parent, Umgebung umgebung = {});
  ~DictationReview() override;

  QVariantMap data() const;
  bool canRetry() const;

  bool show(const std::string& original, const std::string& result, const std::string& status,
            const std::string& owner, const std::string& identity, const std::string& model = {},
            const std::string& provider = {}, const std::string& rating = {});

  Q_INVOKABLE void close();
  Q_INVOKABLE void invalidate();
  Q_INVOKABLE bool retry(const QString& original);
  Q_INVOKABLE bool submit(const QString& rating, const QString& original, const QString& result,
                          const QString& comment, bool consent);

  // The one validity rule: the generation is current, no account change or
  // sign-out runs, and `owner` is the signed-in account's key.
  bool _valid(const std::string& owner, long long generation) const noexcept;

 Q_SIGNALS:
  void changed();
  void _finished(const QString& request_id, const QString& identity, const QString& error);
  void _retryFinished(int generation, const QString& proposal, const QString& status);

 public Q_SLOTS:
  void _finish_retry(int generation, const QString& proposal, const QString& status);
  void _complete(const QString& request_id, const QString& identity, const QString& error);

 private:
  // Where the workers hand their outcome back; cut when this object goes,
  // so a late worker never reaches it.
  struct Briefkasten {
    std::mutex mutex;
    DictationReview* ziel = nullptr;
  };

  bool retry_laeuft() const { return retry_cancel_ != nullptr; }
  const ki_bruecke::Pilot* pilot() const;

  Umgebung umgebung_;
  QVariantMap data_;
  std::atomic<long long> generation_{0};
  std::string pending_;
  std::set<std::string> sent_;
  std::shared_ptr<std::stop_source> retry_cancel_;
  std::optional<long long> retry_pilot_generation_;
  std::optional<std::string> retry_model_;
  std::shared_ptr<Briefkasten> briefkasten_;
};

}  // namespace quorvel::watch
