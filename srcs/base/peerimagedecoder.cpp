#include "srcs/base/peerimagedecoder.h"

#include <QBuffer>
#include <QImageReader>
#include <QMetaObject>

#include <utility>

namespace {

// The formats the toolkit reads without an image plugin of its own choosing (JPEG's comes
// with it), told by their first bytes, never by the reader's guess: a guess could hand peer
// bytes to any plugin installed on the machine.
QByteArray formatOf(const QByteArray &bytes)
{
    if (bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return QByteArrayLiteral("png");
    if (bytes.startsWith("\xff\xd8\xff"))
        return QByteArrayLiteral("jpeg");
    if (bytes.startsWith("BM"))
        return QByteArrayLiteral("bmp");
    if (bytes.size() >= 3 && bytes.at(0) == 'P' && QByteArray(" \t\r\n").contains(bytes.at(2))) {
        switch (bytes.at(1)) {
        case '2':
        case '5':
            return QByteArrayLiteral("pgm");
        case '3':
        case '6':
            return QByteArrayLiteral("ppm");
        }
    }
    return QByteArray();
}


} // namespace

PeerImageDecoder::PeerImageDecoder(const QString &name, QObject *parent)
    : PeerImageDecoder(name, NotingFinish(), parent)
{
}

PeerImageDecoder::PeerImageDecoder(const QString &name, Finish finish, QObject *parent)
    : PeerImageDecoder(name,
                       finish ? NotingFinish([finish](QImage image, int index, const QVariant &tag, QVariant *) {
                           return finish(std::move(image), index, tag);
                       })
                              : NotingFinish(),
                       parent)
{
}

PeerImageDecoder::PeerImageDecoder(const QString &name, NotingFinish finish, QObject *parent)
    : QObject(parent)
    , m_name(name)
    , m_finish(std::move(finish))
    , m_unknownFormat(lcImages, "Peer image refused:")
    , m_tooLarge(lcImages, "Peer image refused:")
    , m_undecodable(lcImages, "Peer image refused:")
{
    qRegisterMetaType<QVector<QImage>>();
    m_pool.setMaxThreadCount(1);
}

PeerImageDecoder::~PeerImageDecoder()
{
    m_waiting.reset();
    // The result the running decode posts is removed with this object's pending events.
    m_pool.waitForDone();
}

void PeerImageDecoder::drop()
{
    m_waiting.reset();
    m_dropRunning = m_busy;
}

void PeerImageDecoder::decode(const QByteArray &bytes, const QVariant &tag)
{
    submit(Request{{bytes}, tag, true});
}

void PeerImageDecoder::decode(const QByteArray &bytes, const QVariant &tag, qint64 maxPixels)
{
    submit(Request{{bytes}, tag, true, qMax<qint64>(0, maxPixels)});
}

void PeerImageDecoder::decodeAll(const QVector<QByteArray> &images, const QVariant &tag)
{
    submit(Request{images, tag, false});
}

void PeerImageDecoder::decodeAll(const QVector<QByteArray> &images, const QVariant &tag, qint64 maxTotalPixels)
{
    submit(Request{images, tag, false, qMax<qint64>(0, maxTotalPixels)});
}

QImage PeerImageDecoder::decodeBytes(const QByteArray &bytes, QString *error, qint64 maxPixels)
{
    Refusal refusal;
    QString reason;
    const QImage image = decodeChecked(bytes, maxPixels, &refusal, &reason);
    if (error)
        *error = reason;
    return image;
}

QImage PeerImageDecoder::decodeChecked(const QByteArray &bytes, qint64 maxPixels, Refusal *refusal, QString *reason)
{
    const auto refuse = [&](Refusal kind, const QString &text) {
        *refusal = kind;
        *reason = text;
        return QImage();
    };
    *refusal = Refusal::None;
    const QByteArray format = formatOf(bytes);
    if (format.isEmpty()) {
        return refuse(Refusal::Format,
                      QStringLiteral("not a PNG, JPEG, BMP, PGM or PPM image (%1 bytes)").arg(bytes.size()));
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setDecideFormatFromContent(false);
    const QSize size = reader.size();
    const QString kind = QString::fromLatin1(format.toUpper());
    if (!size.isValid() || size.isEmpty()) {
        return refuse(Refusal::Content,
                      QStringLiteral("%1 image without a readable size (%2 bytes)").arg(kind).arg(bytes.size()));
    }
    if (qint64(size.width()) * size.height() > maxPixels) {
        return refuse(Refusal::Size, QStringLiteral("%1 image of %2 x %3 pixels, more than %4")
                                         .arg(kind).arg(size.width()).arg(size.height()).arg(maxPixels));
    }
    QImage image;
    if (!reader.read(&image))
        return refuse(Refusal::Content, QStringLiteral("%1 image does not decode: %2").arg(kind, reader.errorString()));
    // A handler that ignored its own header must not get past the limit either.
    if (qint64(image.width()) * image.height() > maxPixels)
        return refuse(Refusal::Size, QStringLiteral("%1 image larger than its header").arg(kind));
    return image;
}

void PeerImageDecoder::submit(Request request)
{
    if (m_busy)
        m_waiting = std::move(request);
    else
        start(std::move(request));
}

void PeerImageDecoder::start(Request request)
{
    m_busy = true;
    m_dropRunning = false;
    m_pool.start([this, request, finish = m_finish] {
        Result result{{}, {}, {}, request.tag, request.single};
        qint64 left = request.maxTotalPixels;
        for (int i = 0; i < request.images.size(); ++i) {
            Refusal refusal;
            QString error;
            QImage image = decodeChecked(request.images.at(i), left < 0 ? MaxPixels : qMin(left, MaxPixels),
                                         &refusal, &error);
            if (left >= 0)
                left -= qint64(image.width()) * image.height();
            QVariant note;
            if (!image.isNull() && finish)
                image = finish(std::move(image), i, request.tag, &note);
            if (request.single)
                result.note = note;
            result.images << image;
            result.refusals << qMakePair(refusal, error);
        }
        // The destructor waits for this task, so the object is still there to post to.
        QMetaObject::invokeMethod(this, [this, result] { deliver(result); }, Qt::QueuedConnection);
    });
}

void PeerImageDecoder::deliver(const Result &result)
{
    m_busy = false;
    const bool dropped = std::exchange(m_dropRunning, false);
    if (m_waiting) {
        Request next = std::move(*m_waiting);
        m_waiting.reset();
        start(std::move(next));
    }
    m_tooLargeNow.clear();
    for (const auto &refusal : result.refusals) {
        m_tooLargeNow << (refusal.first == Refusal::Size);
        RepeatedWarning *warning = refusal.first == Refusal::Format ? &m_unknownFormat
                                   : refusal.first == Refusal::Size ? &m_tooLarge
                                   : refusal.first == Refusal::Content ? &m_undecodable
                                                                        : nullptr;
        if (warning)
            warning->warn(m_name + QStringLiteral(": ") + refusal.second);
    }
    if (dropped) {
        m_tooLargeNow.clear();
        return;
    }
    if (!result.single)
        emit decodedAll(result.images, result.tag);
    else if (result.images.value(0).isNull())
        emit refused(result.tag, result.refusals.value(0).second);
    else
        emit decoded(result.images.at(0), result.tag, result.note);
    m_tooLargeNow.clear();
}
