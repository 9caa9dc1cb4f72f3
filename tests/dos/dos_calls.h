// The DOS and BIOS calls of the test and measuring helpers:
// tools/dos/dos_calls.h.
#pragma once

#include "tools/dos/dos_calls.h"
