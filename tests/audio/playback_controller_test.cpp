#include "audio/playback_controller.h"

#include <gtest/gtest.h>

int placeholder;
