#pragma once

// A simulated fleet master with the process's fleet component connected to it, as the model's
// tests that send to the fleet master need it. Make one per test case (the fleet component
// binds to the process's first connection).

#include "api2/ambrix4.h"
#include "api2/com.h"
#include "simfleet/simfleet.h"
#include "srcs/fleetcomponent.h"

#include <QString>

#include <memory>

class SimulatedMaster
{
public:
    // False, with the reason, when the fleet does not start or the connection fails.
    bool start(QString *error)
    {
        m_com = std::make_unique<zel::veldo::api2::Com>("mycom", true, false);
        m_fleet = std::make_unique<zel::simfleet::SimFleet>();
        if (!m_fleet->start(error))
            return false;
        m_com->setAddress(m_fleet->masterEndpoint().toUtf8().constData());
        m_com->connectToServer(true);
        if (!m_com->isConnected()) {
            *error = QStringLiteral("no connection to the simulated fleet master");
            return false;
        }
        m_component = std::make_unique<zel::veldo::api2::Ambrix4>();
        setFleetComponent(m_component.get());
        return true;
    }

    ~SimulatedMaster()
    {
        setFleetComponent(nullptr);
        m_component.reset();
        m_com.reset();
        m_fleet.reset();
    }

    zel::simfleet::SimFleet *fleet() const { return m_fleet.get(); }
    zel::veldo::api2::Ambrix4 *component() const { return m_component.get(); }

private:
    std::unique_ptr<zel::veldo::api2::Com> m_com;
    std::unique_ptr<zel::simfleet::SimFleet> m_fleet;
    std::unique_ptr<zel::veldo::api2::Ambrix4> m_component;
};
