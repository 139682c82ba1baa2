#include "vcl/TImage.h"
#include "vcl/TCanvas.h"

#include "win32/qt.h"

#include <QPainter>
#include <QWidget>

namespace vcl {

namespace {

class ImageWidget : public QWidget {
public:
    explicit ImageWidget(TImage* image)
        : m_image(image)
    {
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        m_image->Paint(painter);
    }

private:
    TImage* m_image;
};

// A canvas over a painter, for the length of one paint.
class PainterCanvas : public TCanvas {
public:
    explicit PainterCanvas(QPainter& painter)
        : m_dc(win32::CreatePainterDC(&painter))
    {
    }
    ~PainterCanvas() override
    {
        ReleaseDevice();
        DeleteDC(m_dc);
    }

protected:
    HDC CreateDevice() override { return m_dc; }

private:
    HDC m_dc;
};

}

TImage::TImage(TComponent* owner)
    : TControl(owner, nullptr)
{
    AttachWidget(new ImageWidget(this));
    m_picture.OnChange = [this] { Widget()->update(); };
}

void TImage::Paint(QPainter& painter)
{
    const TGraphic* graphic = m_picture.Graphic();
    if (!graphic || graphic->Empty())
        return;
    RECT rect { 0, 0, Width(), Height() };
    if (!m_stretch)
        rect = { 0, 0, graphic->Width(), graphic->Height() };
    PainterCanvas canvas(painter);
    graphic->Draw(canvas, rect);
}

void TImage::SetStretch(bool stretch)
{
    if (m_stretch == stretch)
        return;
    m_stretch = stretch;
    if (Widget())
        Widget()->update();
}

void TImage::SetTransparent(bool transparent)
{
    if (m_transparent == transparent)
        return;
    m_transparent = transparent;
    if (Widget())
        Widget()->update();
}

bool TImage::SetProperty(const FormProperty& property, const std::function<String(const String&)>& error)
{
    if (property.name == u"Stretch")
        SetStretch(BooleanValue(property, error));
    else if (property.name == u"Transparent")
        SetTransparent(BooleanValue(property, error));
    else
        return TControl::SetProperty(property, error);
    return true;
}

}
