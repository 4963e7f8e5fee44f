#include "platform/network/networktransfer.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace {

class NetworkTransfer final : public HttpTransfer {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NetworkTransfer)
public:
    explicit NetworkTransfer(QNetworkAccessManager* manager)
        : m_manager(manager) {}
    ~NetworkTransfer() override {
        if (m_reply) {
            m_reply->disconnect(this);
            m_reply->abort();
            m_reply->deleteLater();
        }
    }

    void start(const QUrl& url, qint64 rangeFrom, int stallMs) override {
        QNetworkRequest request(url);
        // HTTPS may lead to HTTPS only; the model host sends the file from a content server.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::NoLessSafeRedirectPolicy);
        request.setMaximumRedirectsAllowed(10);
        // A model is compressed already; asking for gzip would change what Range counts.
        request.setRawHeader("Accept-Encoding", "identity");
        if (rangeFrom > 0)
            request.setRawHeader("Range", "bytes=" + QByteArray::number(rangeFrom) + '-');
        request.setTransferTimeout(stallMs);
        m_reply = m_manager->get(request);
        connect(m_reply, &QNetworkReply::metaDataChanged, this, &NetworkTransfer::checkResponse);
        connect(m_reply, &QNetworkReply::readyRead, this, [this] {
            checkResponse();
            emit readyRead();
        });
        connect(m_reply, &QNetworkReply::finished, this, &NetworkTransfer::replyFinished);
    }

    void abort() override {
        m_aborted = true;
        // Not inside the reply's own signal: Qt reports an abort there as a second error.
        if (m_reply)
            QMetaObject::invokeMethod(m_reply, &QNetworkReply::abort, Qt::QueuedConnection);
    }

    QByteArray readAll() override {
        return m_reply && m_reply->isOpen() ? m_reply->readAll() : QByteArray();
    }

    int status() const override {
        return m_reply ? m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
    }
    QString reason() const override {
        return m_reply ? m_reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString()
                       : QString();
    }
    QByteArray contentRange() const override {
        return m_reply ? m_reply->rawHeader("Content-Range") : QByteArray();
    }
    qint64 contentLength() const override {
        if (!m_reply || !m_reply->hasRawHeader("Content-Length"))
            return -1;
        bool ok = false;
        const qint64 length = m_reply->rawHeader("Content-Length").trimmed().toLongLong(&ok);
        return ok ? length : -1;
    }

private:
    // The headers of a redirect come first; only the final answer counts.
    void checkResponse() {
        if (m_responded || !m_reply)
            return;
        const int code = status();
        if (code == 0 || (code >= 300 && code < 400))
            return;
        m_responded = true;
        emit responseStarted();
    }

    void replyFinished() {
        QNetworkReply* reply = m_reply;
        checkResponse();
        const QNetworkReply::NetworkError error = reply->error();
        const QString detail = reply->errorString();
        // Whatever arrived last is still to be read by the receiver of finished().
        const Failure failure = classify(error);
        emit finished(failure, failure == Failure::None ? QString() : detail);
        if (m_reply == reply) {
            m_reply = nullptr;
            reply->deleteLater();
        }
    }

    Failure classify(QNetworkReply::NetworkError error) const {
        switch (error) {
        case QNetworkReply::NoError:
            return Failure::None;
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::NetworkSessionFailedError:
        case QNetworkReply::UnknownNetworkError:
        case QNetworkReply::ProxyConnectionRefusedError:
        case QNetworkReply::ProxyNotFoundError:
            return Failure::NoNetwork;
        case QNetworkReply::TimeoutError:
            return Failure::Stalled;
        case QNetworkReply::OperationCanceledError:
            // The transfer time-out ends a reply as if it had been aborted.
            return m_aborted ? Failure::Aborted : Failure::Stalled;
        case QNetworkReply::RemoteHostClosedError:
            return Failure::Cut;
        default:
            break;
        }
        if (status() >= 400)
            return Failure::HttpError;
        return Failure::Other;
    }

    QNetworkAccessManager* m_manager;
    QPointer<QNetworkReply> m_reply;
    bool m_responded = false;
    bool m_aborted = false;
};

} // namespace

HttpTransferFactory networkTransferFactory(QNetworkAccessManager* manager) {
    return [manager] {
        return std::make_unique<NetworkTransfer>(manager);
    };
}

#include "networktransfer.moc"
