#pragma once

// The console model's logging categories, one per subsystem. Debug output is off by default;
// QT_LOGGING_RULES="console.*.debug=true" turns it on.

#include <QAtomicInteger>
#include <QHash>
#include <QLoggingCategory>
#include <QString>
#include <QVariant>

Q_DECLARE_LOGGING_CATEGORY(lcFleet)     // fleet commands and the fleet component
Q_DECLARE_LOGGING_CATEGORY(lcJobs)      // the job list
Q_DECLARE_LOGGING_CATEGORY(lcPathStatus) // path-status layout and states
Q_DECLARE_LOGGING_CATEGORY(lcSettings)  // settings, help and the message log
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)  // file manager, desktop handler, download folder
Q_DECLARE_LOGGING_CATEGORY(lcImages)    // peer images, their decoding and the map codec
Q_DECLARE_LOGGING_CATEGORY(lcDrawings)  // debug drawings of robots and the fleet master
Q_DECLARE_LOGGING_CATEGORY(lcRobots)    // robots, their connections, logs, plans and cost maps
Q_DECLARE_LOGGING_CATEGORY(lcMaps)      // the site maps the scene shows and the navigation-map editor
Q_DECLARE_LOGGING_CATEGORY(lcStartup)   // start-up, QML registration and shutdown
Q_DECLARE_LOGGING_CATEGORY(lcGoalPoses) // goal poses
Q_DECLARE_LOGGING_CATEGORY(lcStations)  // stations and the station-type catalogue
Q_DECLARE_LOGGING_CATEGORY(lcPathNetwork) // the path network, navigation areas and their document

// A warning that may repeat for every bad entry of every document: written the first time,
// then only at the 10th, 100th, 1000th, ... time, with the count, so a peer that keeps sending
// the same fault cannot flood the log. One per kind of fault and object that reports it.
class RepeatedWarning
{
public:
    using Category = const QLoggingCategory &(*)();

    RepeatedWarning(Category category, const char *text);

    void warn(const QString &detail = QString());
    quint64 count() const { return m_count.loadRelaxed(); }

private:
    Category m_category;
    const char *m_text;
    QAtomicInteger<quint64> m_count;
};

// What a connection's own thread reports (Com::logEvent, Com::errorEvent): a publication or a
// call that failed there ("Error <publisher>: <reason>", "Client error: ..."), which nothing
// else would tell, is a warning; the rest (the connection coming and going, the parameter
// files it read) tells the connection's story at debug level. A connection that keeps failing
// repeats its lines, so each kind of failure (the text before its first colon) is written the
// first time, then only at the 10th, 100th, ... time, with the count. GUI thread.
class ConnectionLog
{
public:
    // `connection` names the connection in every line ("fleet master", "robot 3").
    ConnectionLog(RepeatedWarning::Category category, const QString &connection);

    void take(const QString &line, int level);
    void takeError(const QString &errorString);
    // Failures taken so far.
    quint64 failures() const { return m_failures; }
    // Whether the connection would report `line` as a failure.
    static bool isFailure(const QString &line);

private:
    RepeatedWarning::Category m_category;
    QString m_connection;
    quint64 m_failures = 0;
    // By kind; the text of a line comes partly from the peer (a topic name, a segment key), so
    // the kinds told apart are bounded and the rest share one count.
    QHash<QString, quint64> m_counts;
};

// Outside text cut to a length a log line can carry.
QString logExcerpt(const QByteArray &bytes);

// The most characters of a peer's text that the scene shows without eliding it (a drawing's
// text, a robot's job state and job error, the job list's texts, a log's name). Laying out
// and drawing a text costs with its length, and a peer sets the length: a text of megabytes
// takes gigabytes and the GUI thread with it. A screenful of text is far shorter.
constexpr int MaxShownText = 1024;

// The peer's text as the scene shows it: cut to MaxShownText characters (not inside a
// surrogate pair). A cut is a counted warning through `cut`, naming `what` was cut. Only a
// text the console shows is cut; one it sends back to a peer stays whole.
QString shownText(const QString &text, RepeatedWarning &cut, const QString &what);
// A value of a peer's JSON as the scene may show it: each text in it, at any depth, keys of
// objects too, cut as shownText() cuts it.
QVariant shownValue(const QVariant &value, RepeatedWarning &cut, const QString &what);
