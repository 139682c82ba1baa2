#pragma once
// The classic calls' basic types and records: the system's own.
#include "win32/api.h"
