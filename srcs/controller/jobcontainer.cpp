#include "srcs/controller/jobcontainer.h"

#include "srcs/controller/job.h"
#include "srcs/base/documentlimits.h"
#include "srcs/base/jsonreader.h"
#include "srcs/base/logging.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

#include <algorithm>

namespace {

QPointer<JobContainer> current;

// Ids of jobs the console pushes: 0xffff plus 16 bits of the clock.
const int OwnIdBase = 0xffff;
const int OwnIdCount = 0x10000;


} // namespace

JobContainer::JobContainer(QObject *parent)
    : QAbstractListModel(parent)
    , m_duplicate(lcJobs, "Job already exists:")
    , m_missingRow(lcJobs, "Can not find row for id")
    , m_longText(lcJobs, "Job text cut to its first 1024 characters:")
{
    current = this;
}

JobContainer::~JobContainer()
{
    qDeleteAll(m_jobs);
}

JobContainer *JobContainer::instance()
{
    return current;
}

int JobContainer::personTrackingEnabled(int robotId) const
{
    const QList<Job *> jobs = findJobs({{QStringLiteral("robotid"), robotId},
                                        {QStringLiteral("type"), QStringLiteral("followperson")},
                                        {QStringLiteral("state"), QStringLiteral("started")}});
    return jobs.isEmpty() ? 0 : jobs.first()->jobId();
}

int JobContainer::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_jobs.size();
}

QVariant JobContainer::data(const QModelIndex &index, int role) const
{
    if (index.row() < 0 || index.row() >= m_jobs.size())
        return QStringLiteral("index out of range");
    const Job *job = m_jobs.at(index.row());
    switch (role) {
    case JobIdRole:
        return job->jobId();
    case RobotIdRole:
        return job->robotId();
    case JobTypeRole:
        return job->jobType();
    case JobErrorRole:
        return job->jobError();
    case JobStateRole:
        return job->jobState();
    case JobKeysRole:
        return QStringList(job->jobProperties().keys());
    case JobValuesRole: {
        // Each value as the list shows it: a list or an object as its JSON, which could
        // otherwise hold any number of texts, cut.
        QVariantList values = job->jobProperties().values();
        for (QVariant &value : values) {
            const int type = value.userType();
            if (type == QMetaType::QVariantList || type == QMetaType::QVariantMap) {
                const QString json = QString::fromUtf8(QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact));
                const bool pairAtTheCut = json.size() > MaxShownText && json.at(MaxShownText - 1).isHighSurrogate();
                value = json.left(pairAtTheCut ? MaxShownText - 1 : MaxShownText);
            }
        }
        return values;
    }
    default:
        return QStringLiteral("na");
    }
}

QHash<int, QByteArray> JobContainer::roleNames() const
{
    return {{JobIdRole, "jobId"},       {RobotIdRole, "robotId"}, {JobTypeRole, "jobType"},
            {JobErrorRole, "jobError"}, {JobStateRole, "jobState"}, {JobKeysRole, "jobKeys"},
            {JobValuesRole, "jobValues"}};
}

void JobContainer::load(const QByteArray &data)
{
    if (data == m_lastDocument && !m_lastDocument.isNull()) {
        qCDebug(lcJobs).noquote().nospace() << "JobContainer::load - Received identical smartjoblist data";
        return;
    }
    m_lastDocument = data.isNull() ? QByteArray("") : data;

    // A document that is refused, for whatever reason, empties the list.
    const JsonReader::Result read = JsonReader::parseObject(data, DocumentLimits::Jobs);
    if (read.refused(lcJobs, QtDebugMsg, QString())) {
        reset();
        return;
    }
    const QJsonObject document = read.object();

    QMap<int, Job *> incoming;
    const QJsonArray list = document.value(QStringLiteral("DATA")).toArray();
    for (const QJsonValue &entry : list) {
        // Every text of a job is shown: its keys and texts are cut where they are read.
        const QVariantMap properties = entry.toObject().toVariantMap();
        Job *job = new Job(shownValue(properties, m_longText,
                                      QStringLiteral("job %1").arg(JsonReader::toInt(properties.value(QStringLiteral("id")), -1)))
                               .toMap());
        // A repeated id takes the place of the earlier entry.
        delete incoming.take(job->jobId());
        incoming.insert(job->jobId(), job);
    }

    const bool same = incoming.size() == m_jobs.size()
                      && std::equal(incoming.cbegin(), incoming.cend(), m_jobs.cbegin(), [](const Job *a, const Job *b) {
                             return a->jobId() == b->jobId() && a->jobProperties() == b->jobProperties();
                         });
    if (same) {
        qCDebug(lcJobs).noquote().nospace() << "JobContainer::load - jobs are identical to current jobs";
        qDeleteAll(incoming);
        return;
    }

    QList<int> gone;
    for (int row = 0; row < m_jobs.size(); ++row) {
        const Job *update = incoming.value(m_ids.at(row));
        if (update)
            m_jobs.at(row)->setJobProperties(update->jobProperties());
        else
            gone << m_ids.at(row);
    }
    for (auto i = incoming.begin(); i != incoming.end();) {
        if (rowOf(i.key()) >= 0) {
            ++i;
            continue;
        }
        addJob(i.value());
        i = incoming.erase(i);
    }
    for (int id : qAsConst(gone))
        removeJob(id);
    qDeleteAll(incoming);
}

