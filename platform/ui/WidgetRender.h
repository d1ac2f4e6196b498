#pragma once
// Renders a widget, a control or a form to an image or a PNG file with
// QWidget::grab. Works headless (QT_QPA_PLATFORM=offscreen) and on widgets
// that were never shown: their layout is settled first. Returns false (and
// writes nothing) for a missing widget or a file that cannot be written.

#include <QImage>
#include <QString>

class QWidget;
class TControl;

QImage RenderToImage(QWidget* widget);
bool RenderToPng(QWidget* widget, const QString& path);
bool RenderToPng(TControl* control, const QString& path);
