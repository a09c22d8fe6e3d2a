#pragma once

#include <pthread.h>

#include <csignal>

// How a service program waits for its end: SIGINT and SIGTERM blocked in
// the calling thread before any other starts, so every thread it starts
// inherits the block and only this one takes them.
namespace quorvel::core {

class EndeSignale {
 public:
  EndeSignale() {
    sigemptyset(&signale_);
    sigaddset(&signale_, SIGINT);
    sigaddset(&signale_, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signale_, nullptr);
  }
  // Returns once one of them arrives.
  void warten() const {
    int signal = 0;
    sigwait(&signale_, &signal);
  }

 private:
  sigset_t signale_;
};

}  // namespace quorvel::core
