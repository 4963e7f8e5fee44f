// The model download on Qt Network against the loopback server: redirects, resume with and
// without Range, every failure and what each leaves in the models folder.
#include "core/models/downloadablemodels.h"
#include "core/models/downloadrules.h"
#include "core/models/modeldownload.h"
#include "modelserver.h"
#include "platform/network/networktransfer.h"
#include "readonlyfolder.h"
#include "scopedenv.h"
#include "smalltmpfs.h"
#include "testfiles.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QStorageInfo>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The name must be one that the catalogue lists; the assertion stops a debug build at a misspelt
// one before the pointer is used.
const DownloadableModel& modelNamed(const QString& fileName) {
    const DownloadableModel* model = downloadableModel(fileName);
    Q_ASSERT(model);
    return *model;
}

} // namespace

// Runs real downloads against one loopback server that serves the whole class, while each test and
// data row gets fresh folders. The route in the address picks how the server behaves, such as
// cutting, stalling or ignoring Range. Two environment variables steer the job: one names the
// source, the other the checksum table. Tests then compare the result, the message, the files left
// in the models folder and the server's log of requests.
class TestModelDownload : public QObject {
    Q_OBJECT

    struct Run {
        // A wait that runs out of time returns these defaults, so it reads as a failure with an
        // empty message; comparing the message as well tells the two apart.
        ModelDownload::Result result = ModelDownload::Result::Failed;
        QString message;
        int progressSignals = 0;
    };

    // Downloads fileName from the route into m_models and waits for the end.
    Run download(const QString& route, const QString& fileName, int stallMs = 60000,
                 const QString& folder = QString(),
                 ModelDownload::Unpublished unpublished = ModelDownload::Unpublished::Refuse,
                 QByteArray* kept = nullptr) {
        // Declared before the job, so it is destroyed after it and the source stays set for the
        // whole download.
        ScopedEnv source("VARUNDO_MODEL_SOURCE", route.toUtf8());
        ModelDownload job(networkTransferFactory(&m_network));
        job.setStallTimeout(stallMs);
        // Kept outside the models folder, so it does not show up in modelsFolder(), and it lasts
        // from one download to the next within a test.
        job.setKeptChecksums(m_kept->filePath(QStringLiteral("model-checksums.txt")));
        // Both spies must be connected before start(), or signals sent during it would be missed.
        QSignalSpy progress(&job, &ModelDownload::progress);
        QSignalSpy finished(&job, &ModelDownload::finished);
        job.start(folder.isEmpty() ? m_models->path() : folder, modelNamed(fileName), unpublished);
        // wait() counts only signals that arrive after it is called. The job must therefore report
        // even an immediate refusal from the event loop and not from within start(), or this would
        // time out after 20 seconds.
        if (!finished.wait(20000))
            return {};
        // Read while the job still exists. After a timeout the caller's value stays untouched.
        if (kept)
            *kept = job.keptChecksum();
        // The finished signal carries the result first and the message second; other tests here
        // read it by the same positions.
        return {finished.at(0).at(0).value<ModelDownload::Result>(),
                finished.at(0).at(1).toString(), int(progress.size())};
    }
    QString inModels(const QString& name) const { return m_models->filePath(name); }
    // Sorted by name, so that it can be compared with a fixed list. Hidden files are not listed;
    // diskFull() asks for those itself.
    QStringList modelsFolder() const {
        return QDir(m_models->path()).entryList(QDir::Files, QDir::Name);
    }

