#pragma once

#include "rpc/configuration/item.h"

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QRecursiveMutex>
#include <QStringList>

namespace zel {
namespace rpc {
namespace configuration {

// The registry that binds topic names to channel ids. The server owns the master copy and
// sends it to every client as an XML document; clients keep the copy they received.
class Configuration : public QObject
{
    Q_OBJECT

public:
    static const quint32 InfoFlag = 0x80000000u;
    static const quint32 LocalFlag = 0x40000000u;

    explicit Configuration(QObject *parent = nullptr);
    Configuration(const Configuration &other);
    Configuration &operator=(const Configuration &other);
    ~Configuration() override;

    // Appends "__local" or "__info" to the name for an id with that flag.
    bool addItem(unsigned int id, const QString &name, bool serverOnly = false, bool permanent = false,
                 bool enqueued = false, const QString &sharedMemKey = QString());
    bool removeItem(const QString &name);
    bool renameItem(const QString &oldName, const QString &newName);

    bool contains(const QString &name) const;
    bool contains(unsigned int id) const;
    unsigned int id(const QString &name) const;
    QString name(unsigned int id) const;
    QList<unsigned int> ids() const;
    QStringList names() const;
    bool isEmpty() const;

    Item item(const QString &name) const;
    Item item(unsigned int id) const;
    // Takes no lock: callers hold mutex() while they use the reference.
    // Throws Exception(NoSuchTopic) when absent.
    Item &itemRef(const QString &name);
    Item &itemRef(unsigned int id);

    bool isServerOnly(const QString &name) const;
    bool isEnqueuedTopic(const QString &name) const;
    bool isEnqueuedTopic(unsigned int id) const;
    bool isInitialized(const QString &name) const;
    bool isInitialized(unsigned int id) const;

    bool setData(const QString &name, const QByteArray &data, const ClientInfo &source);
    bool setData(unsigned int id, const QByteArray &data, const ClientInfo &source);
    // A received value, as setData() stores it, for the connection's reading thread: the bytes
    // are copied into the item's own buffer, reused from value to value, and source is null
    // when the publisher is the one recorded last.
    bool storeReceived(unsigned int id, const char *data, int size, const ClientInfo *source);
    QByteArray data(const QString &name, ClientInfo *source) const;
    QByteArray data(unsigned int id, ClientInfo *source) const;

    ClientInfoSet addRegisteredClient(const QString &name, const ClientInfo &client);
    ClientInfoSet addRegisteredClient(unsigned int id, const ClientInfo &client);
    ClientInfoSet removeRegisteredClient(const QString &name, const ClientInfo &client);
    ClientInfoSet removeRegisteredClient(unsigned int id, const ClientInfo &client);
    void clearRegisteredClients(const QString &name);
    void clearRegisteredClients(unsigned int id);
    ClientInfoSet registeredClients(const QString &name) const;
    bool isClientRegistered(const QString &name, const ClientInfo &client) const;
    bool isClientRegistered(unsigned int id, const ClientInfo &client) const;

    unsigned int nextId();

    void beginBatchJob();
    void endBatchJob();

    QByteArray save() const;
    // Replaces the content with the document's. A document that is malformed, too large,
    // or inconsistent (duplicate names or ids, flag bits that do not match the name) is
    // refused as a whole: the registry keeps what it held and false is returned.
    bool load(const QByteArray &document);
    // Why the last load failed.
    QString errorString() const;

    QRecursiveMutex *mutex() const { return &m_mutex; }

    // Documents above this size are refused before parsing.
    static const int kMaxDocumentBytes = 16 * 1024 * 1024;

signals:
    void changed();

private:
    const Item *find(const QString &name) const;
    Item *find(const QString &name);
    void emitChangedUnlessBatch();

    QMap<unsigned int, Item> m_items;
    QMap<QString, unsigned int> m_nameToId;
    mutable QRecursiveMutex m_mutex;
    quint32 m_idCounter = 0;
    bool m_batchJob = false;
    QString m_errorString;
};

} // namespace configuration
} // namespace rpc
} // namespace zel

Q_DECLARE_METATYPE(zel::rpc::configuration::Configuration)
