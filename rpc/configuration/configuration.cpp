#include "rpc/configuration/configuration.h"

#include "rpc/exception.h"
#include "rpc/xmlscan.h"

#include <QMutexLocker>
#include <QSet>
#include <QXmlStreamReader>

namespace zel {
namespace rpc {
namespace configuration {

namespace {

const QString kRootTag = QStringLiteral("configuration");
const QString kInfoSuffix = QStringLiteral("__info");
const QString kLocalSuffix = QStringLiteral("__local");
// Real documents are two levels deep; anything far deeper is not a configuration.
const int kMaxDepth = 16;

// Attribute text escaped the way the DOM writer escapes it.
QString escapeAttribute(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('<'))
            out += QLatin1String("&lt;");
        else if (c == QLatin1Char('"'))
            out += QLatin1String("&quot;");
        else if (c == QLatin1Char('&'))
            out += QLatin1String("&amp;");
        else if (c == QLatin1Char('>') && out.endsWith(QLatin1String("]]")))
            out += QLatin1String("&gt;");
        else if (c == QChar(0xA))
            out += QLatin1String("&#xa;");
        else if (c == QChar(0xD))
            out += QLatin1String("&#xd;");
        else if (c == QChar(0x9))
            out += QLatin1String("&#x9;");
        else
            out += c;
    }
    return out;
}

bool isTrue(const QXmlStreamAttributes &attributes, const QString &name)
{
    return attributes.hasAttribute(name)
        && attributes.value(name).trimmed().toString().toLower() == QLatin1String("true");
}

// An id with a flag bit must name the matching companion of a topic.
bool flagsMatchName(quint32 id, const QString &name)
{
    const bool local = id & Configuration::LocalFlag;
    const bool info = id & Configuration::InfoFlag;
    if (local && info)
        return false;
    if (local)
        return name.endsWith(kLocalSuffix) && name.size() > kLocalSuffix.size();
    if (info)
        return name.endsWith(kInfoSuffix) && name.size() > kInfoSuffix.size();
    return true;
}

} // namespace

Configuration::Configuration(QObject *parent)
    : QObject(parent)
{
}

Configuration::Configuration(const Configuration &other)
    : QObject()
{
    QMutexLocker locker(&other.m_mutex);
    m_items = other.m_items;
    m_nameToId = other.m_nameToId;
    m_idCounter = other.m_idCounter;
    m_batchJob = other.m_batchJob;
}

Configuration &Configuration::operator=(const Configuration &other)
{
    if (this == &other)
        return *this;
    {
        QMutexLocker locker(&m_mutex);
        QMutexLocker sourceLocker(&other.m_mutex);
        m_items = other.m_items;
        m_nameToId = other.m_nameToId;
        m_idCounter = other.m_idCounter;
    }
    emit changed();
    return *this;
}

Configuration::~Configuration() = default;

void Configuration::emitChangedUnlessBatch()
{
    bool batch;
    {
        QMutexLocker locker(&m_mutex);
        batch = m_batchJob;
    }
    if (!batch)
        emit changed();
}

bool Configuration::addItem(unsigned int id, const QString &name, bool serverOnly, bool permanent,
                            bool enqueued, const QString &sharedMemKey)
{
    QString fullName = name;
    if (id & LocalFlag)
        fullName += kLocalSuffix;
    else if (id & InfoFlag)
        fullName += kInfoSuffix;
    {
        QMutexLocker locker(&m_mutex);
        if (name.isEmpty() || m_nameToId.contains(fullName))
            return false;
        m_nameToId.insert(fullName, id);
        Item item(id, fullName, serverOnly, permanent, enqueued);
        item.sharedMemKey = sharedMemKey;
        m_items.insert(id, item);
    }
    emitChangedUnlessBatch();
    return true;
}

bool Configuration::removeItem(const QString &name)
{
    {
        QMutexLocker locker(&m_mutex);
        auto it = m_nameToId.find(name);
        if (it == m_nameToId.end())
            return false;
        m_items.remove(it.value());
        m_nameToId.erase(it);
    }
    emitChangedUnlessBatch();
    return true;
}

bool Configuration::renameItem(const QString &oldName, const QString &newName)
{
    if (oldName == newName)
        return true;
    {
        QMutexLocker locker(&m_mutex);
        if (!m_nameToId.contains(oldName) || m_nameToId.contains(newName))
            return false;
        const unsigned int id = m_nameToId.take(oldName);
        m_nameToId.insert(newName, id);
        auto it = m_items.find(id);
        if (it != m_items.end())
            it->name = newName;
    }
    emitChangedUnlessBatch();
    return true;
}

const Item *Configuration::find(const QString &name) const
{
    auto nameIt = m_nameToId.constFind(name);
    if (nameIt == m_nameToId.constEnd())
        return nullptr;
    auto it = m_items.constFind(nameIt.value());
    return it == m_items.constEnd() ? nullptr : &it.value();
}

Item *Configuration::find(const QString &name)
{
    auto nameIt = m_nameToId.constFind(name);
    if (nameIt == m_nameToId.constEnd())
        return nullptr;
    auto it = m_items.find(nameIt.value());
    return it == m_items.end() ? nullptr : &it.value();
}

bool Configuration::contains(const QString &name) const
{
    QMutexLocker locker(&m_mutex);
    return m_nameToId.contains(name);
}

bool Configuration::contains(unsigned int id) const
{
    QMutexLocker locker(&m_mutex);
    return m_items.contains(id);
}

unsigned int Configuration::id(const QString &name) const
{
    QMutexLocker locker(&m_mutex);
    return m_nameToId.value(name, 0);
}

QString Configuration::name(unsigned int id) const
{
    QMutexLocker locker(&m_mutex);
    auto it = m_items.constFind(id);
    return it == m_items.constEnd() ? QString() : it->name;
}

QList<unsigned int> Configuration::ids() const
{
    QMutexLocker locker(&m_mutex);
    return m_items.keys();
}

QStringList Configuration::names() const
{
    QMutexLocker locker(&m_mutex);
    return m_nameToId.keys();
}

bool Configuration::isEmpty() const
{
    QMutexLocker locker(&m_mutex);
    return m_items.isEmpty();
}

Item Configuration::item(const QString &name) const
{
    QMutexLocker locker(&m_mutex);
    const Item *found = find(name);
    return found ? *found : Item();
}

Item Configuration::item(unsigned int id) const
{
    QMutexLocker locker(&m_mutex);
    return m_items.value(id);
}

Item &Configuration::itemRef(const QString &name)
{
    Item *found = find(name);
    if (!found)
        throw Exception(NoSuchTopic, name);
    return *found;
}

Item &Configuration::itemRef(unsigned int id)
{
    auto it = m_items.find(id);
    if (it == m_items.end())
        throw Exception(NoSuchTopic, QString::number(id));
    return it.value();
}

bool Configuration::isServerOnly(const QString &name) const
{
    QMutexLocker locker(&m_mutex);
    const Item *found = find(name);
    return found && found->serverOnly;
}

bool Configuration::isEnqueuedTopic(const QString &name) const
{
    QMutexLocker locker(&m_mutex);
    const Item *found = find(name);
    return found && found->enqueued;
}

bool Configuration::isEnqueuedTopic(unsigned int id) const
{
    QMutexLocker locker(&m_mutex);
    auto it = m_items.constFind(id);
    return it != m_items.constEnd() && it->enqueued;
}

bool Configuration::isInitialized(const QString &name) const
{
    QMutexLocker locker(&m_mutex);
    const Item *found = find(name);
    return found && found->initialized;
}

bool Configuration::isInitialized(unsigned int id) const
{
    QMutexLocker locker(&m_mutex);
    auto it = m_items.constFind(id);
    return it != m_items.constEnd() && it->initialized;
}

bool Configuration::setData(const QString &name, const QByteArray &data, const ClientInfo &source)
{
    QMutexLocker locker(&m_mutex);
    Item *found = find(name);
    if (!found)
        return false;
    found->setData(data, source);
    return true;
}

bool Configuration::setData(unsigned int id, const QByteArray &data, const ClientInfo &source)
{
    QMutexLocker locker(&m_mutex);
    auto it = m_items.find(id);
    if (it == m_items.end())
        return false;
    it->setData(data, source);
    return true;
}

bool Configuration::storeReceived(unsigned int id, const char *data, int size, const ClientInfo *source)
{
    QMutexLocker locker(&m_mutex);
    auto it = m_items.find(id);
    if (it == m_items.end())
        return false;
    it->storeReceived(data, size, source);
    return true;
}

QByteArray Configuration::data(const QString &name, ClientInfo *source) const
{
    QMutexLocker locker(&m_mutex);
    const Item *found = find(name);
    if (!found) {
        source->address = QHostAddress();
        source->port = 0;
        return QByteArray();
    }
    return found->data(source);
}

QByteArray Configuration::data(unsigned int id, ClientInfo *source) const
{
    QMutexLocker locker(&m_mutex);
    auto it = m_items.constFind(id);
    if (it == m_items.constEnd()) {
        source->address = QHostAddress();
        source->port = 0;
        return QByteArray();
    }
    return it->data(source);
}

ClientInfoSet Configuration::addRegisteredClient(const QString &name, const ClientInfo &client)
{
    QMutexLocker locker(&m_mutex);
    Item *found = find(name);
    if (!found)
        return ClientInfoSet();
    found->registeredClients.insert(client);
    return found->registeredClients;
}

ClientInfoSet Configuration::addRegisteredClient(unsigned int id, const ClientInfo &client)
{
    QMutexLocker locker(&m_mutex);
    auto it = m_items.find(id);
    if (it == m_items.end())
        return ClientInfoSet();
    it->registeredClients.insert(client);
    return it->registeredClients;
}

ClientInfoSet Configuration::removeRegisteredClient(const QString &name, const ClientInfo &client)
{
    QMutexLocker locker(&m_mutex);
    Item *found = find(name);
    if (!found)
        return ClientInfoSet();
    found->registeredClients.remove(client);
    return found->registeredClients;
}

ClientInfoSet Configuration::removeRegisteredClient(unsigned int id, const ClientInfo &client)
{
    QMutexLocker locker(&m_mutex);
    auto it = m_items.find(id);
    if (it == m_items.end())
        return ClientInfoSet();
    it->registeredClients.remove(client);
    return it->registeredClients;
}

void Configuration::clearRegisteredClients(const QString &name)
{
    QMutexLocker locker(&m_mutex);
    if (Item *found = find(name))
        found->registeredClients.clear();
}

void Configuration::clearRegisteredClients(unsigned int id)
{
    QMutexLocker locker(&m_mutex);
    auto it = m_items.find(id);
    if (it != m_items.end())
        it->registeredClients.clear();
}

ClientInfoSet Configuration::registeredClients(const QString &name) const
{
    QMutexLocker locker(&m_mutex);
    const Item *found = find(name);
    return found ? found->registeredClients : ClientInfoSet();
}

bool Configuration::isClientRegistered(const QString &name, const ClientInfo &client) const
{
    QMutexLocker locker(&m_mutex);
    const Item *found = find(name);
    return found && found->registeredClients.contains(client);
}

bool Configuration::isClientRegistered(unsigned int id, const ClientInfo &client) const
{
    QMutexLocker locker(&m_mutex);
    auto it = m_items.constFind(id);
    return it != m_items.constEnd() && it->registeredClients.contains(client);
}

unsigned int Configuration::nextId()
{
    QMutexLocker locker(&m_mutex);
    const unsigned int id = m_idCounter;
    m_idCounter = (m_idCounter + 1) % 0x3FFFFFFFu;
    return id;
}

void Configuration::beginBatchJob()
{
    m_batchJob = true;
}

void Configuration::endBatchJob()
{
    m_batchJob = false;
    emit changed();
}

QByteArray Configuration::save() const
{
    QMutexLocker locker(&m_mutex);
    if (m_items.isEmpty())
        return QByteArrayLiteral("<configuration/>\n");
    QString text = QStringLiteral("<configuration>\n");
    for (const Item &item : m_items) {
        text += QStringLiteral(" <item id=\"%1\" name=\"%2\"").arg(item.id).arg(escapeAttribute(item.name));
        if (item.serverOnly)
            text += QStringLiteral(" serveronly=\"true\"");
        if (!item.sharedMemKey.isEmpty())
            text += QStringLiteral(" sharedMemKey=\"%1\"").arg(escapeAttribute(item.sharedMemKey));
        if (item.permanent)
            text += QStringLiteral(" permanent=\"true\"");
        if (item.enqueued)
            text += QStringLiteral(" enqueued=\"true\"");
        text += QStringLiteral("/>\n");
    }
    text += QStringLiteral("</configuration>\n");
    return text.toUtf8();
}

bool Configuration::load(const QByteArray &document)
{
    QMap<unsigned int, Item> items;
    QMap<QString, unsigned int> nameToId;

    auto fail = [this](const QString &reason) {
        QMutexLocker locker(&m_mutex);
        m_errorString = reason;
        return false;
    };

    if (document.size() > kMaxDocumentBytes)
        return fail(QStringLiteral("document of %1 bytes exceeds the limit").arg(document.size()));

    const QString text = XmlScan::text(document);
    switch (XmlScan::scan(text)) {
    case XmlScan::Finding::DocumentType:
        return fail(QStringLiteral("document type declarations are not accepted"));
    case XmlScan::Finding::ManyAttributes:
        return fail(QStringLiteral("a tag holds more than %1 attributes").arg(XmlScan::MaxAttributes));
    case XmlScan::Finding::None:
        break;
    }

    QXmlStreamReader reader(text);
    int depth = 0;
    bool rootSeen = false;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::EndElement) {
            --depth;
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        if (++depth > kMaxDepth)
            return fail(QStringLiteral("elements nested too deeply"));
        if (depth == 1) {
            if (reader.qualifiedName() != kRootTag)
                return fail(QStringLiteral("root element is not \"configuration\""));
            rootSeen = true;
            continue;
        }
        if (depth != 2)
            continue;

        const QXmlStreamAttributes attributes = reader.attributes();
        if (!attributes.hasAttribute(QStringLiteral("id")) || !attributes.hasAttribute(QStringLiteral("name")))
            continue;
        bool ok = false;
        const QStringRef idText = attributes.value(QStringLiteral("id"));
        const qulonglong id = idText.toULongLong(&ok, 10);
        if (!ok || id > 0xFFFFFFFFull || idText.startsWith(QLatin1Char('+')) || idText.startsWith(QLatin1Char('-')))
            continue;
        const QString name = attributes.value(QStringLiteral("name")).toString();
        if (name.isEmpty())
            return fail(QStringLiteral("item %1 has an empty name").arg(id));
        if (nameToId.contains(name))
            return fail(QStringLiteral("name \"%1\" appears twice").arg(name));
        if (items.contains(unsigned(id)))
            return fail(QStringLiteral("id %1 appears twice").arg(id));
        if (!flagsMatchName(quint32(id), name))
            return fail(QStringLiteral("id %1 carries flag bits that do not match the name \"%2\"").arg(id).arg(name));

        Item item(unsigned(id), name, isTrue(attributes, QStringLiteral("serveronly")),
                  isTrue(attributes, QStringLiteral("permanent")), isTrue(attributes, QStringLiteral("enqueued")));
        item.sharedMemKey = attributes.value(QStringLiteral("sharedMemKey")).toString();
        items.insert(item.id, item);
        nameToId.insert(name, item.id);
    }
    if (reader.hasError())
        return fail(QStringLiteral("XML error at line %1: %2").arg(reader.lineNumber()).arg(reader.errorString()));
    if (!rootSeen)
        return fail(QStringLiteral("no root element"));

    {
        QMutexLocker locker(&m_mutex);
        m_items.swap(items);
        m_nameToId.swap(nameToId);
        m_errorString.clear();
    }
    emit changed();
    return true;
}

QString Configuration::errorString() const
{
    QMutexLocker locker(&m_mutex);
    return m_errorString;
}

} // namespace configuration
} // namespace rpc
} // namespace zel
