// The ad service's settings, fixed when the program is built.
#include "banner/ad_service.h"

#include <mutex>
#include <optional>

namespace {

// Gives each ad request its settings: the service a test stored in serviceOfTests, else the
// build's constants, returned as a copy so that callers use it without holding serviceLock.
std::mutex serviceLock;
std::optional<AdService> serviceOfTests;

}  // namespace

AdService BuildAdService() { return AdService{PELICAN_AD_SERVER_HOST, PELICAN_AD_PAGE_ID, PELICAN_AD_SITE_ID}; }

AdService CurrentAdService() {
    std::lock_guard<std::mutex> guard(serviceLock);
    return serviceOfTests ? *serviceOfTests : BuildAdService();
}

void UseAdServiceForTests(const AdService& service) {
    std::lock_guard<std::mutex> guard(serviceLock);
    serviceOfTests = service;
}