    // Held by pointers because they are made at run time: the server once in initTestCase, the
    // folders anew in init().
    std::unique_ptr<ModelServer> m_server;
    std::unique_ptr<QTemporaryDir> m_models;
    std::unique_ptr<QTemporaryDir> m_kept; // the folder of the settings
    std::unique_ptr<ScopedEnv> m_checksums;
    // Shared by all the jobs here, including two that run at the same time.
    QNetworkAccessManager m_network;
    // The content the server sends for ggml-base.bin, against which the saved file is compared
    // byte by byte.
    QByteArray m_base;

private slots:
    void initTestCase() {
        m_server = std::make_unique<ModelServer>();
        QVERIFY(m_server->isListening());
        // addModel returns the content it serves, which is kept for the comparisons. The second
        // model is the one that outcomes() uses for its SHA-256 row.
        m_base = m_server->addModel(QStringLiteral("ggml-base.bin"));
        m_server->addModel(QStringLiteral("ggml-silero-v6.2.0.bin"), true);
        // Stays set for the whole run, because the served contents are made up and could not match
        // the published checksums.
        m_checksums = std::make_unique<ScopedEnv>("VARUNDO_MODEL_CHECKSUMS",
                                                  m_server->checksumsFile().toUtf8());
    }
    // Runs before each test function and each data row. Replacing the pointers deletes the
    // previous folders with what they hold, so no .part or kept checksum passes into the next
    // test.
    void init() {
        m_models = std::make_unique<QTemporaryDir>();
        m_kept = std::make_unique<QTemporaryDir>();
        // Taking the requests empties the log, so later counts concern this test alone.
        m_server->takeRequests();
    }

    void outcomes_data() {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("message");  // a part of it
        QTest::addColumn<QStringList>("left"); // what the models folder holds afterwards
        // The results are stored as int, which a data column and a printed mismatch can handle
        // without further registration.
        const int saved = int(ModelDownload::Result::Saved);
        const int failed = int(ModelDownload::Result::Failed);
        QTest::newRow("whole file")
            << "range"
            << "ggml-base.bin" << saved << "" << QStringList{"ggml-base.bin"};
        QTest::newRow("redirect followed")
            << "redirect"
            << "ggml-base.bin" << saved << "" << QStringList{"ggml-base.bin"};
        QTest::newRow("slow answer")
            << "slow"
            << "ggml-base.bin" << saved << "" << QStringList{"ggml-base.bin"};
        QTest::newRow("SHA-256 row")
            << "range"
            << "ggml-silero-v6.2.0.bin" << saved << "" << QStringList{"ggml-silero-v6.2.0.bin"};
        QTest::newRow("404") << "gone"
                             << "ggml-base.bin" << failed << "HTTP error 404" << QStringList{};
        // The bytes that arrived are good as far as they go, so they stay for a later attempt,
        // unlike in the next row, where a resume would build on damaged ones.
        QTest::newRow("cut transfer, .part kept for a resume")
            << "cut"
            << "ggml-base.bin" << failed << "The server cut the transfer after"
            << QStringList{"ggml-base.bin.part"};
        QTest::newRow("checksum mismatch, .part deleted")
            << "damaged"
            << "ggml-base.bin" << failed
            << "The downloaded file is damaged (checksum mismatch); nothing was saved"
            << QStringList{};
    }
    void outcomes() {
        QFETCH(QString, route);
        QFETCH(QString, file);
        QFETCH(int, result);
        QFETCH(QString, message);
        QFETCH(QStringList, left);
        const Run run = download(m_server->url(route), file);
        QCOMPARE(int(run.result), result);
        // The rows that expect a saved file have an empty message here, which is contained in any
        // text; only the failures really check the wording.
        QVERIFY2(run.message.contains(message), qPrintable(run.message));
        QCOMPARE(modelsFolder(), left);
        if (run.result == ModelDownload::Result::Saved)
            QCOMPARE(testfiles::readAll(inModels(file)).size(), QFileInfo(inModels(file)).size());
        // Only the content of ggml-base.bin is kept in the class, so the other model is not
        // compared byte by byte.
        if (file == QLatin1String("ggml-base.bin") && left.contains(file))
            QCOMPARE(testfiles::readAll(inModels(file)), m_base);
        // More than two signals show that progress is reported while the data arrives and not just
        // at the start and the end.
        if (route == QLatin1String("slow"))
            QVERIFY(run.progressSignals > 2);
    }

