// Every document and script of the scene compiles, with no error and no warning, against the
// types the console registers.

#include "tests/qml/scenetesting.h"

#include <QDirIterator>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QtTest>

using namespace scenetesting;

class TestDocuments : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void compiles_data();
    void compiles();

private:
    SceneFixture m_scene;
};

void TestDocuments::initTestCase()
{
    QVERIFY(m_scene.start());
}

void TestDocuments::cleanup()
{
    const QStringList seen = SceneWarnings::take();
    QVERIFY2(seen.isEmpty(), qPrintable(seen.join(QLatin1Char('\n'))));
}

void TestDocuments::compiles_data()
{
    QTest::addColumn<QString>("path");
    QDirIterator it(QStringLiteral(":/qml"), QDir::Files, QDirIterator::Subdirectories);
    int documents = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        QTest::newRow(qPrintable(path)) << path;
        ++documents;
    }
    QVERIFY(documents >= 69);
}

void TestDocuments::compiles()
{
    QFETCH(QString, path);
    QQmlEngine *engine = m_scene.console()->engine();
    const QUrl url(QStringLiteral("qrc") + path);
    QQmlComponent component(engine);
    if (path.endsWith(QLatin1String(".js"))) {
        // A script is compiled by a document that imports it.
        component.setData(QStringLiteral("import QtQuick 2.15\nimport \"%1\" as Script\nQtObject {}\n")
                              .arg(url.toString())
                              .toUtf8(),
                          QUrl(QStringLiteral("qrc:/qml/ScriptImport.qml")));
    } else {
        component.loadUrl(url);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!component.isLoading(), Wait);
    QVERIFY2(component.isReady(), qPrintable(component.errorString()));
}

SCENE_TEST_MAIN(TestDocuments)
#include "tst_documents.moc"
