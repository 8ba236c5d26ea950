#pragma once
// Includes that pass round the floors, for the include scan to find.
#include "../messaging/MessageVars.h"
#include "app/messaging/MessageVars.h"
#include "core/Settings.h"
