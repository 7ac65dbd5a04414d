#pragma once

#include <functional>

#include "mmedia/IDeviceManager.h"

// Test-only hook: the device manager that a device handler builds.
namespace device_handler_testing {

using ManagerFactory = std::function<mmedia::IDeviceManager*(mmedia::IDeviceManager::IObserver*)>;

// Handlers built while it lives take their manager from `factory`.
class CScopedManagerFactory {
public:
    explicit CScopedManagerFactory(ManagerFactory factory);
    ~CScopedManagerFactory();
    CScopedManagerFactory(const CScopedManagerFactory&) = delete;
    CScopedManagerFactory& operator=(const CScopedManagerFactory&) = delete;

private:
    ManagerFactory m_Previous;
};

} // namespace device_handler_testing
