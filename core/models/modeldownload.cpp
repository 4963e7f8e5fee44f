/*
 * Fetches one model file into a .part beside its final name, checks its digest and only then puts
 * it in place. Control runs from start() through claimPart(), request(), responseStarted(),
 * writeArrived() and transferFinished() to verify(), verified() and finish(), carried by signals
 * of the transfer, the hasher and the retry timer. A lock file is held from claimPart() until
 * finish(), so that one download at a time writes the .part. Many failures, and a cancel, leave
 * the .part for a later run to resume; it is deleted when its bytes are of no use or fill the
 * disk.
 */
#include "core/models/modeldownload.h"

#include "core/models/downloadrules.h"
#include "core/models/keptchecksums.h"
#include "platform/filesystem.h"
#include "platform/paths.h"

#include <QFileInfo>
#include <QStorageInfo>
#include <QTimer>

using downloadrules::Action;

namespace {

// How often a download waiting for another one's .part looks again.
constexpr int kLockRetryMs = 500;

} // namespace

ModelDownload::ModelDownload(HttpTransferFactory factory, QObject* parent)
    : QObject(parent)
    , m_factory(std::move(factory)) {
    // One hasher serves both checks, of a final file found in place and of a downloaded .part;
    // m_checkingFinal tells verified() which one has ended.
    connect(&m_hasher, &FileHasher::progress, this, &ModelDownload::verifying);
    connect(&m_hasher, &FileHasher::finished, this, &ModelDownload::verified);
    m_lockRetry.setSingleShot(true);
    m_lockRetry.setInterval(kLockRetryMs);
    connect(&m_lockRetry, &QTimer::timeout, this, &ModelDownload::claimPart);
}

// Cancelling emits finished(), so listeners still connected hear of it while this object is being
// destroyed.
ModelDownload::~ModelDownload() {
    if (m_running)
        cancel();
}

QString ModelDownload::partFile() const {
    return paths::join(m_modelsDir, m_model.fileName + QStringLiteral(".part"));
}

QString ModelDownload::finalFile() const {
    return paths::join(m_modelsDir, m_model.fileName);
}

void ModelDownload::start(const QString& modelsDir, const DownloadableModel& model,
                          Unpublished unpublished) {
    // A new start() has to wait for finished(): the fields set below belong to a single run.
    Q_ASSERT(!m_running);
    m_running = true;
    m_modelsDir = modelsDir;
    m_model = model;
    m_url = downloadUrl(model);
    m_startedAfresh = false;
    m_keepSum = m_checkKept = false;
    m_keptHex.clear();
    m_keepError.clear();

    if (!m_factory) {
        failLater(downloadmessages::otherFailure(QStringLiteral("downloads are not available")));
        return;
    }
    const LoadedChecksums checksums = loadChecksums();
    if (!checksums.error.isEmpty()) {
        failLater(downloadmessages::checksumTableUnusable(checksums.source, checksums.error));
        return;
    }
    const std::optional<ExpectedChecksum> expected = checksums.table.find(model.fileName);
    const QByteArray kept = KeptChecksums(m_keptFile).find(model.fileName);
    // A published checksum wins over a kept one, and the caller's consent counts only when there
    // is neither. In that case there is no digest to compare, and m_keepSum tells verified() to
    // record the computed one instead.
    if (expected) {
        m_expected = *expected;
    } else if (!kept.isEmpty()) {
        m_expected = {QCryptographicHash::Sha256, kept};
        m_checkKept = true;
    } else if (unpublished == Unpublished::Accept) {
        m_expected = {QCryptographicHash::Sha256, QByteArray()};
        m_keepSum = true;
    } else {
        failLater(downloadmessages::noChecksum(model.fileName, checksums.source));
        return;
    }
    // Tested after the checksum has been chosen, because the administrator's command includes it.
    if (!filesystem::isDirectoryWritable(modelsDir)) {
        failLater(downloadmessages::notWritable(
            modelsDir, downloadrules::administratorCommand(modelsDir, model.fileName,
                                                           m_url.toString(), m_expected)));
        return;
    }
    // The catalogue's sizes are those of the files the built-in table checks.
    m_catalogueSizeApplies = checksums.source.isEmpty();
    m_checkingFinal = false;
    // Only created here; claimPart() takes the lock and may have to try many times.
    m_partLock = std::make_unique<QLockFile>(partFile() + QStringLiteral(".lock"));
    // Only a lock whose program has ended is stale, however long a download takes.
    m_partLock->setStaleLockTime(0);
    claimPart();
}

