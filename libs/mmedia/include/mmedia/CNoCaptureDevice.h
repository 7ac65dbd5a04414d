/*
 * Gives callers a device object to hold where no real device exists. The function-local static is
 * built once on first use and lives until exit. Because reference counting and Stop are no-ops, a
 * holder may release or stop it any number of times, while every query and Start fails with
 * CDeviceNotExist.
 */
#pragma once

#include "mmedia/DeviceExceptions.h"
#include "mmedia/ICaptureDevice.h"

namespace mmedia {

// Placeholder device: one process-wide instance, never deleted. AddRef, Release and Stop do
// nothing; every other operation throws CDeviceNotExist.
class CNoCaptureDevice final : public ICaptureDevice {
public:
    static CNoCaptureDevice& Instance()
    {
        // Initialisation of a function-local static happens once, even if several threads call
        // Instance at the same time.
        static CNoCaptureDevice device;
        return device;
    }

    void AddRef() override {}
    // No count is kept, because the instance is never deleted.
    void Release() override {}

    int GetInputCount() override { throw CDeviceNotExist(); }
    void GetInputName(int, std::wstring&) override { throw CDeviceNotExist(); }
    int GetCurrentInput() override { throw CDeviceNotExist(); }
    void SetCurrentInput(int) override { throw CDeviceNotExist(); }

    int GetAudioSourceCount() override { throw CDeviceNotExist(); }
    void GetAudioSourceName(int, std::wstring&) override { throw CDeviceNotExist(); }
    int GetCurrentAudioSource() override { throw CDeviceNotExist(); }
    void SetCurrentAudioSource(int) override { throw CDeviceNotExist(); }

    int GetInputMediaTypeCount() override { throw CDeviceNotExist(); }
    void GetInputMediaTypeDescription(int, std::wstring&, std::wstring&, std::wstring&) override
    {
        throw CDeviceNotExist();
    }
    int GetCurrentInputMediaType() override { throw CDeviceNotExist(); }
    void SetCurrentInputMediaType(int) override { throw CDeviceNotExist(); }

    void GetTimescale(STimescale&) override { throw CDeviceNotExist(); }
    void GetVideoChannelParams(SVideoChannelParams&) override { throw CDeviceNotExist(); }
    void GetAudioFormat(SAudioFormat&) override { throw CDeviceNotExist(); }
    void GetMetadataFormat(unsigned, SMetadataFormat&) override { throw CDeviceNotExist(); }

    void Start(IObserver*, const std::set<int>&, base::ETaskImportance, base::ETaskImportance,
               base::ETaskImportance) override
    {
        throw CDeviceNotExist();
    }
    // Stop does not throw, so cleanup code that stops a device after a failed Start still works on
    // this one.
    void Stop() override {}

private:
    // The private constructor leaves Instance as the only way to reach the device.
    CNoCaptureDevice() = default;
};

} // namespace mmedia
