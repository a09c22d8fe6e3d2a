#include "app/hauptbruecke.h"

namespace quorvel::start {

void Hauptbruecke::set_error_banner(const QString& text, const QString& quelle, const QString& code) {
  banner_ = text;
  banner_quelle_ = quelle;
  banner_code_ = code;
}

}  // namespace quorvel::start
