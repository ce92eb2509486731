#pragma once
// The TCP client of the PLC link: a non-blocking QTcpSocket that reports its state as the
// link's connect, disconnect, information and read events, all in the main thread.
//
//   connected      -> OnInfo(Connect), then OnConnect
//   disconnected   -> OnInfo(Close), then OnDisconnect
//   errorOccurred  -> OnInfo(Error, the socket's error text)
//   readyRead      -> OnInfo(Receive), then OnRead
//
// Texts go out and come in as Windows-1252 bytes, the PLC's code page.
#include <QObject>
#include <QString>
#include <QTcpSocket>
#include <functional>

#include "plclink.h"

class PlcSocket : public QObject, public PlcTransport {
    Q_OBJECT
public:
    enum class Info { Connect, Receive, Close, Error };

    explicit PlcSocket(QObject *parent = nullptr);
    ~PlcSocket() override;

    QString HostName;
    QString PortName = QStringLiteral("1209");

    // Starts connecting to HostName:PortName without blocking (an open connection is dropped
    // first); the outcome arrives as events.
    void open();
    // Closes the connection; harmless when it is closed already.
    void close();
    bool connected() const;

    void sendText(const QString &text) override;
    QString receiveAll() override;
    bool hasPendingInput() const override;

    std::function<void()> OnConnect;
    std::function<void()> OnDisconnect;
    std::function<void()> OnRead;
    std::function<void(Info kind, const QString &message)> OnInfo;

    QTcpSocket &socket() { return socket_; }

private:
    void info(Info kind, const QString &message = QString());

    QTcpSocket socket_;
};
