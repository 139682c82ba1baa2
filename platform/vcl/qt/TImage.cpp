/*
 * Backs the image control with a widget that holds no picture itself: a picture change invalidates
 * the control, and the paint event that follows calls the control's Paint through a canvas.
 */
#include "vcl/TImage.h"

#include "qt/ControlWindow.h"
#include "qt/PainterCanvas.h"

#include <QPainter>
#include <QWidget>

namespace vcl {

namespace {

class ImageWidget : public QWidget {
public:
    explicit ImageWidget(TImage* image)
        : m_image(image)
    {
        // Keeps Qt from filling the background before paintEvent.
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        PainterCanvas canvas(painter);
        m_image->Paint(canvas);
    }

private:
    TImage* m_image;
};

}

TImage::TImage(TComponent* owner)
    : TControl(owner)
{
    AttachWindow(std::make_unique<ControlWindow>(new ImageWidget(this)));
    m_picture.OnChange = [this] { Invalidate(); };
}

}
