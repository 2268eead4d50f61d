// Topic listeners and the listener factories, the latter as the
// generator writes them for every listenable topic into a stand-in receiver.

#include "rpc/errorcode.h"
#include "tests/veldo_rpc/probereceiver.h"
#include "veldo_rpc/catalogue.h"
#include "veldo_rpc/payloadtypes.h"

#include <QtTest>

#include <typeinfo>

using namespace zel::rpc;
using namespace zel::rpc::serialization;
using namespace zel::veldo::rpc;
using zel::veldo::rpc::test::ProbeReceiver;

namespace {

// Receives what a listener hands over.
template <typename T>
struct Recorder
{
    int calls = 0;
    const Serializable *received = nullptr;
    ClientInfo publisher;
    ErrorCode error = NoError;
    QByteArray bytes; // the stream form of what the handler saw
    bool wasDefault = false;
    const std::type_info *type = nullptr;

    void handle(const T &data, const ClientInfo &from, ErrorCode code)
    {
        ++calls;
        received = &data;
        type = &typeid(data);
        publisher = from;
        error = code;
        bytes = toByteArray(data);
        wasDefault = bytes == toByteArray(T{});
    }
};

template <typename T>
using Listener = zel::rpc::detail::TopicListener<Recorder<T>, T>;

// Counts the signals a probe emits, by signal index.
class SignalLog : public QObject
{
    Q_OBJECT
public:
    explicit SignalLog(QObject *probe)
    {
        const QMetaObject *mo = probe->metaObject();
        const QMetaMethod hit = metaObject()->method(metaObject()->indexOfSlot("hit()"));
        for (int i = mo->methodOffset(); i < mo->methodCount(); ++i)
            if (mo->method(i).methodType() == QMetaMethod::Signal)
                QObject::connect(probe, mo->method(i), this, hit);
    }
    QStringList names;

public slots:
    void hit() { names << QString::fromLatin1(sender()->metaObject()->method(senderSignalIndex()).name()); }
};

const catalogue::Topic *findTopic(const QString &shortName)
{
    int n = 0;
    const catalogue::Topic *topics = catalogue::topics(&n);
    for (int i = 0; i < n; ++i)
        if (shortName == QLatin1String(topics[i].shortName))
            return &topics[i];
    return nullptr;
}

} // namespace

class TestTopicListener : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { registerMetaTypes(); }

    void matchingPayloadKeepsItsError();
    void otherPrimitiveGivesDefaultAndError7();
    void otherRecordGivesDefaultAndError7();
    void emptyPayloadListener();
    void processStatusDefaultOnMismatch();
    void createData();
    void everyPayloadType();

    void factoriesOfEveryTopic_data();
    void factoriesOfEveryTopic();
    void infoListenersReachTheirOwnTopic();
    void jsonChannelReportsItsNumber();
    void factoryCallsAreIndependent();
    void setLogLevelHook();
};

void TestTopicListener::matchingPayloadKeepsItsError()
{
    Recorder<Primitive<bool>> r;
    Listener<Primitive<bool>> listener(&r, &Recorder<Primitive<bool>>::handle);
    const Primitive<bool> value(true);
    const ClientInfo from(QHostAddress("10.0.0.1"), 77);
    listener.listen(value, from, NoError);
    QCOMPARE(r.calls, 1);
    QCOMPARE(r.received, static_cast<const Serializable *>(&value));
    QCOMPARE(r.error, NoError);
    QCOMPARE(r.publisher, from);
    listener.listen(value, from, WrongDataFormat);
    QCOMPARE(r.calls, 2);
    QCOMPARE(r.error, WrongDataFormat);
    QCOMPARE(r.received, static_cast<const Serializable *>(&value));
}

void TestTopicListener::otherPrimitiveGivesDefaultAndError7()
{
    Recorder<Primitive<uint>> r;
    Listener<Primitive<uint>> listener(&r, &Recorder<Primitive<uint>>::handle);
    const Primitive<int> value(5);
    const ClientInfo from(QHostAddress("10.0.0.2"), 1234);
    listener.listen(value, from, NoError);
    QCOMPARE(r.calls, 1);
    QVERIFY(r.received != &value);
    QVERIFY(r.wasDefault);
    QCOMPARE(r.error, WrongDataFormat);
    QCOMPARE(r.publisher, from);
}

