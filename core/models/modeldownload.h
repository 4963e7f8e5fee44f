#pragma once

#include "core/models/checksumtable.h"
#include "core/models/downloadablemodels.h"
#include "core/models/filehasher.h"
#include "platform/httptransfer.h"

#include <QFile>
#include <QObject>

#include <memory>

// Downloads one model into the models folder: into "<name>.part", resumed from an earlier
// .part when the server allows it, checked against its known checksum, and only then renamed
// to its own name. No failure leaves anything under that name.
class ModelDownload final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ModelDownload)
public:
    enum class Result { Saved, Cancelled, Failed };
    Q_ENUM(Result)

    explicit ModelDownload(HttpTransferFactory factory, QObject* parent = nullptr);
    ~ModelDownload() override;

    // A transfer that receives nothing for this long is stopped (default 60 s).
    void setStallTimeout(int milliseconds) { m_stallMs = milliseconds; }

    void start(const QString& modelsDir, const DownloadableModel& model);
    // Stops at once; the .part stays for a later resume.
    void cancel();
    bool isRunning() const { return m_running; }
    // The model of the running or the last download.
    const DownloadableModel& model() const { return m_model; }

signals:
    // total is -1 while the size is not known.
    void progress(qint64 received, qint64 total);
    void verifying(qint64 done, qint64 total);
    // message is empty for Saved.
    void finished(ModelDownload::Result result, const QString& message);

private:
    void request(qint64 from);
    void responseStarted();
    void writeArrived();
    void transferFinished(HttpTransfer::Failure failure, const QString& detail);
    void verify();
    void verified(const QByteArray& hex, const QString& error);
    void writeFailed();
    void dropTransfer();
    void finish(Result result, const QString& message);
    void failLater(const QString& message);
    QString partFile() const;
    QString finalFile() const;

    HttpTransferFactory m_factory;
    std::unique_ptr<HttpTransfer> m_transfer;
    FileHasher m_hasher;
    QFile m_part;
    DownloadableModel m_model;
    ExpectedChecksum m_expected;
    QString m_modelsDir;
    QUrl m_url;
    qint64 m_requestedFrom = 0;
    qint64 m_received = 0;
    qint64 m_total = -1;
    int m_stallMs = 60000;
    bool m_running = false;
    bool m_startedAfresh = false;
};
