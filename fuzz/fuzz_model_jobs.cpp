// Feeds arbitrary bytes to the job list as fleet-master documents: the whole input, then its
// first half, then the whole again, so every merge path runs. After each the list must be in
// ascending id order, its count equal to its rows, and matching must agree with it.

#include "srcs/controller/job.h"
#include "srcs/controller/jobcontainer.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>

namespace {

void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

void check(const JobContainer &jobs)
{
    if (jobs.count() != jobs.rowCount())
        qFatal("count %d but %d rows", jobs.count(), jobs.rowCount());
    const QList<Job *> all = jobs.findJobs(QVariantMap());
    if (all.size() != jobs.count())
        qFatal("an empty search found %d of %d jobs", int(all.size()), jobs.count());
    for (int row = 0; row < jobs.rowCount(); ++row) {
        const int id = jobs.data(jobs.index(row), JobContainer::JobIdRole).toInt();
        if (all.at(row)->jobId() != id || jobs.rowFromId(id) != row)
            qFatal("row %d does not hold job %d", row, id);
        if (row > 0 && all.at(row - 1)->jobId() >= id)
            qFatal("ids out of order at row %d", row);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QtMessageHandler installed = qInstallMessageHandler(quiet);
    Q_UNUSED(installed);
    // Views of the input, as the fleet's component hands its documents over: the containers
    // copy what they keep.
    const QByteArray whole = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    const QByteArray half = QByteArray::fromRawData(whole.constData(), whole.size() / 2);
    JobContainer jobs;
    for (const QByteArray &document : {whole, half, whole}) {
        jobs.load(document);
        check(jobs);
    }
    return 0;
}
