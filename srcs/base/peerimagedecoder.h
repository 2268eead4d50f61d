#pragma once

#include "srcs/base/logging.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QVariant>
#include <QVector>

#include <functional>
#include <optional>

// Every image that comes from a peer (site maps, map previews, debug drawings, cost maps,
// camera frames) is decoded here, away from the thread that asked for it.
//
// Only PNG, JPEG, BMP and PGM/PPM are read (recognised by their first bytes; everything else,
// in particular formats that need a plugin, is refused), and an image whose header announces
// more than MaxPixels is refused before any pixel is decoded. Refusals are logged (each kind
// the first time, then counted), and the owner is told through refused() (or a null image in
// decodedAll()).
//
// One request is decoded at a time. A request made while another is still on its way (until
// its result has been delivered in the owner's thread) waits, and a newer request replaces the
// waiting one: three requests made in one turn of the event loop give the results of the first
// and the third, in that order. Results arrive queued, in the thread the decoder belongs to.
//
// Destroying the decoder drops the waiting request, waits for the one being decoded and drops
// its result: nothing is emitted afterwards. drop() does the same without waiting, for an owner
// whose requests no longer hold (their peer's connection ended).
class PeerImageDecoder : public QObject
{
    Q_OBJECT

public:
    // The most pixels a peer image may announce (a 10000 x 10000 image).
    static constexpr qint64 MaxPixels = 100 * 1000 * 1000;

    // Runs in the decoding thread on every decoded image before it is delivered (a conversion,
    // a pass over the pixels): the owner's thread then never touches a whole image. Gets the
    // image's index in its request and the request's tag. Must not touch the owner's state.
    using Finish = std::function<QImage(QImage image, int index, const QVariant &tag)>;
    // The same, and it may set `note` to what it learnt of the image in that pass (a digest of
    // its pixels), which decoded() delivers with it.
    using NotingFinish = std::function<QImage(QImage image, int index, const QVariant &tag, QVariant *note)>;

    explicit PeerImageDecoder(const QString &name, QObject *parent = nullptr);
    PeerImageDecoder(const QString &name, Finish finish, QObject *parent = nullptr);
    PeerImageDecoder(const QString &name, NotingFinish finish, QObject *parent = nullptr);
    ~PeerImageDecoder() override;

    // Used in log lines only.
    QString name() const { return m_name; }

    // Owner's thread; both return at once. The tag comes back unchanged with the result.
    void decode(const QByteArray &bytes, const QVariant &tag = QVariant());
    // Also refuses an image of more than maxPixels (a budget's room).
    void decode(const QByteArray &bytes, const QVariant &tag, qint64 maxPixels);
    void decodeAll(const QVector<QByteArray> &images, const QVariant &tag = QVariant());
    // Also refuses every image that would take the pixels of the request's decoded images
    // together beyond maxTotalPixels, so many small files cannot add up to any amount of memory.
    void decodeAll(const QVector<QByteArray> &images, const QVariant &tag, qint64 maxTotalPixels);

    // True while no request is being decoded or waiting.
    bool isIdle() const { return !m_busy; }
    // True while a request is being decoded or waiting whose result will be delivered: one that
    // drop() let go no longer counts.
    bool isDecoding() const { return (m_busy && !m_dropRunning) || m_waiting.has_value(); }
    // The waiting request and the result of the one being decoded go undelivered; requests made
    // afterwards are decoded and delivered as any.
    void drop();
    // While a result is being delivered (in a slot of decoded(), refused() or decodedAll()):
    // whether the request's image at `index` was refused for its size (beyond MaxPixels or
    // the request's room), as a budget's owner keeps what it holds then.
    bool wasTooLarge(int index) const { return m_tooLargeNow.value(index); }

    // The checks and the decoding themselves, in the calling thread: for code that already
    // runs off the GUI thread. A null image and the reason in *error when refused.
    static QImage decodeBytes(const QByteArray &bytes, QString *error = nullptr, qint64 maxPixels = MaxPixels);

signals:
    // Result of decode(): a decoded image (never null) with what the finishing noted of it, or
    // the refusal (already logged) with its reason.
    void decoded(const QImage &image, const QVariant &tag, const QVariant &note);
    void refused(const QVariant &tag, const QString &reason);
    // Result of decodeAll(): one image per input, in order; a refused one is null.
    void decodedAll(const QVector<QImage> &images, const QVariant &tag);

private:
    struct Request
    {
        QVector<QByteArray> images;
        QVariant tag;
        bool single = false;
        qint64 maxTotalPixels = -1; // none
    };
    enum class Refusal { None, Format, Size, Content };
    struct Result
    {
        QVector<QImage> images;
        QVector<QPair<Refusal, QString>> refusals; // parallel to images
        QVariant note;                             // of a single image
        QVariant tag;
        bool single = false;
    };

    static QImage decodeChecked(const QByteArray &bytes, qint64 maxPixels, Refusal *refusal, QString *reason);
    void submit(Request request);
    void start(Request request);
    void deliver(const Result &result);

    const QString m_name;
    const NotingFinish m_finish;
    QThreadPool m_pool;
    bool m_busy = false;
    // The result of the request being decoded is not to be delivered.
    bool m_dropRunning = false;
    QVector<bool> m_tooLargeNow;
    std::optional<Request> m_waiting;
    // Each kind of refusal is logged the first time, then counted.
    RepeatedWarning m_unknownFormat;
    RepeatedWarning m_tooLarge;
    RepeatedWarning m_undecodable;
};
