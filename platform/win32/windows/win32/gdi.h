#pragma once
// Graphics: the system's GDI (fonts, text metrics and extent, DrawTextW, enhanced metafiles
// recorded on the screen as reference device).
#include "win32/api.h"
