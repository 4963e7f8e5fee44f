#pragma once

#include "core/models/checksumtable.h"
#include "core/models/downloadablemodels.h"
#include "core/models/downloadrules.h"
#include "core/models/filehasher.h"
#include "platform/httptransfer.h"

#include <QFile>
#include <QLockFile>
#include <QObject>
#include <QTimer>

#include <memory>

// Downloads one model into the models folder: into "<name>.part", resumed from an earlier
// .part when the server allows it, checked against its known checksum, and only then renamed
// to its own name. No failure leaves anything under that name. A size the server announces is
// checked before anything is written: against the free space and, for the built-in checksum
// table's files, against the catalogue's size; a .part that cannot be completed (the disk
// filled up, the server sent more than it announced) is deleted. One download of a model at a
// time writes its .part, whichever program runs it ("<name>.part.lock"); another waits for it
// and then finds the model there.
class ModelDownload final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ModelDownload)
public:
    enum class Result { Saved, Cancelled, Failed };
    Q_ENUM(Result)
    // A file without a published checksum: refused, or (once the user has agreed) downloaded
    // and its SHA-256 kept, which a later download of it must match.
    enum class Unpublished { Refuse, Accept };

    explicit ModelDownload(HttpTransferFactory factory, QObject* parent = nullptr);
    ~ModelDownload() override;

    // A transfer that receives nothing for this long is stopped (default 60 s).
    void setStallTimeout(int milliseconds) { m_stallMs = milliseconds; }

    // Where the SHA-256 of files without a published checksum are kept (empty: nowhere).
    void setKeptChecksums(const QString& file) { m_keptFile = file; }

    void start(const QString& modelsDir, const DownloadableModel& model,
               Unpublished unpublished = Unpublished::Refuse);
    // Stops at once; the .part stays for a later resume.
    void cancel();
    bool isRunning() const { return m_running; }
    // The model of the running or the last download.
    const DownloadableModel& model() const { return m_model; }
    // The SHA-256 the last download kept, its file having no published checksum; else empty.
    const QByteArray& keptChecksum() const { return m_keptHex; }
    // Why that SHA-256 could not be kept; empty when it was.
    const QString& keepError() const { return m_keepError; }

signals:
    // total is -1 while the size is not known.
    void progress(qint64 received, qint64 total);
    void verifying(qint64 done, qint64 total);
    // message is empty for Saved, unless the model was found in place (another download).
    void finished(ModelDownload::Result result, const QString& message);

private:
    void claimPart();
    void request(qint64 from);
    QString sizeRefusal(const downloadrules::Decision& decision) const;
    void responseStarted();
    void writeArrived();
    void transferFinished(HttpTransfer::Failure failure, const QString& detail);
    void verify();
    void verified(const QByteArray& hex, const QString& error);
    void writeFailed();
    void failAndDropPart(const QString& message);
    void dropTransfer();
    void finish(Result result, const QString& message);
    void failLater(const QString& message);
    QString partFile() const;
    QString finalFile() const;

    HttpTransferFactory m_factory;
    std::unique_ptr<HttpTransfer> m_transfer;
    FileHasher m_hasher;
    QFile m_part;
    std::unique_ptr<QLockFile> m_partLock;
    QTimer m_lockRetry;
    bool m_checkingFinal = false; // verifying a model another download has put in place
    DownloadableModel m_model;
    ExpectedChecksum m_expected;
    QString m_modelsDir;
    QString m_keptFile;
    bool m_keepSum = false;   // no checksum known: take the download's SHA-256 and keep it
    bool m_checkKept = false; // checked against a kept SHA-256, not a published one
    QByteArray m_keptHex;
    QString m_keepError;
    QUrl m_url;
    qint64 m_requestedFrom = 0;
    qint64 m_received = 0;
    qint64 m_total = -1;
    int m_stallMs = 60000;
    bool m_running = false;
    bool m_startedAfresh = false;
    bool m_catalogueSizeApplies = false;
};
