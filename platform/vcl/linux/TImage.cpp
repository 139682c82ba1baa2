#include "vcl/TImage.h"

#include "linux/ControlWindow.h"
#include "linux/PainterCanvas.h"

#include "win32/qt.h"

#include <QAccessible>
#include <QAccessibleWidget>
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

    const TImage& image() const { return *m_image; }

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

// The view as assistive technology sees it: an image (a graphic), named as the view says.
class ImageAccessible : public QAccessibleWidget {
public:
    explicit ImageAccessible(ImageWidget* widget)
        : QAccessibleWidget(widget, QAccessible::Graphic)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind != QAccessible::Name)
            return QAccessibleWidget::text(kind);
        const String name = static_cast<const ImageWidget*>(widget())->image().AccessibleName();
        return win32::ToQString(name);
    }
};

QAccessibleInterface* imageAccessible(const QString&, QObject* object)
{
    auto* widget = dynamic_cast<ImageWidget*>(object);
    return widget ? new ImageAccessible(widget) : nullptr;
}

}

TImage::TImage(TComponent* owner)
    : TControl(owner)
{
    PutAccessibleFactoryFirst(imageAccessible);
    AttachWindow(std::make_unique<ControlWindow>(new ImageWidget(this)));
    m_picture.OnChange = [this] { PictureChanged(); };
}

void TImage::PictureChanged()
{
    Invalidate();
    QWidget* widget = WidgetOf(*this);
    // Before its window is first shown, nothing is announced (ControlWindow.h); the name is
    // read from the view whenever it is asked for.
    if (!widget || AnnouncementsHeld(widget))
        return;
    QAccessibleEvent event(widget, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

}
