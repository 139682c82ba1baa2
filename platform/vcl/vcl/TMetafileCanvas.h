#pragma once
// A recording surface on a metafile.
//  [X] Created on a picture with an optional reference device (none: the screen): starts a
//      recording whose frame is the picture's size in 0.01 mm, or the reference device's
//      full physical size where the picture has none yet. A refused device is an
//      EOutOfResources exception.
//  [X] Released: the recording is closed and becomes the picture's content; the picture's
//      size becomes the recording's frame.
//  [ ] Descriptions, creating on a file.

#include "vcl/TCanvas.h"

namespace vcl {

class TMetafile;

class TMetafileCanvas : public TCanvas {
public:
    TMetafileCanvas(TMetafile* metafile, HDC referenceDevice);
    ~TMetafileCanvas() override;

protected:
    HDC CreateDevice() override { return m_recordingDevice; }

private:
    TMetafile* m_metafile;
    HDC m_recordingDevice { nullptr };
};

}
