/*
 * Holds an enhanced metafile recording with its size, and plays it into a canvas. With a
 * recording, the size is kept in hundredths of a millimetre and converted to pixels by the
 * measurements of its reference device. Without one, the pixel sizes set are merely remembered as
 * pending. SetRecording switches between the two states and Assign copies either.
 */
#include "vcl/TMetafile.h"
#include "vcl/TCanvas.h"

namespace vcl {

int TMetafile::Width() const
{
    if (!m_recording)
        return m_pendingWidth;
    return win32::HimetricToPixels(m_mmWidth, m_devicePixels.cx, m_deviceMillimetres.cx);
}

int TMetafile::Height() const
{
    if (!m_recording)
        return m_pendingHeight;
    return win32::HimetricToPixels(m_mmHeight, m_devicePixels.cy, m_deviceMillimetres.cy);
}

void TMetafile::SetWidth(int pixels)
{
    if (!m_recording) {
        m_pendingWidth = pixels;
        return;
    }
    // Only the stated size changes; the recording is untouched, and Draw scales to the rectangle
    // it is given.
    m_mmWidth = win32::PixelsToHimetric(pixels, m_devicePixels.cx, m_deviceMillimetres.cx);
    Changed();
}

void TMetafile::SetHeight(int pixels)
{
    if (!m_recording) {
        m_pendingHeight = pixels;
        return;
    }
    m_mmHeight = win32::PixelsToHimetric(pixels, m_devicePixels.cy, m_deviceMillimetres.cy);
    Changed();
}

int TMetafile::MMWidth() const { return m_mmWidth; }

int TMetafile::MMHeight() const { return m_mmHeight; }

void TMetafile::SetRecording(win32::EnhMetafileRecording recording)
{
    m_recording = std::move(recording);
    ENHMETAHEADER header {};
    // The header supplies the frame and the device measurements that Width and Height need.
    if (m_recording && GetEnhMetaFileHeader(m_recording.get(), sizeof header, &header) != 0) {
        const auto& frame = header.rclFrame;
        m_mmWidth = frame.right - frame.left;
        m_mmHeight = frame.bottom - frame.top;
        m_devicePixels = header.szlDevice;
        m_deviceMillimetres = header.szlMillimeters;
        // The recording's own frame now counts, so earlier pending sizes are dropped.
        m_pendingWidth = m_pendingHeight = 0;
    } else {
        // Without a readable header the old measurements must not linger, as they belong to the
        // previous recording.
        m_mmWidth = m_mmHeight = 0;
        m_devicePixels = m_deviceMillimetres = SIZE {};
    }
    Changed();
}

void TMetafile::Draw(TCanvas& canvas, const RECT& rect) const
{
    if (m_recording)
        PlayEnhMetaFile(canvas.Handle(), m_recording.get(), &rect);
}

String TMetafile::Text() const { return win32::EnhMetafileText(m_recording.get()); }

std::unique_ptr<TGraphic> TMetafile::Clone() const
{
    auto copy = std::make_unique<TMetafile>();
    copy->Assign(*this);
    return copy;
}

void TMetafile::Assign(const TMetafile& source)
{
    if (&source == this)
        return;
    // The fields are copied one by one rather than through SetRecording, which would reset a size
    // changed by SetWidth or SetHeight to the recording's frame.
    m_recording = source.m_recording;
    m_devicePixels = source.m_devicePixels;
    m_deviceMillimetres = source.m_deviceMillimetres;
    m_inch = source.m_inch;
    m_mmWidth = source.m_mmWidth;
    m_mmHeight = source.m_mmHeight;
    m_pendingWidth = source.m_pendingWidth;
    m_pendingHeight = source.m_pendingHeight;
    Changed();
}

}
