#pragma once
// The Qt backend's canvas over a painter, for the length of one paint: what an image view
// paints on, and what tests paint a view with.

#include "vcl/TCanvas.h"

#include "win32/qt.h"

namespace vcl {

class PainterCanvas : public TCanvas {
public:
    // The painter must outlive the canvas.
    explicit PainterCanvas(QPainter& painter)
        : m_painter(painter)
    {
    }
    ~PainterCanvas() override
    {
        ReleaseDevice();
        if (m_dc)
            DeleteDC(m_dc);
    }

protected:
    // Made at the first drawing: painting nothing costs no device.
    HDC CreateDevice() override
    {
        if (!m_dc)
            m_dc = win32::CreatePainterDC(&m_painter);
        return m_dc;
    }

private:
    QPainter& m_painter;
    HDC m_dc { nullptr };
};

}