    void resume_data() {
        QTest::addColumn<QString>("route");
        QTest::addColumn<int>("partSize");
        QTest::addColumn<QString>("answer"); // how the server's log shows the request
        // Byte offsets count from 0, so with 70000 bytes on disk the first one missing has the
        // offset 70000.
        QTest::newRow("Range honoured") << "range" << 70000 << "bytes=70000-";
        // The server answers the same request with the whole file. Appending that to the part
        // would give 270000 bytes instead of 200000, so the job has to start over.
        QTest::newRow("Range ignored: afresh") << "norange" << 70000 << "bytes=70000-";
        // The part already has the full 200000 bytes, so the range begins just behind the last
        // one. The job still asks the server, and must then accept what it has instead of failing.
        QTest::newRow("the .part is complete") << "range" << 200000 << "bytes=200000-";
    }
    void resume() {
        QFETCH(QString, route);
        QFETCH(int, partSize);
        QFETCH(QString, answer);
        // An earlier attempt left the beginning of the file.
        QFile part(inModels(QStringLiteral("ggml-base.bin.part")));
        QVERIFY(part.open(QIODevice::WriteOnly));
        part.write(m_base.left(partSize));
        // Closing writes the buffered bytes out, so the download sees the part at its full size.
        part.close();
        const Run run = download(m_server->url(route), QStringLiteral("ggml-base.bin"));
        QCOMPARE(run.result, ModelDownload::Result::Saved);
        QCOMPARE(testfiles::readAll(inModels(QStringLiteral("ggml-base.bin"))), m_base);
        // The .part must be gone under its own name, not merely copied.
        QCOMPARE(modelsFolder(), QStringList{"ggml-base.bin"});
        const QStringList requests = m_server->takeRequests();
        // Only the first request is looked at, so a job that starts over may send another one. The
        // log line ends with the Range value.
        QVERIFY2(!requests.isEmpty() && requests.first().endsWith(answer),
                 qPrintable(requests.join(QLatin1Char('|'))));
    }

    void resumeAfterCut() {
        // A cut transfer and a second try give the whole file, the rest asked by Range.
        QCOMPARE(
            download(m_server->url(QStringLiteral("cut")), QStringLiteral("ggml-base.bin")).result,
            ModelDownload::Result::Failed);
        const qint64 arrived = QFileInfo(inModels(QStringLiteral("ggml-base.bin.part"))).size();
        // Without some bytes and a missing rest, the second try would not be a resume at all.
        QVERIFY(arrived > 0 && arrived < m_base.size());
        // Drops the request of the cut transfer, so first() below is the one of the second try.
        m_server->takeRequests();
        QCOMPARE(download(m_server->url(QStringLiteral("range")), QStringLiteral("ggml-base.bin"))
                     .result,
                 ModelDownload::Result::Saved);
        QCOMPARE(testfiles::readAll(inModels(QStringLiteral("ggml-base.bin"))), m_base);
        QVERIFY(
            m_server->takeRequests().first().endsWith(QStringLiteral("bytes=%1-").arg(arrived)));
    }

    void stalledTransfer() {
        // The stall limit is given in milliseconds but the message in seconds, hence 1000 here and
        // 1 below. The default of 60000 would outlast the 20 seconds that download() waits.
        const Run run =
            download(m_server->url(QStringLiteral("stall")), QStringLiteral("ggml-base.bin"), 1000);
        QCOMPARE(run.result, ModelDownload::Result::Failed);
        QCOMPARE(run.message, downloadmessages::stalled(1));
        // Only the final name must be absent; whether a .part remains is left open.
        QVERIFY(!QFileInfo::exists(inModels(QStringLiteral("ggml-base.bin"))));
    }

