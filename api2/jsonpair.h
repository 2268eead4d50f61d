#pragma once

// The machinery of the components that keep the latest pair of a JSON data channel (a JSON
// document and a block of attached bytes) and hand it on unparsed.

#include "api2/component.h"

#include <QByteArray>

namespace zel {
namespace veldo {
namespace api2 {

// Reader side of a JSON-pair kind, as the worker thread sees it.
class JsonPairReader
{
public:
    virtual ~JsonPairReader() = default;
    virtual void apply() = 0;
    virtual void store(const QByteArray &jsonData, const QByteArray &data) = 0;
};

namespace detail {

// The latest pair of one channel, handed to one callback of the owner.
struct JsonPair
{
    QByteArray json;
    QByteArray data;

    void store(const QByteArray &jsonData, const QByteArray &dataPart)
    {
        json = jsonData;
        data = dataPart;
    }
    // An empty part is still a valid, zero-terminated text (QByteArray guarantees it).
    template <typename Owner, typename Callback>
    void apply(Owner *owner, Callback callback) const
    {
        (owner->*callback)(json.constData(), unsigned(json.size()), data.constData(), unsigned(data.size()));
    }
};

template <typename Owner, void (Owner::*Callback)(const char *, const unsigned int, const char *, const unsigned int)>
class JsonPairImpl : public ComponentImpl<Owner, JsonPairReader>
{
public:
    explicit JsonPairImpl(Owner *owner) : ComponentImpl<Owner, JsonPairReader>(owner) {}

    void apply() override
    {
        QMutexLocker locker(&this->mutex);
        pair.apply(this->owner, Callback);
    }
    void store(const QByteArray &jsonData, const QByteArray &data) override
    {
        QMutexLocker locker(&this->mutex);
        pair.store(jsonData, data);
    }

private:
    JsonPair pair;
};

} // namespace detail
} // namespace api2
} // namespace veldo
} // namespace zel
