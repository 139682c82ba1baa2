#include "vcl/TMetafile.h"
#include "vcl/TCanvas.h"

namespace vcl {

int TMetafile::Width() const
{
    if (!m_recording)
        return m_pendingWidth;
    const auto& header = m_recording->header;
    return win32::HimetricToPixels(m_mmWidth, header.szlDevice.cx, header.szlMillimeters.cx);
}

int TMetafile::Height() const
{
    if (!m_recording)
        return m_pendingHeight;
    const auto& header = m_recording->header;
    return win32::HimetricToPixels(m_mmHeight, header.szlDevice.cy, header.szlMillimeters.cy);
}

void TMetafile::SetWidth(int pixels)
{
    if (!m_recording) {
        m_pendingWidth = pixels;
        return;
    }
    const auto& header = m_recording->header;
    m_mmWidth = win32::PixelsToHimetric(pixels, header.szlDevice.cx, header.szlMillimeters.cx);
    Changed();
}

void TMetafile::SetHeight(int pixels)
{
    if (!m_recording) {
        m_pendingHeight = pixels;
        return;
    }
    const auto& header = m_recording->header;
    m_mmHeight = win32::PixelsToHimetric(pixels, header.szlDevice.cy, header.szlMillimeters.cy);
    Changed();
}

int TMetafile::MMWidth() const { return m_mmWidth; }

int TMetafile::MMHeight() const { return m_mmHeight; }

void TMetafile::SetRecording(std::shared_ptr<const EnhMetafile> recording)
{
    m_recording = std::move(recording);
    if (m_recording) {
        const RECT& frame = m_recording->header.rclFrame;
        m_mmWidth = frame.right - frame.left;
        m_mmHeight = frame.bottom - frame.top;
        m_pendingWidth = m_pendingHeight = 0;
    } else {
        m_mmWidth = m_mmHeight = 0;
    }
    Changed();
}

void TMetafile::Draw(TCanvas& canvas, const RECT& rect) const
{
    if (m_recording)
        PlayEnhMetaFile(canvas.Handle(), m_recording.get(), &rect);
}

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
    m_recording = source.m_recording;
    m_inch = source.m_inch;
    m_mmWidth = source.m_mmWidth;
    m_mmHeight = source.m_mmHeight;
    m_pendingWidth = source.m_pendingWidth;
    m_pendingHeight = source.m_pendingHeight;
    Changed();
}

void TMetafile::Clear() { SetRecording(nullptr); }

}