    void noServer() {
        // A port that was free a moment ago: the connection is refused.
        QTcpServer probe;
        // Without a port given, the system picks a free one. Closing the probe leaves nothing
        // listening there.
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close();
        const Run run = download(QStringLiteral("http://127.0.0.1:%1/m").arg(port),
                                 QStringLiteral("ggml-base.bin"));
        QCOMPARE(run.result, ModelDownload::Result::Failed);
        // The message names the host without the port.
        QCOMPARE(run.message, downloadmessages::noNetwork(QStringLiteral("127.0.0.1")));
        QCOMPARE(modelsFolder(), QStringList{});
    }

    void cancelKeepsPart() {
        // Sets the job up by hand instead of through download(), because the cancel has to come in
        // the middle of the transfer. The slow route leaves time for it.
        ScopedEnv source("VARUNDO_MODEL_SOURCE", m_server->url(QStringLiteral("slow")).toUtf8());
        ModelDownload job(networkTransferFactory(&m_network));
        QSignalSpy finished(&job, &ModelDownload::finished);
        // Cancels from inside the job's own progress signal, so the job must cope with being
        // stopped while it is still emitting. Waiting for received > 0 makes sure that data has
        // arrived first.
        connect(&job, &ModelDownload::progress, &job, [&job](qint64 received) {
            if (received > 0)
                job.cancel();
        });
        job.start(m_models->path(), modelNamed(QStringLiteral("ggml-base.bin")));
        QVERIFY(finished.wait(20000));
        QCOMPARE(finished.at(0).at(0).value<ModelDownload::Result>(),
                 ModelDownload::Result::Cancelled);
        // The message has to name the kept file, so the user learns what is left in the folder.
        QVERIFY(finished.at(0).at(1).toString().contains(QStringLiteral("ggml-base.bin.part")));
        QCOMPARE(modelsFolder(), QStringList{"ggml-base.bin.part"});
        QVERIFY(!job.isRunning());
    }

    void readOnlyFolder() {
        ReadOnlyFolder readOnly(m_models->path());
        // Skipped rather than failed where the folder stays writable, since the download would
        // then succeed.
        if (!readOnly.isReadOnly())
            QSKIP("this file system cannot make a folder read-only");
        const Run run =
            download(m_server->url(QStringLiteral("range")), QStringLiteral("ggml-base.bin"));
        QCOMPARE(run.result, ModelDownload::Result::Failed);
        QVERIFY(run.message.startsWith(
            QStringLiteral("The models folder %1 is not writable").arg(m_models->path())));
        // The administrator's command, checksum included.
        QVERIFY2(run.message.contains(QStringLiteral("sudo sh -c ")), qPrintable(run.message));
        // The table lists ggml-base.bin with a SHA-1, so that is the sum the command must contain.
        QVERIFY(run.message.contains(QString::fromLatin1(
            QCryptographicHash::hash(m_base, QCryptographicHash::Sha1).toHex())));
        // The folder is checked before the network is used, so the server sees no request.
        QVERIFY(m_server->takeRequests().isEmpty());
    }

    // A size the server announces is checked before anything is written: far from the
    // catalogue's size (for the built-in table's files), or more than the disk has free.
    void announcedSizeRefused_data() {
        QTest::addColumn<bool>("builtInTable");
        QTest::addColumn<QString>("message");
        // 10 x 2^40 bytes, or 10 TiB. The cast comes before the shift because a 32-bit int cannot
        // be shifted by 40.
        const qint64 tenTiB = qint64(10) << 40;
        QTest::newRow("far from the catalogue's")
            << true
            << downloadmessages::farFromCatalogue("Base", tenTiB,
                                                  modelNamed("ggml-base.bin").approximateSize);
        // The empty message tells the test to compare only the start and the end of the text, as
        // the free space in between differs from machine to machine.
        QTest::newRow("more than the free space") << false << QString();
    }
    void announcedSizeRefused() {
        QFETCH(bool, builtInTable);
        QFETCH(QString, message);
        // Overrides the table of initTestCase for this test. The check against the catalogue's
        // size belongs to the built-in table, so the second row uses the server's own table to get
        // past it to the check of the free space.
        ScopedEnv table("VARUNDO_MODEL_CHECKSUMS",
                        builtInTable ? QByteArray() : m_server->checksumsFile().toUtf8());
        const Run run =
            download(m_server->url(QStringLiteral("huge")), QStringLiteral("ggml-base.bin"));
        QCOMPARE(run.result, ModelDownload::Result::Failed);
        if (message.isEmpty())
            QVERIFY2(
                run.message.startsWith("The disk is full: the model needs 10.0 TiB, but only ") &&
                    run.message.endsWith(" are free in " + m_models->path() +
                                         "; nothing was downloaded."),
                qPrintable(run.message));
        else
            QCOMPARE(run.message, message);
        // Not even an empty .part may be left, since the refusal comes before the file is written.
        QCOMPARE(modelsFolder(), QStringList{});
    }

