#pragma once
// The application object. An exception that reaches the event loop is logged and
// discarded, and the loop goes on with the next event; Qt would otherwise end the program.

#include "base/Log.h"

#include <QApplication>

namespace vemro {

template <class TQtApplication>
class TExceptionDiscardingApplication : public TQtApplication {
public:
  using TQtApplication::TQtApplication;

  bool notify(QObject* Receiver, QEvent* Event) override {
    try {
      return TQtApplication::notify(Receiver, Event);
    } catch (const std::exception& Error) {
      LogWarning(std::string("an event's handler failed: ") + Error.what());
      return false;
    } catch (...) {
      LogWarning("an event's handler failed");
      return false;
    }
  }
};

// Widgets: the tray icon, its menu and the platform's dialogs need them.
using TVemroApplication = TExceptionDiscardingApplication<QApplication>;

}  // namespace vemro
