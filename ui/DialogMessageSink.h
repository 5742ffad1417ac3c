// The bridge from the workers' threads to the dialog: each worker message is
// posted to the dialog as a CWorkerEvent and handled on the user-interface
// thread.
#pragma once

#include <QEvent>

#include "job/MessageQueue.h"

class QObject;

// One worker message on its way to the dialog.
class CWorkerEvent : public QEvent {
 public:
  explicit CWorkerEvent(const WorkerMessage& message);
  static QEvent::Type EventType();
  const WorkerMessage m_message;
};

// Posts worker messages to a QObject as CWorkerEvents: thread-safe and never
// blocks on the receiver.
class CDialogMessageSink : public IMessageSink {
 public:
  explicit CDialogMessageSink(QObject* receiver);
  void PostMessage(const WorkerMessage& message) override;

 private:
  QObject* m_receiver;
};
