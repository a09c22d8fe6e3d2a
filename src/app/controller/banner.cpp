// The window's one error line: every message is recorded, only a loud one
// takes the line, and its writer can take it back without erasing another's.
#include "app/controller/controller.h"
#include "core/meldungen.h"
#include "watch/qt/fadenwache.h"

namespace quorvel::controller {

std::string Controller::meldungen_leise() { return std::string(meldungen::LEISE); }

void Controller::banner(const std::string& msg, const BannerArt& art) {
  if (!fadenwache::im_gui_faden()) {
    try {
      Q_EMIT sig_gui([this, msg, art] { banner(msg, art); });
      return;
    } catch (...) {
    }
  }
  bool laut = meldungen::LOG().melde(msg, art.stufe);
  if (!msg.empty() && !laut) return;
  banner_dauerhaft_ = !msg.empty() && art.dauerhaft;
  banner_quelle_ = msg.empty() ? std::string() : art.quelle;
  Q_EMIT sig_banner(QString::fromStdString(msg));
}

// The source is compared where the line is written, so a clear cannot race
// a new line of another source.
void Controller::banner_loeschen(const std::string& quelle) {
  if (!fadenwache::im_gui_faden()) {
    Q_EMIT sig_gui([this, quelle] { banner_loeschen(quelle); });
    return;
  }
  if (banner_quelle_ == quelle) banner("");
}

void Controller::on_banner(const std::string& msg) {
  std::string quelle = msg.empty() ? std::string() : banner_quelle_;
  std::string code;
  if (!msg.empty() && quelle == "diktat") {
    std::lock_guard lock(arbeit_lock_);
    code = diktat_code_.value_or("");
  }
  window_->set_error_banner(msg, quelle, code);
}

void Controller::set_diktat_code(std::optional<std::string> code) {
  std::lock_guard lock(arbeit_lock_);
  diktat_code_ = std::move(code);
}

}  // namespace quorvel::controller
