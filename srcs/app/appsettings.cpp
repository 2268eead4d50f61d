#include "srcs/app/appsettings.h"

#include "srcs/base/logging.h"

#include <QSettings>

#include <cmath>

namespace {

const char RotateMap[] = "rotateMap";
const char MapRotationDeg[] = "mapRotationDeg";
const char GridVisible[] = "gridVisible";
const char GridLabelsVisible[] = "gridLabelsVisible";
const char ShowJobList[] = "showJobList";
const char ShowDebugVis[] = "showDebugVis";
const char Language[] = "language";
const char AnimationsEnabled[] = "animationsEnabled";

// The map's rotation is dragged by hand: smaller moves are not worth a write.
const double RotationStep = 0.01;

} // namespace

AppSettings::AppSettings(QObject *parent)
    : QObject(parent)
{
}

QVariant AppSettings::read(const char *key, const QVariant &fallback)
{
    return QSettings().value(QLatin1String(key), fallback);
}

void AppSettings::store(const char *key, const QVariant &value, bool changed, void (AppSettings::*notify)())
{
    if (!changed)
        return;
    QSettings().setValue(QLatin1String(key), value);
    qCDebug(lcSettings) << "setting" << key << "=" << value;
    emit(this->*notify)();
}

bool AppSettings::rotateMap() const
{
    return read(RotateMap, false).toBool();
}

double AppSettings::mapRotationDeg() const
{
    return read(MapRotationDeg, 0.0).toDouble();
}

bool AppSettings::gridVisible() const
{
    return read(GridVisible, false).toBool();
}

bool AppSettings::gridLabelsVisible() const
{
    return read(GridLabelsVisible, false).toBool();
}

bool AppSettings::showJobList() const
{
    return read(ShowJobList, true).toBool();
}

bool AppSettings::showDebugVis() const
{
    return read(ShowDebugVis, false).toBool();
}

QString AppSettings::language() const
{
    return read(Language, QStringLiteral("en")).toString();
}

bool AppSettings::animationsEnabled() const
{
    return read(AnimationsEnabled, false).toBool();
}

void AppSettings::setRotateMap(bool value)
{
    store(RotateMap, value, value != rotateMap(), &AppSettings::rotateMapChanged);
}

void AppSettings::setMapRotationDeg(double value)
{
    store(MapRotationDeg, value, std::abs(value - mapRotationDeg()) > RotationStep, &AppSettings::mapRotationDegChanged);
}

void AppSettings::setGridVisible(bool value)
{
    store(GridVisible, value, value != gridVisible(), &AppSettings::gridVisibleChanged);
}

void AppSettings::setGridLabelsVisible(bool value)
{
    store(GridLabelsVisible, value, value != gridLabelsVisible(), &AppSettings::gridLabelsVisibleChanged);
}

void AppSettings::setShowJobList(bool value)
{
    store(ShowJobList, value, value != showJobList(), &AppSettings::showJobListChanged);
}

void AppSettings::setShowDebugVis(bool value)
{
    store(ShowDebugVis, value, value != showDebugVis(), &AppSettings::showDebugVisChanged);
}

void AppSettings::setLanguage(const QString &value)
{
    store(Language, value, value != language(), &AppSettings::languageChanged);
}

void AppSettings::setAnimationsEnabled(bool value)
{
    store(AnimationsEnabled, value, value != animationsEnabled(), &AppSettings::animationsEnabledChanged);
}
