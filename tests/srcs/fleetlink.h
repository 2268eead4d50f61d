#pragma once

// A simulated fleet master with the process's fleet component bound to a connection to it, as
// the model's fleet commands need. The component binds to the process's first connection:
// either the link makes it, or the test has made its own (a MyCom) before.

#include "api2/ambrix4.h"
#include "api2/com.h"
#include "simfleet/simfleet.h"
#include "srcs/base/fleetcomponent.h"
#include "tests/common/testtiming.h"

#include <QStringList>
#include <QTemporaryFile>

#include <memory>

// A simulated fleet started from a scenario's text; nullptr, with the reason, when the text
// cannot be written out or the fleet does not start. The fleet reads its scenario file only as
// it starts, so the file need not outlive this call.
inline std::unique_ptr<zel::simfleet::SimFleet> startScenarioFleet(const QByteArray &scenario, QString *error)
{
    QTemporaryFile file;
    if (!file.open() || file.write(scenario) != scenario.size() || !file.flush()) {
        *error = QStringLiteral("the scenario could not be written to %1").arg(file.fileName());
        return nullptr;
    }
    file.close();
    zel::simfleet::SimFleet::Options options;
    options.scenarioFile = file.fileName();
    auto fleet = std::make_unique<zel::simfleet::SimFleet>(options);
    if (!fleet->start(error))
        return nullptr;
    return fleet;
}

class FleetLink
{
public:
    static inline const int Wait = zel::test::patience(20000);

    // With `ownConnection`, connects a connection of its own to the fleet master; the
    // component is registered in any case.
    bool start(bool ownConnection, QString *error)
    {
        if (ownConnection)
            m_com = std::make_unique<zel::veldo::api2::Com>("mycom", true, false);
        m_fleet = std::make_unique<zel::simfleet::SimFleet>();
        if (!m_fleet->start(error))
            return false;
        if (m_com) {
            m_com->setAddress(m_fleet->masterEndpoint().toUtf8().constData());
            m_com->connectToServer(true);
            if (!m_com->isConnected()) {
                *error = QStringLiteral("no connection to the simulated fleet master");
                return false;
            }
        }
        m_component = std::make_unique<zel::veldo::api2::Ambrix4>();
        setFleetComponent(m_component.get());
        return true;
    }

    ~FleetLink() { stop(); }

    // Tears the link down in reverse: the component, the connection, the fleet. A test calls it
    // from cleanupTestCase(), and the destructor does it again: the fleet's threads log as their
    // connections close, and the test framework's message handler is not safe against a message
    // from another thread once the framework stops logging, so a test object that holds a link
    // also goes before that (ZEL_TEST_GUILESS_MAIN, tests/common/testmain.h).
    void stop()
    {
        setFleetComponent(nullptr);
        m_component.reset();
        m_com.reset();
        m_fleet.reset();
    }

    zel::simfleet::SimFleet &fleet() { return *m_fleet; }
    // The link's own connection; nullptr when the test made its own.
    zel::veldo::api2::Com *connection() const { return m_com.get(); }
    zel::veldo::api2::Ambrix4 *component() const { return m_component.get(); }

    // The texts of the fleet commands that arrived at the fleet master, once `count` have
    // (fewer after the wait).
    QStringList commands(int count)
    {
        const QString topic = QStringLiteral("fleetcom_request");
        m_fleet->waitForFrames(topic, count, Wait);
        QStringList texts;
        for (const zel::simfleet::ClientFrame &frame : m_fleet->frames(topic))
            texts << frame.text;
        return texts;
    }

private:
    std::unique_ptr<zel::simfleet::SimFleet> m_fleet;
    std::unique_ptr<zel::veldo::api2::Com> m_com;
    std::unique_ptr<zel::veldo::api2::Ambrix4> m_component;
};
