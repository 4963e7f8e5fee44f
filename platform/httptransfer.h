#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

// One HTTP GET, redirects followed, reported through signals on the calling (UI) thread.
// The interface needs only QtCore; the implementation on Qt Network is in platform/network.
class HttpTransfer : public QObject {
    Q_OBJECT
public:
    enum class Failure {
        None,
        NoNetwork, // no route, host not found, connection refused
        Stalled,   // nothing arrived for the stall time-out
        Cut,       // the server closed the connection early
        HttpError, // an HTTP status of 400 or more; see status()
        Aborted,   // abort() was called
        Other
    };
    Q_ENUM(Failure)

    using QObject::QObject;
    ~HttpTransfer() override = default;

    // rangeFrom > 0 asks for the bytes from there on (a Range header). stallMs ends the
    // transfer with Stalled when nothing arrives for that long.
    virtual void start(const QUrl& url, qint64 rangeFrom, int stallMs) = 0;
    virtual void abort() = 0;
    virtual QByteArray readAll() = 0;

    // After responseStarted(): the final answer's status and headers (-1: no Content-Length).
    virtual int status() const = 0;
    virtual QString reason() const = 0;
    virtual QByteArray contentRange() const = 0;
    virtual qint64 contentLength() const = 0;

signals:
    // The headers of the final answer (after redirects) have arrived; once per transfer.
    void responseStarted();
    void readyRead();
    // Once, at the end; detail is the system's wording of a failure.
    void finished(HttpTransfer::Failure failure, const QString& detail);
};

using HttpTransferFactory = std::function<std::unique_ptr<HttpTransfer>()>;
