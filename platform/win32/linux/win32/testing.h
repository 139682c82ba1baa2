#pragma once
// Hooks for tests of the layer and of the programs over it; program code never includes this.
//  [X] A given reference screen; a refused metafile device; text metrics of one's choosing.
//  [X] Live counts of GDI objects, device contexts and enhanced metafiles.

#include "win32/qt.h"

#include <optional>

namespace win32::testing {

void SetReferenceScreen(std::optional<ScreenMetrics> screen);
void SetRefuseMetafileDevices(bool refuse);
// Text metrics that GetTextMetricsW reports instead of the selected font's.
void SetTextMetrics(std::optional<TEXTMETRICW> metrics);
long LiveGdiObjects();
long LiveDeviceContexts();
long LiveEnhMetafiles();

}
