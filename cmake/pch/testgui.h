// The test framework's headers on top of the widgets' ones, compiled once per suite.
#pragma once

#include "gui.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <QTest>
