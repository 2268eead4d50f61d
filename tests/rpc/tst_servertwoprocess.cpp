#include <QtTest>
class TestServerTwoProcess : public QObject
{
    Q_OBJECT
};
QTEST_MAIN(TestServerTwoProcess)
#include "tst_servertwoprocess.moc"
