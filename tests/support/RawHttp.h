#pragma once

// One request written to the web view byte for byte, on a connection of its own, and its
// answer as it came: the tests that check a refusal or an exact header cannot go through a
// client that mends requests or tidies answers.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QTcpSocket>

namespace raw_http {

struct Answer
{
    int status = 0;
    QList<QByteArray> headers; // "Name: value", as sent and in order
    QByteArray body;

    // Every value of the header called name, whatever its case.
    [[nodiscard]] QList<QByteArray> values(const QByteArray &name) const
    {
        QList<QByteArray> found;
        for (const QByteArray &line : headers)
            if (isHeader(line, name))
                found << line.sliced(name.size() + 1).trimmed();
        return found;
    }
    // The headers but the one called name (Content-Length, when two bodies differ).
    [[nodiscard]] QList<QByteArray> headersBut(const QByteArray &name) const
    {
        QList<QByteArray> kept;
        for (const QByteArray &line : headers)
            if (!isHeader(line, name))
                kept << line;
        return kept;
    }

private:
    static bool isHeader(const QByteArray &line, const QByteArray &name)
    {
        return line.size() > name.size() && line.at(name.size()) == ':' &&
               line.first(name.size()).compare(name, Qt::CaseInsensitive) == 0;
    }
};

// method and target as given, and a Host header that carries host (an empty one when host is
// empty). The server closes every connection once it has answered.
inline Answer ask(quint16 port, const QByteArray &method, const QByteArray &target,
                  const QByteArray &host = "127.0.0.1")
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return {};
    socket.write(method + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\n\r\n");
    QByteArray raw;
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(10000))
        raw += socket.readAll();
    raw += socket.readAll();
    Answer a;
    const qsizetype end = raw.indexOf("\r\n\r\n");
    const QList<QByteArray> lines = raw.first(end < 0 ? raw.size() : end).split('\n');
    if (!lines.isEmpty() && lines.first().startsWith("HTTP/1.1 "))
        a.status = lines.first().split(' ').value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i)
        a.headers << lines.at(i).trimmed();
    a.body = end < 0 ? QByteArray() : raw.sliced(end + 4);
    return a;
}

} // namespace raw_http
