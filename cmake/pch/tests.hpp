// Precompiled for the test programs of the libraries below the client: GoogleTest and the
// standard headers.
#pragma once

#include "pch/std.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
