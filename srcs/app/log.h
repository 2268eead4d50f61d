#pragma once

#include <QAbstractListModel>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QVector>

// A list of messages, each with a detail line, that can also be written to a text file named
// by the setting "logfile", or saved to a file of the operator's choice. The file is rewritten
// whole whenever writing is switched on or the name changes; a file the log did not make
// itself is never deleted or written to.
class Log : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(QString fileName READ fileName NOTIFY fileNameChanged)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)

public:
    enum Role { MessageRole = Qt::UserRole + 1, DetailRole };

    explicit Log(QObject *parent = nullptr);

    QString fileName() const { return m_fileName; }
    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);

    Q_INVOKABLE void setUrl(const QUrl &url);
    Q_INVOKABLE QUrl url() const;
    // The folder of the log's file, as a local URL; empty while the log has no file.
    Q_INVOKABLE QUrl logFileUrl() const;
    // Writes every entry to the local file the URL names, under the same rule as the log's
    // own file: made anew, and replaced only when this log made it. False when not written.
    Q_INVOKABLE bool save(const QUrl &url);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void newMessage();
    void enabledChanged();
    void fileNameChanged();

private:
    struct Entry
    {
        QString message;
        QString detail;
    };

    // Writes the log's own file, if it has a name; a failure is logged. False when not written.
    bool rewriteFile();
    // Writes every entry to the file at the absolute path; false, with the reason, when the
    // file was not made or not written whole.
    bool writeEntries(const QString &path, QString *why);

    QVector<Entry> m_entries;
    QString m_fileName;
    bool m_enabled = false;
    // Absolute paths of the files this log made; the only ones it replaces.
    QSet<QString> m_created;
};
