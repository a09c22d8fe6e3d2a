#include "app/anlauf/anwendung.h"

namespace quorvel::anlauf {

bool StartApplication::notify(QObject* empfaenger, QEvent* ereignis) {
  if (!netz_) return QApplication::notify(empfaenger, ereignis);
  try {
    return QApplication::notify(empfaenger, ereignis);
  } catch (...) {
    netz_(std::current_exception());
    return false;
  }
}

}  // namespace quorvel::anlauf