void ModelDownload::claimPart() {
    if (!m_running || !m_partLock)
        return;
    // A timeout of zero returns at once instead of blocking the event loop.
    if (!m_partLock->tryLock(0)) {
        // LockFailedError means that another holder has the lock, which is worth waiting for.
        // Other errors end the run instead of being retried.
        if (m_partLock->error() != QLockFile::LockFailedError) {
            finish(Result::Failed, downloadmessages::cannotWrite(
                                       partFile() + QStringLiteral(".lock"),
                                       QStringLiteral("the lock file cannot be created")));
            return;
        }
        // Another download writes the .part: what it has written is this one's progress.
        const QFileInfo part(partFile());
        emit progress(part.isFile() ? part.size() : 0, m_model.approximateSize);
        m_lockRetry.start();
        return;
    }
    // Put in place by another download, or by other means, since the caller looked.
    if (filesystem::fileExists(finalFile())) {
        m_checkingFinal = true;
        m_hasher.start(finalFile(), m_expected.algorithm);
        return;
    }
    const QFileInfo part(partFile());
    request(part.isFile() ? part.size() : 0);
}

void ModelDownload::request(qint64 from) {
    m_requestedFrom = from;
    // The bytes already in the .part count as received: with 100 of them the request starts at
    // offset 100. If the answer is to be written afresh, responseStarted() sets the count back to
    // 0.
    m_received = from;
    m_total = -1;
    m_transfer = m_factory();
    connect(m_transfer.get(), &HttpTransfer::responseStarted, this,
            &ModelDownload::responseStarted);
    connect(m_transfer.get(), &HttpTransfer::readyRead, this, &ModelDownload::writeArrived);
    connect(m_transfer.get(), &HttpTransfer::finished, this, &ModelDownload::transferFinished);
    m_transfer->start(m_url, from, m_stallMs);
}

// Judges the answer before its body is stored: writeArrived() takes no data while m_part is
// closed, so opening the .part here is what lets the body through.
void ModelDownload::responseStarted() {
    const downloadrules::Decision decision =
        downloadrules::decide(m_requestedFrom, m_transfer->status(), m_transfer->contentRange(),
                              m_transfer->contentLength());
    switch (decision.action) {
    case Action::Fail:
        // The message is built before finish() drops the transfer that it is read from.
        finish(Result::Failed,
               downloadmessages::httpError(m_transfer->status(), m_transfer->reason()));
        return;
    case Action::StartAfresh:
        // Has to precede request(): assigning a new transfer to m_transfer would delete the old
        // one while its signal is still being handled.
        dropTransfer();
        // Once only: a server that answers a plain request with a piece is broken.
        if (m_startedAfresh) {
            finish(Result::Failed, downloadmessages::otherFailure(QStringLiteral(
                                       "the server sent part of the file when asked for all")));
            return;
        }
        m_startedAfresh = true;
        filesystem::deleteFile(partFile());
        request(0);
        return;
    // Nothing is left to fetch, but the .part still has to pass the digest check before it gets
    // its final name.
    case Action::AlreadyComplete:
        dropTransfer();
        verify();
        return;
    case Action::Write:
        break;
    }
    if (const QString refusal = sizeRefusal(decision); !refusal.isEmpty()) {
        finish(Result::Failed, refusal);
        return;
    }
    m_part.setFileName(partFile());
    // Unbuffered: a write that fails says so at once, with the system's reason.
    const auto mode =
        QIODevice::Unbuffered | (decision.append ? QIODevice::WriteOnly | QIODevice::Append
                                                 : QIODevice::WriteOnly | QIODevice::Truncate);
    if (!m_part.open(mode)) {
        writeFailed();
        return;
    }
    m_received = decision.append ? m_requestedFrom : 0;
    m_total = decision.total;
    emit progress(m_received, m_total);
}

