/*
 * Records drawing into an enhanced metafile: the constructor opens a recording device, and the
 * destructor closes it and hands the recording to the metafile. The metafile receives nothing
 * before the canvas is destroyed, so it must outlive the canvas.
 */
#include "vcl/TMetafileCanvas.h"
#include "vcl/Exception.h"
#include "vcl/SysUtils.h"
#include "vcl/TMetafile.h"

#include "win32/error.h"

namespace vcl {

namespace {

struct DeviceSize {
    SIZE pixels;
    SIZE millimetres;
};

// The reference device's size, from the given device or else the screen.
DeviceSize referenceOf(HDC referenceDevice)
{
    HDC device = referenceDevice ? referenceDevice : GetDC(nullptr);
    const DeviceSize size { { GetDeviceCaps(device, HORZRES), GetDeviceCaps(device, VERTRES) },
        { GetDeviceCaps(device, HORZSIZE), GetDeviceCaps(device, VERTSIZE) } };
    if (device != referenceDevice)
        ReleaseDC(nullptr, device);
    return size;
}

}

TMetafileCanvas::TMetafileCanvas(TMetafile* metafile, HDC referenceDevice)
    : m_metafile(metafile)
{
    const auto reference = referenceOf(referenceDevice);
    LONG width = metafile->MMWidth();
    LONG height = metafile->MMHeight();
    // An empty metafile is measured by its pixel size, converted at the reference device's scale;
    // a zero stays zero and is replaced below.
    if (metafile->Empty()) {
        width = metafile->Width() ? win32::PixelsToHimetric(metafile->Width(), reference.pixels.cx, reference.millimetres.cx) : 0;
        height = metafile->Height() ? win32::PixelsToHimetric(metafile->Height(), reference.pixels.cy, reference.millimetres.cy) : 0;
    }
    // The frame counts hundredths of a millimetre, so a reference device 320 mm wide gives 32000.
    if (width == 0)
        width = reference.millimetres.cx * 100;
    if (height == 0)
        height = reference.millimetres.cy * 100;
    const RECT frame { 0, 0, width, height };
    m_recordingDevice = CreateEnhMetaFileW(referenceDevice, nullptr, &frame, nullptr);
    if (!m_recordingDevice)
        throw EOutOfResources(u"メタファイルの記録デバイスを作成できません。" + SysErrorMessage(GetLastError()));
}

TMetafileCanvas::~TMetafileCanvas()
{
    // Must come before CloseEnhMetaFile, which ends the life of the device handle.
    ReleaseDevice();
    HENHMETAFILE closed = CloseEnhMetaFile(m_recordingDevice);
    if (closed)
        m_metafile->SetRecording(win32::AdoptEnhMetafile(closed));
}

}
