#include "platform/ui/WidgetRender.h"

#include <QLayout>
#include <QPixmap>
#include <QWidget>

#include "platform/ui/Controls.h"

QImage RenderToImage(QWidget* widget)
{
    if (!widget)
        return QImage();
    widget->ensurePolished();
    if (QLayout* layout = widget->layout())
        layout->activate();
    // The layouts inside it too (a page control's tab strip and pages): a
    // widget never shown gets no resize event that would lay them out.
    // findChildren goes parent before child, so each lays out in its
    // widget's final rectangle.
    for (QWidget* child : widget->findChildren<QWidget*>()) {
        child->ensurePolished();
        if (QLayout* layout = child->layout())
            layout->activate();
    }
    if (widget->size().isEmpty())
        widget->adjustSize();
    return widget->grab().toImage();
}

bool RenderToPng(QWidget* widget, const QString& path)
{
    const QImage image = RenderToImage(widget);
    if (image.isNull())
        return false;
    return image.save(path, "PNG");
}

bool RenderToPng(TControl* control, const QString& path)
{
    return control && RenderToPng(control->Widget(), path);
}
