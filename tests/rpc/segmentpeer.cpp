// A second process for the shared-memory tests: attaches to a segment by key and writes
// or reads a value there, as a local bus client does.
//
//   segmentpeer write <key> <bytes> <seed>   exit 0 written, 2 attach failed, 3 refused
//   segmentpeer read <key>                   prints "<code> <bytes> <md5 hex>", exit 0 or 2
#include "rpc/sharedsegment.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QTextStream>

#include <cstdio>

using zel::rpc::SharedSegment;

namespace {
QByteArray pattern(int bytes, int seed)
{
    QByteArray value(bytes, Qt::Uninitialized);
    for (int i = 0; i < bytes; ++i)
        value[i] = char((i * 31 + seed) & 0xff);
    return value;
}
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 1;
    SharedSegment segment(args.at(2));
    if (!segment.attach()) {
        std::fprintf(stderr, "attach: %s\n", qPrintable(segment.errorString()));
        return 2;
    }
    if (args.at(1) == QLatin1String("write") && args.size() == 5)
        return segment.write(pattern(args.at(3).toInt(), args.at(4).toInt())) ? 0 : 3;
    if (args.at(1) == QLatin1String("read")) {
        QByteArray value;
        const int code = segment.read(&value);
        QTextStream(stdout) << code << ' ' << value.size() << ' '
                            << QCryptographicHash::hash(value, QCryptographicHash::Md5).toHex() << '\n';
        return 0;
    }
    return 1;
}
