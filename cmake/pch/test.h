// The test framework's headers on top of the core ones, compiled once per suite.
#pragma once

#include "core.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
