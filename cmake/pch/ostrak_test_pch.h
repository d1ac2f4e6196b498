// Precompiled for every test program: the library set plus GoogleTest,
// GoogleMock and the test support headers most test files include.
#pragma once

#include "cmake/pch/ostrak_pch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "platform/db/DBClient.h"
#include "platform/ui/Dialogs.h"
#include "support/PgFixture.h"
#include "support/QtPrinters.h"