// An empty result means go ahead. Without an announced total neither check can be made, and a lack
// of room shows only when a write fails.
QString ModelDownload::sizeRefusal(const downloadrules::Decision& decision) const {
    if (decision.total < 0)
        return QString();
    if (m_catalogueSizeApplies &&
        downloadrules::isFarFromCatalogue(decision.total, m_model.approximateSize))
        return downloadmessages::farFromCatalogue(m_model.name, decision.total,
                                                  m_model.approximateSize);
    // Only missing bytes need room: with a total of 142 and 100 in the .part, appending needs 42.
    // Writing afresh needs all 142, but the old 100 then count as available.
    const qint64 needed = decision.total - (decision.append ? m_requestedFrom : 0);
    qint64 available = QStorageInfo(m_modelsDir).bytesAvailable();
    // A .part written afresh gives its room back first.
    if (const QFileInfo part(partFile()); !decision.append && part.isFile())
        available += part.size();
    // A negative figure means that the free space could not be found out, which is no reason to
    // refuse.
    if (available >= 0 && needed > available)
        return downloadmessages::noRoom(m_modelsDir, needed, available);
    return QString();
}

// Runs on each readyRead and once more from transferFinished().
void ModelDownload::writeArrived() {
    if (!m_transfer || !m_part.isOpen())
        return;
    const QByteArray data = m_transfer->readAll();
    if (data.isEmpty())
        return;
    // Checked before writing, so that no piece takes the .part past the announced size: with 150
    // of 200 received, a piece of 50 fits and one of 51 fails.
    if (m_total >= 0 && m_received + data.size() > m_total) {
        failAndDropPart(downloadmessages::moreThanAnnounced(m_total));
        return;
    }
    if (m_part.write(data) != data.size()) {
        writeFailed();
        return;
    }
    m_received += data.size();
    emit progress(m_received, m_total);
}

void ModelDownload::transferFinished(HttpTransfer::Failure failure, const QString& detail) {
    // Stores what is still buffered. That can itself fail and end the run, hence the test that
    // follows.
    writeArrived();
    if (!m_running || !m_transfer)
        return;
    // The .part is not open if no body was accepted, and then there is nothing to flush. It is
    // closed before verify(), which opens it again by name.
    const bool written = !m_part.isOpen() || m_part.flush();
    m_part.close();
    dropTransfer();
    if (!written) {
        failAndDropPart(downloadmessages::diskFull(m_modelsDir));
        return;
    }
    switch (failure) {
    case HttpTransfer::Failure::None:
        // An end without an error but short of the announced size still counts as cut. With no
        // announced size, the digest check has to find out.
        if (m_total >= 0 && m_received < m_total)
            finish(Result::Failed, downloadmessages::cutShort(m_received, m_total));
        else
            verify();
        return;
    case HttpTransfer::Failure::NoNetwork:
        finish(Result::Failed, downloadmessages::noNetwork(m_url.host()));
        return;
    case HttpTransfer::Failure::Stalled:
        // Rounded up to whole seconds: 1500 ms gives 2499 / 1000 = 2, and 1 ms gives 1 rather than
        // 0.
        finish(Result::Failed, downloadmessages::stalled((m_stallMs + 999) / 1000));
        return;
    case HttpTransfer::Failure::Cut:
        finish(Result::Failed, downloadmessages::cutShort(m_received, m_total));
        return;
    case HttpTransfer::Failure::HttpError:
    case HttpTransfer::Failure::Aborted:
    case HttpTransfer::Failure::Other:
        break;
    }
    finish(Result::Failed, downloadmessages::otherFailure(detail));
}

void ModelDownload::verify() {
    m_hasher.start(partFile(), m_expected.algorithm);
}

