#pragma once

#include <QThread>

#include <string>
#include <vector>

// A dialog that closes while its worker thread still runs hands the worker
// over here instead of stopping it: the thread runs to its end, its result is
// dropped, and the thread object is not destroyed under a running thread.
namespace quorvel::ui::worker_keepalive {

// Cuts the named result signals of a running worker from all receivers (a
// name the worker lacks is skipped) and keeps the worker, which must have no
// Qt parent, until its thread has ended; then frees it. Nothing happens for
// null or an ended worker.
void release_on_close(QThread* worker, const std::vector<std::string>& signal_names = {"done"});

// The workers kept right now, in order of release.
std::vector<QThread*> live();

}  // namespace quorvel::ui::worker_keepalive
