#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <string>

// Named background jobs of the voice bot's window: each runs on a thread of
// its own, a name runs once at a time, and the result comes back to the
// interface thread as one queued call, dropped once the jobs are closed or
// gone. Qt Core only.
namespace quorvel::discord_bot::bruecke {

class Auftraege : public QObject {
  Q_OBJECT

 public:
  // Runs on the worker; what it raises becomes the error map. It captures
  // what it needs and touches nothing of the window.
  using Arbeit = std::function<QVariant()>;

  explicit Auftraege(QObject* parent = nullptr);
  // Later results are dropped; running workers are left to end by themselves.
  ~Auftraege() override;

  // On the interface thread: false, with nothing started, once closed or
  // while a job of this name runs. The thread is called "discordbot-" and
  // the name (the system keeps the short form of `kurzname`).
  bool starten(const QString& name, Arbeit arbeit);
  bool laeuft(const QString& name) const { return laufend_.contains(name); }
  QStringList laufend() const;
  // No job starts and no result is handed on from now on; names of jobs
  // still running leave the list as they end.
  void schliessen() { geschlossen_ = true; }
  bool geschlossen() const { return geschlossen_; }

  // The at most 15 bytes the system keeps of a job thread's name.
  static std::string kurzname(const std::string& name);

 Q_SIGNALS:
  // A job was started; the list of running jobs changed.
  void gestartet(const QString& name);
  // A job ended: `fehler` is the error map, or invalid when it succeeded,
  // and then `wert` is the work's result.
  void fertig(const QString& name, const QVariant& wert, const QVariant& fehler);

 private:
  struct Briefkasten;
  void angekommen(const QString& name, const QVariant& wert, const QVariant& fehler);

  std::shared_ptr<Briefkasten> briefkasten_;
  QSet<QString> laufend_;
  bool geschlossen_ = false;
};

// Runs `arbeit` on a thread called "discordbot-" and `name` and waits up to
// max(0, `warte_s`) seconds for it; true when it ended in time. A slow
// `arbeit` goes on by itself and must hold only what it owns.
bool mit_frist(const std::string& name, std::function<void()> arbeit, double warte_s);

}  // namespace quorvel::discord_bot::bruecke
