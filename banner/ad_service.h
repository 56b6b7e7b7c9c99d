// Which ad service the program asks: the build's settings (PELICAN_AD_SERVER_HOST,
// PELICAN_AD_PAGE_ID, PELICAN_AD_SITE_ID). A build without a host has no ad service: it
// asks nobody and shows no banner.
#pragma once

#include "banner/ad_reply.h"

// The settings the program was built with.
AdService BuildAdService();
// The service the next ad request asks: the build's, unless a test chose another.
AdService CurrentAdService();

// For tests only: the next ad requests ask this service instead (a server the test runs
// on loopback). The program never calls it.
void UseAdServiceForTests(const AdService& service);
