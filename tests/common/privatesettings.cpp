#include "tests/common/privatesettings.h"

#include <QSettings>

namespace zel {
namespace test {

PrivateSettings::PrivateSettings()
{
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.path());
}

} // namespace test
} // namespace zel
