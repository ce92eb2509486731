/*
 * Adapts a QTcpSocket to the PlcTransport interface: sendText encodes to Windows-1252, receiveAll
 * decodes from it. The socket's connected, disconnected, error and readyRead signals are passed to
 * the optional callbacks OnConnect, OnDisconnect, OnInfo and OnRead, each event first reported
 * through OnInfo.
 */
#include "plcsocket.h"

#include "platform/textcodec.h"

PlcSocket::PlcSocket(QObject *parent) : QObject(parent)
{
    connect(&socket_, &QTcpSocket::connected, this, [this] {
        info(Info::Connect);
        if (OnConnect)
            OnConnect();
    });
    connect(&socket_, &QTcpSocket::disconnected, this, [this] {
        info(Info::Close);
        if (OnDisconnect)
            OnDisconnect();
    });
    connect(&socket_, &QTcpSocket::errorOccurred, this,
            [this](QAbstractSocket::SocketError) { info(Info::Error, socket_.errorString()); });
    connect(&socket_, &QTcpSocket::readyRead, this, [this] {
        info(Info::Receive);
        if (OnRead)
            OnRead();
    });
}

PlcSocket::~PlcSocket()
{
    // No events into a owner that is going away.
    socket_.disconnect(this);
    socket_.abort();
}

void PlcSocket::info(Info kind, const QString &message)
{
    if (OnInfo)
        OnInfo(kind, message);
}

void PlcSocket::open()
{
    // Any current or pending connection is aborted, so open always starts a new attempt.
    if (socket_.state() != QAbstractSocket::UnconnectedState)
        socket_.abort();
    bool ok = false;
    // A PortName that is not a number or is above 65535 gives port 0.
    const uint port = PortName.trimmed().toUInt(&ok);
    socket_.connectToHost(HostName, (ok && port <= 65535) ? static_cast<quint16>(port) : 0);
}

void PlcSocket::close()
{
    if (socket_.state() != QAbstractSocket::UnconnectedState)
        socket_.abort();
}

bool PlcSocket::connected() const
{
    return socket_.state() == QAbstractSocket::ConnectedState;
}

void PlcSocket::sendText(const QString &text)
{
    if (!connected())
        throw PlcSendError("Socket nicht verbunden");
    const QByteArray bytes = platform::toCp1252(text);
    // A partial or refused write throws. flush then pushes the bytes out now rather than on a
    // later pass of the event loop.
    if (socket_.write(bytes) != bytes.size())
        throw PlcSendError(socket_.errorString().toStdString());
    socket_.flush();
}

QString PlcSocket::receiveAll()
{
    return platform::fromCp1252(socket_.readAll());
}

bool PlcSocket::hasPendingInput() const
{
    return socket_.bytesAvailable() > 0;
}