void TestTopicListener::otherRecordGivesDefaultAndError7()
{
    using R = zel_veldo_rpc_battery_t;
    Recorder<R> r;
    Listener<R> listener(&r, &Recorder<R>::handle);
    zel_veldo_rpc_pose_t pose;
    pose.x->setValue(3.0);
    listener.listen(pose, ClientInfo(), NoError);
    QCOMPARE(r.error, WrongDataFormat);
    QVERIFY(r.wasDefault);
    Serializable bare;
    listener.listen(bare, ClientInfo(), NoError);
    QCOMPARE(r.calls, 2);
    QCOMPARE(r.error, WrongDataFormat);
    QVERIFY(r.wasDefault);
    // A class derived from T is not a T.
    struct Derived : Primitive<bool> {};
    Recorder<Primitive<bool>> rb;
    Listener<Primitive<bool>> lb(&rb, &Recorder<Primitive<bool>>::handle);
    Derived derived;
    derived.setValue(true);
    lb.listen(derived, ClientInfo(), NoError);
    QCOMPARE(rb.error, WrongDataFormat);
    QVERIFY(rb.wasDefault);
}

void TestTopicListener::emptyPayloadListener()
{
    Recorder<Serializable> r;
    Listener<Serializable> listener(&r, &Recorder<Serializable>::handle);
    listener.listen(*Serializable::empty, ClientInfo(), NoError);
    QCOMPARE(r.received, Serializable::empty.data());
    QCOMPARE(r.error, NoError);
    Serializable other;
    listener.listen(other, ClientInfo(), NoError);
    QCOMPARE(r.received, static_cast<const Serializable *>(&other));
    QCOMPARE(r.error, NoError);
    const String text(QStringLiteral("x"));
    listener.listen(text, ClientInfo(), NoError);
    QCOMPARE(r.calls, 3);
    QCOMPARE(r.error, WrongDataFormat);
    QVERIFY(r.received != Serializable::empty.data()); // a fresh bare value, not the shared one
    QVERIFY(*r.type == typeid(Serializable));
}

void TestTopicListener::processStatusDefaultOnMismatch()
{
    using P = Primitive<ProcessStatus>;
    Recorder<P> r;
    Listener<P> listener(&r, &Recorder<P>::handle);
    listener.listen(Primitive<int>(1), ClientInfo(), NoError);
    QCOMPARE(r.error, WrongDataFormat);
    QCOMPARE(r.bytes, QByteArray::fromHex("ffffffff00000000ffffffffffffffffffffffff"));
}

void TestTopicListener::createData()
{
    Recorder<zel_veldo_rpc_scan_t> r;
    Listener<zel_veldo_rpc_scan_t> records(&r, &Recorder<zel_veldo_rpc_scan_t>::handle);
    const auto a = records.createData();
    const auto b = records.createData();
    QVERIFY(a != b);
    const Serializable &first = *a;
    QVERIFY(typeid(first) == typeid(zel_veldo_rpc_scan_t));
    Recorder<Serializable> re;
    Listener<Serializable> empty(&re, &Recorder<Serializable>::handle);
    QCOMPARE(empty.createData(), Serializable::empty);
    QCOMPARE(empty.createData(), empty.createData());
    Recorder<String> rs;
    Listener<String> text(&rs, &Recorder<String>::handle);
    QVERIFY(static_cast<const String &>(*text.createData()).ref().isNull());
}

// Every payload type of the catalogue: createData makes a default T; a T reaches the handler
// as it is; anything else gives a default T and error 7.
void TestTopicListener::everyPayloadType()
{
    int checked = 0;
    catalogue::forEachPayloadType([&](auto tag, int, const char *name) {
        using T = typename decltype(tag)::Type;
        // The remote functions' three records have no createMessage and no listener.
        if constexpr (!std::is_same<T, zel_veldo_rpc_set_parameter_t>::value
                      && !std::is_same<T, zel_veldo_rpc_disconnect_client_t>::value
                      && !std::is_same<T, zel_veldo_rpc_process_launch_t>::value) {
        Recorder<T> r;
        Listener<T> listener(&r, &Recorder<T>::handle);
        const auto made = listener.createData();
        const Serializable &madeRef = *made;
        QVERIFY2(typeid(madeRef) == typeid(T), name);
        QVERIFY2(toByteArray(*made) == toByteArray(T{}), name);
        listener.listen(*made, ClientInfo(), NoConnection);
        QVERIFY2(r.received == made.data() && r.error == NoConnection, name);
        const Primitive<QByteArray> other("x");
        const Primitive<qint64> other2(1);
        listener.listen(typeid(T) == typeid(Primitive<QByteArray>) ? static_cast<const Serializable &>(other2)
                                                                  : static_cast<const Serializable &>(other),
                        ClientInfo(), NoError);
        QVERIFY2(r.calls == 2 && r.error == WrongDataFormat && r.wasDefault, name);
        ++checked;
        }
    });
    QCOMPARE(checked, 70);
}

