#pragma once

#include <QByteArray>
#include <QLocalServer>
#include <QLocalSocket>
#include <QString>

#include <functional>

// The line protocol of the X11 tests' programs: one command a line on the
// local socket, each answer "<byte count>\n<bytes>".
namespace quorvel::testing {

inline bool serve_lines(QLocalServer& server, const QString& name, std::function<QByteArray(const QString&)> run) {
  QLocalServer::removeServer(name);
  if (!server.listen(name)) return false;
  QObject::connect(&server, &QLocalServer::newConnection, &server, [&server, run] {
    QLocalSocket* socket = server.nextPendingConnection();
    QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, run] {
      while (socket->canReadLine()) {
        const QByteArray answer = run(QString::fromUtf8(socket->readLine()).trimmed());
        socket->write(QByteArray::number(answer.size()) + "\n" + answer);
        socket->flush();
      }
    });
  });
  return true;
}

}  // namespace quorvel::testing
