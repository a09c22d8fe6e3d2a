#include "ai/qt/meine_ki.h"

#include <QVariant>

#include <mutex>
#include <shared_mutex>

#include "ai/ki_bruecke.h"

namespace quorvel::meine_ki {

// Resolves share the lock, closing takes it alone: a close waits for the
// resolves under way, and none starts after it.
struct MeineKi::Tor {
  std::shared_mutex m;
  MeineKi* ki = nullptr;
};

MeineKi::MeineKi(QObject* parent) : QObject(parent), tor_(std::make_shared<Tor>()) { tor_->ki = this; }

MeineKi::~MeineKi() { tor_schliessen(); }

void MeineKi::tor_schliessen() {
  std::unique_lock l(tor_->m);
  tor_->ki = nullptr;
}

ki_types::ProviderResolver MeineKi::aufloeser() {
  return [tor = tor_](const std::string& quelle, const std::string& modell, const std::string& konto,
                      const std::string& tool_id) -> std::shared_ptr<ki_types::Provider> {
    std::shared_lock l(tor->m);
    if (tor->ki == nullptr) throw ki_types::ProviderError("cancelled");
    return tor->ki->resolve(quelle, modell, konto, tool_id);
  };
}

MeineKi* meine_ki_von(const QObject* backend) {
  if (backend == nullptr) return nullptr;
  const QObject* chat = backend->property("ziziru_app").value<QObject*>();
  if (chat == nullptr) return nullptr;
  return qobject_cast<MeineKi*>(chat->property("quellen").value<QObject*>());
}

std::string konto_von(const QObject* backend) {
  if (backend == nullptr) return {};
  const auto* ki = dynamic_cast<const ki_bruecke::KorrekturBruecke*>(backend->property("ki_app").value<QObject*>());
  return ki ? ki->execution_access_account_id() : std::string();
}

}  // namespace quorvel::meine_ki
