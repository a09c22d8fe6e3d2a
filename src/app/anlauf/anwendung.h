#pragma once

#include <QApplication>

#include <exception>

namespace quorvel::anlauf {

// The one Qt application of the process. An error that escapes an event
// handler goes to the net the program proper sets, and ends only that
// event; before a net is set it ends the process as it would without.
class StartApplication : public QApplication {
 public:
  using Netz = void (*)(std::exception_ptr) noexcept;
  using QApplication::QApplication;
  bool notify(QObject* empfaenger, QEvent* ereignis) override;
  // Inline on purpose: the module sets the net on the object the start
  // program made, whatever copy of this class it was built with.
  void netz_setzen(Netz netz) noexcept { netz_ = netz; }

 private:
  Netz netz_ = nullptr;
};

}  // namespace quorvel::anlauf
