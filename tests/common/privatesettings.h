#pragma once

#include <QTemporaryDir>

namespace zel {
namespace test {

// Points the process's user settings (QSettings() in either format) at a folder of its own,
// removed with this object. Without it, two runs of one test at the same time (two build
// folders, or two people's suites on one machine) share one settings file and read each other's
// values. Make it before the first QSettings, e.g. as a member of the test object.
class PrivateSettings
{
public:
    PrivateSettings();

    bool isValid() const { return m_dir.isValid(); }

private:
    QTemporaryDir m_dir;
};

} // namespace test
} // namespace zel
