// The layer's own resource table for its tests (see test_resources.cpp).
#pragma once

#include "platform/resources.h"

enum : WORD {
    TEST_STRING_GREETING = 7001,
    TEST_STRING_LEFT_KEY = 7002,
    TEST_DIALOG = 7101,
    TEST_MENU_BAR = 7201,
    TEST_PICTURE_STRIP = 7301,
};

extern const ResourceTable layerTestResources;