void TestTopicListener::factoriesOfEveryTopic_data()
{
    QTest::addColumn<QString>("topic");
    for (const auto &f : ProbeReceiver::generatedListenerFactories())
        QTest::newRow(f.shortName) << QString::fromLatin1(f.shortName);
}

// Each topic's data listener makes the topic's own payload type and its delivery yields the
// topic's one signal; a payload of another type (error 7) is dropped with one log line.
void TestTopicListener::factoriesOfEveryTopic()
{
    QFETCH(QString, topic);
    const catalogue::Topic *t = findTopic(topic);
    QVERIFY(t && t->listenable());
    ProbeReceiver probe;
    SignalLog log(&probe);
    const ProbeReceiver::GeneratedListenerFactories *f = nullptr;
    for (const auto &entry : ProbeReceiver::generatedListenerFactories())
        if (topic == QLatin1String(entry.shortName))
            f = &entry;
    QVERIFY(f);
    const auto listener = (probe.*(f->data))();
    const auto data = listener->createData();
    const Serializable &made = *data;
    const auto reference = catalogue::createPayload(t->payloadType);
    const Serializable &expectedType = *reference;
    QVERIFY(typeid(made) == typeid(expectedType));
    const QString expected = t->jsonChannel >= 0 ? QStringLiteral("json_message_with_data_changed")
                                                 : topic + QLatin1String("_changed");
    listener->listen(*data, ClientInfo(), NoError);
    QCOMPARE(log.names, QStringList{expected});
    QSignalSpy dropped(&probe, &ProbeReceiver::log);
    const Primitive<qint64> stranger(1);
    listener->listen(stranger, ClientInfo(), NoError);
    // No second topic signal; log's two meta-methods (with and without the level) both fire.
    QCOMPARE(log.names.count(expected), 1);
    QCOMPARE(log.names.mid(1), QVector<QString>(log.names.size() - 1, QStringLiteral("log")).toList());
    QCOMPARE(dropped.size(), 1);
    QCOMPARE(dropped.at(0).at(0).toString(),
             QStringLiteral("Dropped a value of zel_veldo_rpc_%1: Wrong data format.").arg(topic));
    QCOMPARE(dropped.at(0).at(1).toInt(), 1);
    // A payload of its own type that the bus reports with an error is dropped as well.
    listener->listen(*data, ClientInfo(), WrongDataFormat);
    QCOMPARE(log.names.count(expected), 1);
    QCOMPARE(dropped.size(), 2);
}

void TestTopicListener::infoListenersReachTheirOwnTopic()
{
    ProbeReceiver probe;
    SignalLog log(&probe);
    ClientInfoSet clients;
    clients.insert(ClientInfo(QHostAddress("192.168.1.5"), 4000));
    const Primitive<ClientInfoSet> value(clients);
    int checked = 0;
    for (const auto &f : ProbeReceiver::generatedListenerFactories()) {
        const catalogue::Topic *t = findTopic(QLatin1String(f.shortName));
        const QString signal = t->jsonChannel >= 0 ? QStringLiteral("json_message_with_data_info_changed")
                                                   : QLatin1String(f.shortName) + QLatin1String("_info_changed");
        QSignalSpy spy(&probe, QByteArray("2" + signal.toLatin1()
                                           + (t->jsonChannel >= 0 ? "(int,zel::rpc::ClientInfoSet)"
                                                                  : "(zel::rpc::ClientInfoSet)")));
        QVERIFY2(spy.isValid(), f.shortName);
        log.names.clear();
        (probe.*(f.info))()->listen(value, ClientInfo(), NoError);
        QCOMPARE(log.names, QStringList{signal});
        QCOMPARE(spy.count(), 1);
        const QList<QVariant> args = spy.takeFirst();
        if (t->jsonChannel >= 0)
            QCOMPARE(args.at(0).toInt(), t->jsonChannel);
        QCOMPARE(args.last().value<ClientInfoSet>(), clients);
        ++checked;
    }
    QCOMPARE(checked, 261);

    // Same listener type, different handlers.
    QSignalSpy request(&probe, SIGNAL(request_shutdown_info_changed(zel::rpc::ClientInfoSet)));
    QSignalSpy set(&probe, SIGNAL(set_shutdown_info_changed(zel::rpc::ClientInfoSet)));
    const auto requestListener = probe.createTopiczel_veldo_rpc_request_shutdownInfoChanged();
    const auto setListener = probe.createTopiczel_veldo_rpc_set_shutdownInfoChanged();
    const TopicListenerBase &requestRef = *requestListener, &setRef = *setListener;
    QVERIFY(typeid(requestRef) == typeid(setRef));
    requestListener->listen(value, ClientInfo(), NoError);
    QCOMPARE(request.count(), 1);
    QCOMPARE(set.count(), 0);
}

