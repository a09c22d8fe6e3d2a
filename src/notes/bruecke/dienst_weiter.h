#pragma once

#include <memory>
#include <utility>

#include "notes/bruecke/dienst.h"

// The core interface over any object that offers the service's note
// operations under their names, so the service and the fallback store are
// adapted by one piece of code.
// May include: the bridge's service interface only.
namespace quorvel::sprachnotizen_bruecke {

template <typename T>
class Weiter : public NotizDienst {
 public:
  explicit Weiter(std::shared_ptr<T> d) : d_(std::move(d)) {}

  std::filesystem::path ordner() const override { return d_->ordner(); }
  std::string zustand() const override { return d_->zustand(); }
  double pegel() const override { return d_->pegel(); }
  std::vector<Notiz> notizen() override { return d_->notizen(); }
  std::optional<NotizId> text_aufnehmen(const std::string& text, Quelle quelle) override {
    return d_->text_aufnehmen(text, quelle);
  }
  void prioritaet_setzen(const NotizId& id, long long p) override { d_->prioritaet_setzen(id, p); }
  void erledigt_setzen(const NotizId& id, bool ja) override { d_->erledigt_setzen(id, ja); }
  NotizId umbenennen(const NotizId& id, const std::string& titel) override { return d_->umbenennen(id, titel); }
  void text_setzen(const NotizId& id, const std::string& text) override { d_->text_setzen(id, text); }
  NotizId loeschen(const NotizId& id) override { return d_->loeschen(id); }
  NotizId wiederherstellen(const NotizId& korb_id) override { return d_->wiederherstellen(korb_id); }
  void zuhoeren(bool an) override { d_->zuhoeren(an); }
  void jetzt_aufnehmen() override { d_->jetzt_aufnehmen(); }
  void aufnahme_beenden() override { d_->aufnahme_beenden(); }
  void schliessen() override { d_->schliessen(); }

 protected:
  std::shared_ptr<T> d_;
};

}  // namespace quorvel::sprachnotizen_bruecke