QList<Job *> JobContainer::findJobs(const QVariantMap &search) const
{
    QList<Job *> found;
    for (Job *job : m_jobs) {
        const QVariantMap properties = job->jobProperties();
        qCDebug(lcJobs).noquote().nospace() << "jobProp: " << properties;
        qCDebug(lcJobs).noquote().nospace() << "serach prop: " << search;
        bool matches = true;
        for (auto s = search.cbegin(); s != search.cend() && matches; ++s) {
            qCDebug(lcJobs).noquote().nospace() << "Comparing " << s.key();
            matches = false;
            if (!properties.contains(s.key())) {
                qCDebug(lcJobs).noquote().nospace() << s.key() << " not found";
                continue;
            }
            QVariant value = properties.value(s.key());
            const int sourceType = value.userType();
            if (!value.convert(s.value().userType())) {
                qCDebug(lcJobs).noquote().nospace() << "Can not convert " << QMetaType::typeName(sourceType) << " to "
                                << s.value().typeName();
                continue;
            }
            if (value != s.value()) {
                qCDebug(lcJobs).noquote().nospace() << value << " != " << s.value();
                continue;
            }
            matches = true;
        }
        if (matches)
            found << job;
    }
    return found;
}

void JobContainer::addJob(Job *job)
{
    const int id = job->jobId();
    if (rowOf(id) >= 0) {
        m_duplicate.warn(QString::number(id));
        removeJob(id);
        addJob(job);
        emit countChanged();
        return;
    }
    const int row = lowerRow(id);
    beginInsertRows(QModelIndex(), row, row);
    m_jobs.insert(row, job);
    m_ids.insert(row, id);
    endInsertRows();
    qCDebug(lcJobs).noquote().nospace() << "ids by row: " << m_ids;
    connect(job, &Job::jobIdChanged, this, &JobContainer::on_jobChanged);
    connect(job, &Job::robotIdChanged, this, &JobContainer::on_jobChanged);
    connect(job, &Job::jobTypeChanged, this, &JobContainer::on_jobChanged);
    connect(job, &Job::jobErrorChanged, this, &JobContainer::on_jobChanged);
    connect(job, &Job::jobStateChanged, this, &JobContainer::on_jobChanged);
    connect(job, &Job::jobPropertiesChanged, this, &JobContainer::on_jobChanged);
    emit countChanged();
}

void JobContainer::removeJob(int id)
{
    qCDebug(lcJobs).noquote().nospace() << "removeJob " << id;
    const int row = rowFromId(id);
    if (row >= 0) {
        beginRemoveRows(QModelIndex(), row, row);
        delete m_jobs.takeAt(row);
        m_ids.removeAt(row);
        endRemoveRows();
        qCDebug(lcJobs).noquote().nospace() << "ids by row: " << m_ids;
    }
    emit countChanged();
}

int JobContainer::rowFromId(int id) const
{
    const int row = rowOf(id);
    if (row >= 0)
        return row;
    m_missingRow.warn(QString::number(id));
    return -1;
}

int JobContainer::newJobId() const
{
    const int start = int(QDateTime::currentMSecsSinceEpoch() & 0xffff);
    for (int step = 0; step < OwnIdCount; ++step) {
        const int id = OwnIdBase + (start + step) % OwnIdCount;
        if (rowOf(id) < 0)
            return id;
    }
    qCWarning(lcJobs) << "no free job id left";
    return -1;
}

void JobContainer::on_jobChanged()
{
    const Job *job = qobject_cast<Job *>(sender());
    if (!job)
        return;
    const int row = rowFromId(job->jobId());
    qCDebug(lcJobs).noquote().nospace() << "jobId: " << job->jobId() << "  row: " << row;
    qCDebug(lcJobs).noquote().nospace() << "datatChanged";
    if (row >= 0)
        emit dataChanged(index(row), index(row));
}

int JobContainer::lowerRow(int id) const
{
    return int(std::lower_bound(m_ids.cbegin(), m_ids.cend(), id) - m_ids.cbegin());
}

int JobContainer::rowOf(int id) const
{
    const int row = lowerRow(id);
    return row < m_ids.size() && m_ids.at(row) == id ? row : -1;
}

void JobContainer::reset()
{
    const bool hadJobs = !m_jobs.isEmpty();
    beginResetModel();
    qDeleteAll(m_jobs);
    m_jobs.clear();
    m_ids.clear();
    endResetModel();
    if (hadJobs)
        emit countChanged();
}
