#include "ui/widgets/worker_keepalive.h"

#include <QMetaMethod>

#include <algorithm>

namespace quorvel::ui::worker_keepalive {
namespace {

// Touched only on the interface thread: releases happen there, and the
// clean-up is delivered there from the worker's finished signal.
std::vector<QThread*>& LIVE() {
  static std::vector<QThread*> live;
  return live;
}

void trenne(QThread* worker, const std::string& name) {
  const QMetaObject* meta = worker->metaObject();
  for (int i = 0; i < meta->methodCount(); ++i) {
    QMetaMethod m = meta->method(i);
    if (m.methodType() == QMetaMethod::Signal && m.name() == name.c_str()) {
      QObject::disconnect(worker, m, nullptr, QMetaMethod());
    }
  }
}

void aufraeumen(QThread* worker) {
  auto& live = LIVE();
  auto it = std::find(live.begin(), live.end(), worker);
  if (it == live.end()) return;
  live.erase(it);
  // finished comes from the thread just before it ends: wait for the end
  // before the object may go.
  worker->wait();
  worker->deleteLater();
}

}  // namespace

void release_on_close(QThread* worker, const std::vector<std::string>& signal_names) {
  if (worker == nullptr || !worker->isRunning()) return;
  for (const std::string& name : signal_names) trenne(worker, name);
  LIVE().push_back(worker);
  QObject::connect(worker, &QThread::finished, worker, [worker] { aufraeumen(worker); }, Qt::QueuedConnection);
}

std::vector<QThread*> live() { return LIVE(); }

}  // namespace quorvel::ui::worker_keepalive
