// Precompiled for the client's test programs and window tests: the client's precompiled headers
// and GoogleTest.
#pragma once

#include "pch/client.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
