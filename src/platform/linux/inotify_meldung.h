#pragma once

#include "platform/ordner_meldung.h"

// The folder change notification over inotify: one watch on the folder
// itself (entries directly in it), its own descriptor per notification.
namespace quorvel::platform::ordner_meldung::linux_backend {

class InotifyBackend : public Backend {
 public:
  std::unique_ptr<Meldung> beobachten(const std::filesystem::path& ordner) override;
};

}  // namespace quorvel::platform::ordner_meldung::linux_backend
