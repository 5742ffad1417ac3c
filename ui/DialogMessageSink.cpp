/*
 * Wraps each worker message in a Qt event of its own type and posts it to the receiver.
 */
#include "ui/DialogMessageSink.h"

#include <QCoreApplication>

CWorkerEvent::CWorkerEvent(const WorkerMessage& message)
    : QEvent(EventType()), m_message(message) {}

QEvent::Type CWorkerEvent::EventType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

CDialogMessageSink::CDialogMessageSink(QObject* receiver) : m_receiver(receiver) {}

void CDialogMessageSink::PostMessage(const WorkerMessage& message) {
  // The event queue takes ownership and deletes the event.
  QCoreApplication::postEvent(m_receiver, new CWorkerEvent(message));
}
