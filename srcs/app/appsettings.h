#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

// The operator's display preferences. Nothing is cached: every read goes to the settings
// store, so a second object (or another run) sees a change at its next read.
class AppSettings : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool rotateMap READ rotateMap WRITE setRotateMap NOTIFY rotateMapChanged)
    Q_PROPERTY(double mapRotationDeg READ mapRotationDeg WRITE setMapRotationDeg NOTIFY mapRotationDegChanged)
    Q_PROPERTY(bool gridVisible READ gridVisible WRITE setGridVisible NOTIFY gridVisibleChanged)
    Q_PROPERTY(bool gridLabelsVisible READ gridLabelsVisible WRITE setGridLabelsVisible NOTIFY gridLabelsVisibleChanged)
    Q_PROPERTY(bool showJobList READ showJobList WRITE setShowJobList NOTIFY showJobListChanged)
    Q_PROPERTY(bool showDebugVis READ showDebugVis WRITE setShowDebugVis NOTIFY showDebugVisChanged)
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY languageChanged)
    Q_PROPERTY(bool animationsEnabled READ animationsEnabled WRITE setAnimationsEnabled NOTIFY animationsEnabledChanged)

public:
    explicit AppSettings(QObject *parent = nullptr);

    bool rotateMap() const;
    double mapRotationDeg() const;
    bool gridVisible() const;
    bool gridLabelsVisible() const;
    bool showJobList() const;
    bool showDebugVis() const;
    QString language() const;
    bool animationsEnabled() const;

    void setRotateMap(bool value);
    void setMapRotationDeg(double value);
    void setGridVisible(bool value);
    void setGridLabelsVisible(bool value);
    void setShowJobList(bool value);
    void setShowDebugVis(bool value);
    void setLanguage(const QString &value);
    void setAnimationsEnabled(bool value);

signals:
    void rotateMapChanged();
    void mapRotationDegChanged();
    void gridVisibleChanged();
    void gridLabelsVisibleChanged();
    void showJobListChanged();
    void showDebugVisChanged();
    void languageChanged();
    void animationsEnabledChanged();

private:
    static QVariant read(const char *key, const QVariant &fallback);
    void store(const char *key, const QVariant &value, bool changed, void (AppSettings::*notify)());
};