    void diskFull_data() {
        QTest::addColumn<QString>("route");
        QTest::addColumn<bool>("announced");
        QTest::newRow("size announced") << "range" << true;
        QTest::newRow("size not announced") << "nolength" << false;
    }
    void diskFull() {
        QFETCH(QString, route);
        QFETCH(bool, announced);
        // Room for the probe and a piece of the model, not for all of it.
        SmallTmpfs disk(64);
        // Mounting needs rights that a normal test run may lack, so the test is skipped without
        // them.
        if (!disk.isMounted())
            QSKIP("a small file system needs root on Linux");
        // Measured on the empty disk before the download, for the comparison at the end.
        const qint64 free = QStorageInfo(disk.path()).bytesAvailable();
        const Run run =
            download(m_server->url(route), QStringLiteral("ggml-base.bin"), 60000, disk.path());
        // The size in the message below is that of the model: 200000 / 1024 = 195.3, shown as 195
        // KiB.
        QCOMPARE(run.result, ModelDownload::Result::Failed);
        // Refused before writing when the size is known; otherwise the .part that filled the
        // disk is deleted, so the disk is not left full.
        if (announced)
            QVERIFY2(run.message.startsWith("The disk is full: the model needs 195 KiB, but only "),
                     qPrintable(run.message));
        else
            QCOMPARE(run.message, downloadmessages::diskFull(disk.path()));
        // Includes hidden files, so a forgotten file from the probe would be noticed too.
        QCOMPARE(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden), QStringList{});
        // Goes further than the listing: a deleted file that is still open has no name any more
        // but keeps its space.
        QCOMPARE(QStorageInfo(disk.path()).bytesAvailable(), free);
    }

    // Two programs download the same model at once: one writes the .part, the other waits for
    // it and then finds the model there, checked.
    void twoDownloadsOfOneModel() {
        // The slow route keeps the first download busy while the second one starts.
        ScopedEnv source("VARUNDO_MODEL_SOURCE", m_server->url(QStringLiteral("slow")).toUtf8());
        ModelDownload first(networkTransferFactory(&m_network));
        ModelDownload second(networkTransferFactory(&m_network));
        QSignalSpy firstFinished(&first, &ModelDownload::finished);
        QSignalSpy secondFinished(&second, &ModelDownload::finished);
        first.start(m_models->path(), modelNamed(QStringLiteral("ggml-base.bin")));
        second.start(m_models->path(), modelNamed(QStringLiteral("ggml-base.bin")));
        // Both jobs run in this thread and progress only through the event loop, so the second
        // must wait for the first without blocking.
        QTRY_VERIFY_WITH_TIMEOUT(!firstFinished.isEmpty() && !secondFinished.isEmpty(), 20000);
        QCOMPARE(firstFinished.at(0).at(0).value<ModelDownload::Result>(),
                 ModelDownload::Result::Saved);
        QCOMPARE(secondFinished.at(0).at(0).value<ModelDownload::Result>(),
                 ModelDownload::Result::Saved);
        // The second job also ends as Saved; its message is what shows that it found the model
        // instead of fetching it.
        QCOMPARE(secondFinished.at(0).at(1).toString(),
                 downloadmessages::alreadyThere(QStringLiteral("ggml-base.bin")));
        QCOMPARE(modelsFolder(), QStringList{"ggml-base.bin"});
        QCOMPARE(testfiles::readAll(inModels("ggml-base.bin")), m_base);
        // A single request proves that the second job did not download anything.
        QCOMPARE(m_server->takeRequests().size(), 1);
    }

    // A file without a published checksum: refused unless the user agreed; then saved, its
    // SHA-256 kept, and a later download of it must match that.
    void unpublishedChecksumIsKept() {
        const QString file = QStringLiteral("ggml-tiny-q5_1.bin");
        // Served under the name without a row in the checksum table. The returned content is kept,
        // to be served again at the end.
        const QByteArray first = m_server->serveUnlisted(file, ModelServer::content(file));
        const QString route = m_server->url(QStringLiteral("range"));
        // Uses the default, Refuse, so the job must stop before it sends a request.
        Run run = download(route, file);
        QCOMPARE(run.result, ModelDownload::Result::Failed);
        QCOMPARE(run.message, downloadmessages::noChecksum(file, m_server->checksumsFile()));
        QVERIFY(m_server->takeRequests().isEmpty());

        QByteArray kept;
        run = download(route, file, 60000, QString(), ModelDownload::Unpublished::Accept, &kept);
        QCOMPARE(run.result, ModelDownload::Result::Saved);
        const QByteArray sha256 =
            QCryptographicHash::hash(first, QCryptographicHash::Sha256).toHex();
        // The job hands out the sum it computed, in lower-case hexadecimal, the same form that
        // goes into the file of kept checksums.
        QCOMPARE(kept, sha256);
        QCOMPARE(testfiles::readAll(inModels(file)), first);
        QVERIFY(testfiles::readAll(m_kept->filePath("model-checksums.txt"))
                    .contains(sha256 + "  " + file.toUtf8() + "\n"));

        // The server now has other content under that name: refused, nothing saved, even
        // without the user's consent asked again.
        QVERIFY(QFile::remove(inModels(file)));
        m_server->serveUnlisted(file, ModelServer::content(QStringLiteral("other")));
        // Refuse does not stop the job this time, because a kept checksum exists for the name. It
        // goes on and fails on the comparison with that sum.
        run = download(route, file, 60000, QString(), ModelDownload::Unpublished::Refuse, &kept);
        QCOMPARE(run.result, ModelDownload::Result::Failed);
        QCOMPARE(run.message, downloadmessages::keptChecksumMismatch());
        // Held the sum of the accepted download until now; a failed one must hand out none.
        QVERIFY(kept.isEmpty());
        QCOMPARE(modelsFolder(), QStringList());
        // The same content again is checked against the kept sum and saved.
        m_server->serveUnlisted(file, first);
        // Needs no consent, since the kept checksum takes the place of the published one.
        run = download(route, file);
        QCOMPARE(run.result, ModelDownload::Result::Saved);
        QCOMPARE(modelsFolder(), QStringList{file});
    }

    void noChecksumNoRequest() {
        ScopedEnv table("VARUNDO_MODEL_CHECKSUMS", m_server->checksumsFile().toUtf8());
        // The catalogue knows this model, but it was not added to the server, so the table has no
        // row for it.
        const Run run =
            download(m_server->url(QStringLiteral("range")), QStringLiteral("ggml-small.bin"));
        QCOMPARE(run.result, ModelDownload::Result::Failed);
        QCOMPARE(run.message, downloadmessages::noChecksum(QStringLiteral("ggml-small.bin"),
                                                           m_server->checksumsFile()));
        QVERIFY(m_server->takeRequests().isEmpty());
    }
};

// Creates a QCoreApplication, which supplies the event loop that the network and the timers need
// without a window system.
QTEST_GUILESS_MAIN(TestModelDownload)
#include "test_modeldownload.moc"
