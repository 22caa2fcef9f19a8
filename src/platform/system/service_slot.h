#pragma once
// Installing a replacement for one of the kit's services (clock, message box, clipboard).
// A service is installed by pointer; installing nullptr puts the real implementation back.
// The guard below installs for one scope and restores whatever was installed before it, so
// guards nest. The installed object is borrowed: it must outlive its installation.

namespace kit {

template <class Service, Service* (*kInstall)(Service*)>
class ScopedService {
public:
    explicit ScopedService(Service& service) : previous_(kInstall(&service)) {}
    ~ScopedService() { kInstall(previous_); }
    ScopedService(const ScopedService&) = delete;
    ScopedService& operator=(const ScopedService&) = delete;

private:
    Service* previous_;
};

}  // namespace kit