void TestTopicListener::jsonChannelReportsItsNumber()
{
    ProbeReceiver probe;
    QSignalSpy spy(&probe, SIGNAL(json_message_with_data_changed(int, QByteArray, QByteArray)));
    for (const auto &f : ProbeReceiver::generatedListenerFactories()) {
        const catalogue::Topic *t = findTopic(QLatin1String(f.shortName));
        if (t->jsonChannel < 0)
            continue;
        zel_veldo_rpc_json_message_with_data_t message;
        message.jsonData->setValue("{\"n\":" + QByteArray::number(t->jsonChannel) + "}");
        message.data->setValue(QByteArray(3, char(t->jsonChannel)));
        (probe.*(f.data))()->listen(message, ClientInfo(), NoError);
        QCOMPARE(spy.count(), 1);
        const QList<QVariant> args = spy.takeFirst();
        QCOMPARE(args.at(0).toInt(), t->jsonChannel);
        QCOMPARE(args.at(1).toByteArray(), message.jsonData->value());
        QCOMPARE(args.at(2).toByteArray(), message.data->value());
    }
    const auto l35 = probe.createTopiczel_veldo_rpc_json_message_with_data_topic_35Listener();
    l35->listen(zel_veldo_rpc_json_message_with_data_t(), ClientInfo(), NoError);
    QCOMPARE(spy.takeFirst().at(0).toInt(), 35);
}

void TestTopicListener::factoryCallsAreIndependent()
{
    ProbeReceiver probe;
    QWeakPointer<TopicListenerBase> weak;
    {
        const auto a = probe.createTopiczel_veldo_rpc_batteryListener();
        const auto b = probe.createTopiczel_veldo_rpc_batteryListener();
        QVERIFY(a != b);
        const TopicListenerBase &aRef = *a;
        QVERIFY(typeid(aRef) == typeid(zel::rpc::detail::TopicListener<ProbeReceiver, zel_veldo_rpc_battery_t>));
        weak = a;
    }
    QVERIFY(weak.isNull()); // destroyed with its last holder
    const auto clear = probe.createTopiczel_veldo_rpc_display_clearListener();
    QCOMPARE(clear->createData(), Serializable::empty);
}

void TestTopicListener::setLogLevelHook()
{
    ProbeReceiver probe;
    SignalLog log(&probe);
    QSignalSpy level(&probe, SIGNAL(logLevelChanged(int)));
    QCoreApplication::setApplicationName(QStringLiteral("probe"));
    zel_veldo_rpc_set_log_level_t message;
    message.publisher->setValue(QStringLiteral("probe"));
    message.level->setValue(3);
    const auto listener = probe.createTopiczel_veldo_rpc_set_log_levelListener();
    listener->listen(message, ClientInfo(), NoError);
    QCOMPARE(log.names, (QStringList{QStringLiteral("set_log_level_changed"), QStringLiteral("logLevelChanged")}));
    QCOMPARE(level.takeFirst().at(0).toInt(), 3);
    message.publisher->setValue(QStringLiteral("Probe"));
    log.names.clear();
    listener->listen(message, ClientInfo(), NoError);
    QCOMPARE(log.names, QStringList{QStringLiteral("set_log_level_changed")});
}

QTEST_GUILESS_MAIN(TestTopicListener)
#include "tst_topiclistener.moc"