// One run can come here twice: first for a final file found in place and, if that does not match,
// again for the downloaded .part.
void ModelDownload::verified(const QByteArray& hex, const QString& error) {
    if (!m_running)
        return;
    if (m_checkingFinal) {
        // Cleared first, so that the next result is taken as the .part's.
        m_checkingFinal = false;
        if (error.isEmpty() && hex == m_expected.hex) {
            finish(Result::Saved, downloadmessages::alreadyThere(m_model.fileName));
            return;
        }
        // Not the model: it is downloaded and replaced like any other.
        const QFileInfo part(partFile());
        request(part.isFile() ? part.size() : 0);
        return;
    }
    if (!error.isEmpty()) {
        finish(Result::Failed, downloadmessages::otherFailure(error));
        return;
    }
    if (!m_keepSum && hex != m_expected.hex) {
        // A damaged file cannot be resumed into a good one.
        filesystem::deleteFile(partFile());
        finish(Result::Failed, m_checkKept ? downloadmessages::keptChecksumMismatch()
                                           : downloadmessages::checksumMismatch());
        return;
    }
    QString why;
    // Replaces a final file that failed its own check as well. If this fails, the verified .part
    // is not deleted here.
    if (!filesystem::replaceFile(partFile(), finalFile(), &why)) {
        finish(Result::Failed, downloadmessages::cannotWrite(finalFile(), why));
        return;
    }
    if (m_keepSum) {
        m_keptHex = hex;
        // Failing to keep the sum does not undo the download: the result is still Saved, and the
        // reason stays in m_keepError.
        KeptChecksums(m_keptFile).keep(m_model.fileName, hex, &m_keepError);
    }
    finish(Result::Saved, QString());
}

void ModelDownload::writeFailed() {
    // Qt names a full disk a resource error only sometimes; the free space tells for sure.
    constexpr qint64 kNearlyFull = 1 << 20;
    // Either sign is enough: the file's own error, or less than 1 MiB free. The error and its text
    // are read before close(), which clears them.
    const bool full = m_part.error() == QFileDevice::ResourceError ||
                      QStorageInfo(m_modelsDir).bytesAvailable() < kNearlyFull;
    const QString why = m_part.errorString();
    m_part.close();
    dropTransfer();
    // A .part that filled the disk cannot be completed there, and would keep it full.
    if (full)
        failAndDropPart(downloadmessages::diskFull(m_modelsDir));
    else
        finish(Result::Failed, downloadmessages::cannotWrite(partFile(), why));
}

// The file is closed first because some systems refuse to delete an open one, and deleted before
// finish() gives up the lock, so that a waiting download cannot pick it up.
void ModelDownload::failAndDropPart(const QString& message) {
    dropTransfer();
    m_part.close();
    filesystem::deleteFile(partFile());
    finish(Result::Failed, message);
}

// Works at whichever stage the run is: waiting for the lock, transferring or hashing. The hasher
// is stopped here because finish() does not do it; the .part stays.
void ModelDownload::cancel() {
    if (!m_running)
        return;
    dropTransfer();
    m_hasher.stop();
    m_part.close();
    finish(Result::Cancelled, downloadmessages::cancelled(partFile()));
}

void ModelDownload::dropTransfer() {
    if (!m_transfer)
        return;
    // It may be the sender of the signal being handled: it goes once that has returned.
    m_transfer->disconnect(this);
    m_transfer->abort();
    // release() empties m_transfer at once, which is how other methods see that no transfer is
    // active.
    m_transfer.release()->deleteLater();
}

// Every outcome of a run is reported from here, and m_running lets only the first one through. The
// lock is released and the state reset before the signal, so a listener that calls start() in its
// slot finds the object idle.
void ModelDownload::finish(Result result, const QString& message) {
    if (!m_running)
        return;
    dropTransfer();
    m_part.close();
    m_lockRetry.stop();
    m_partLock.reset(); // unlocks
    m_running = false;
    emit finished(result, message);
}

// m_running stays true until the queued call, so a cancel() in between still takes effect and
// reports first.
void ModelDownload::failLater(const QString& message) {
    // The caller connects to finished() around start(); it hears of the failure after that.
    QTimer::singleShot(0, this, [this, message] { finish(Result::Failed, message); });
}
