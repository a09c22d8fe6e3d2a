#include "ai/qt/correction_app.h"

namespace quorvel::ki_bruecke {

void CorrectionApp::set_blocked(const QString& grund, bool an) {
  if (geschlossen_) return;
  if (an) {
    gruende_.insert(grund);
  } else {
    gruende_.remove(grund);
  }
}

}  // namespace quorvel::ki_bruecke
