/*
 * Wraps Qt's timer, bitmap, tooltip and widget events in component classes. A bitmap change
 * travels from the bitmap through the picture's OnChange to the image control's widget update, and
 * the next paint event reads the bitmap afresh. Hovering asks the control for its text, which
 * comes from the balloon hint when one is set. The image list and the balloon hint are borrowed
 * pointers: their setters register for a free notification, and Notification clears the pointer
 * when the other component goes first.
 */
#include "platform/ui/ExtCtrls.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QToolTip>

#include "platform/ui/Forms.h"

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner)
{
    // The tick calls the virtual Timer(), so an override in a derived class is reached as well as
    // OnTimer.
    connect(&m_timer, &QTimer::timeout, this, [this] { SafeCall([this] { Timer(); }, this); });
    // With the defaults (1000 ms, enabled) a new timer starts counting here, before the caller
    // sets anything.
    updateTimer();
}

TTimer::~TTimer()
{
    m_timer.stop();
}

void TTimer::SetInterval(int interval)
{
    // The check comes before the assignment, so a refused value leaves the running timer as it
    // was; 0 is accepted.
    if (interval < 0)
        throw EInvalidOperation(QStringLiteral("Invalid timer interval %1").arg(interval));
    if (interval == m_interval)
        return;
    m_interval = interval;
    updateTimer();
}

void TTimer::SetEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    updateTimer();
}

void TTimer::Timer()
{
    if (OnTimer)
        OnTimer(this);
}

void TTimer::updateTimer()
{
    // Both setters end here, so the timer is rebuilt from the two fields. A QTimer with interval 0
    // would fire on every pass of the event loop, hence the test for more than 0.
    m_timer.stop();
    if (m_enabled && m_interval > 0 && QCoreApplication::instance())
        m_timer.start(m_interval);
}

// ---- TPicture ----

TPicture::TPicture() : m_bitmap(std::make_unique<TBitmap>())
{
    // OnChange is looked up at call time, so it may be assigned after construction. The captured
    // this stays valid because pictures cannot be copied.
    m_bitmap->OnChange = [this] {
        if (OnChange)
            OnChange();
    };
}

// ---- TBalloonHint ----

TBalloonHint::TBalloonHint(TComponent* AOwner) : TComponent(AOwner) {}

TBalloonHint::~TBalloonHint()
{
    SetImages(nullptr);
}

void TBalloonHint::SetImages(TImageList* images)
{
    if (images == m_images)
        return;
    // Leave the old list's notifications before joining the new one's, so that only the current
    // list reports its end here.
    if (m_images)
        m_images->RemoveFreeNotification(this);
    m_images = images;
    if (m_images)
        m_images->FreeNotification(this);
}

void TBalloonHint::Notification(TComponent* component, TOperation operation)
{
    TComponent::Notification(component, operation);
    if (operation == opRemove && component && component == m_images)
        m_images = nullptr;
}

QString TBalloonHint::ToolTipHtml(const QString& hint) const
{
    const QString description = m_description.isEmpty() ? hint : m_description;
    QString image;
    // With 3 images the indexes 0 to 2 give a picture; the default of -1 gives none.
    if (m_images && m_imageIndex >= 0 && m_imageIndex < m_images->Count()) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        m_images->GetImage(m_imageIndex).save(&buffer, "PNG");
        // The PNG is embedded in the HTML itself, so the tooltip needs no file or resource.
        image = QStringLiteral("<td valign=\"middle\"><img src=\"data:image/png;base64,%1\"></td>")
                    .arg(QString::fromLatin1(png.toBase64()));
    }
    QStringList text;
    if (!m_title.isEmpty())
        text << QStringLiteral("<b>%1</b>").arg(m_title.toHtmlEscaped());
    if (!description.isEmpty())
        text << description.toHtmlEscaped();
    // An empty result tells the caller to show no tooltip, instead of an empty table.
    if (image.isEmpty() && text.isEmpty())
        return QString();
    // The two-argument arg() replaces both places in one pass, so a "%2" inside the text is not
    // taken for a placeholder.
    return QStringLiteral("<table><tr>%1<td>%2</td></tr></table>")
        .arg(image, text.join(QLatin1String("<br>")));
}

// ---- TImage ----

namespace {
using TImageWidget = TEventWidget<QWidget>;
}

TImage::TImage(TComponent* AOwner)
    : TGraphicControl(AOwner, new TImageWidget), m_picture(std::make_unique<TPicture>())
{
    auto* w = static_cast<TImageWidget*>(Widget());
    SetBounds(0, 0, 105, 105);
    w->OnPaintBackground = [this](QPainter& p) { Paint(p); };
    w->OnPress = [this](QMouseEvent* e) {
        const QPoint at = e->position().toPoint();
        SafeCall([&] { MouseDown(MouseButtonOf(e), ShiftStateOf(e), at.x(), at.y()); }, this);
    };
    w->OnRelease = [this, w](QMouseEvent* e) {
        const QPoint at = e->position().toPoint();
        SafeCall(
            [&] {
                if (OnMouseUp)
                    OnMouseUp(this, MouseButtonOf(e), ShiftStateOf(e), at.x(), at.y());
            },
            this);
        // A click needs the left button released inside the widget: at a width of 105, x = 104
        // counts and x = 105 does not.
        if (e->button() == Qt::LeftButton && w->rect().contains(at))
            SafeCall([this] { Click(); }, this);
    };
    w->OnToolTip = [this, w](QHelpEvent* e) {
        const QString text = ToolTipText();
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(e->globalPos(), text, w);
        return true;
    };
    m_picture->OnChange = [this] {
        if (Widget())
            Widget()->update();
    };
}

TImage::~TImage()
{
    // The hooks capture this and use m_picture, so they are dropped before the members are
    // destroyed.
    if (auto* w = static_cast<TImageWidget*>(Widget())) {
        w->OnPaintBackground = nullptr;
        w->OnPress = nullptr;
        w->OnRelease = nullptr;
        w->OnToolTip = nullptr;
    }
    m_picture->OnChange = nullptr;
    SetCustomHint(nullptr);
}

void TImage::SetStretch(bool stretch)
{
    m_stretch = stretch;
    if (Widget())
        Widget()->update();
}

void TImage::SetCenter(bool center)
{
    m_center = center;
    if (Widget())
        Widget()->update();
}

void TImage::SetCustomHint(TBalloonHint* hint)
{
    if (hint == m_customHint)
        return;
    if (m_customHint)
        m_customHint->RemoveFreeNotification(this);
    m_customHint = hint;
    if (m_customHint)
        m_customHint->FreeNotification(this);
}

void TImage::Notification(TComponent* component, TOperation operation)
{
    TGraphicControl::Notification(component, operation);
    if (operation == opRemove && component && component == m_customHint)
        m_customHint = nullptr;
}

QString TImage::ToolTipText() const
{
    if (!m_showHint)
        return QString();
    if (m_customHint)
        return m_customHint->ToolTipHtml(Hint());
    return Hint();
}

void TImage::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    if (OnMouseDown)
        OnMouseDown(this, button, shift, x, y);
}

void TImage::Paint(QPainter& p)
{
    const QImage image = m_picture->Bitmap()->ToImage();
    if (image.isNull() || !Widget())
        return;
    const QRect area = Widget()->rect();
    // Stretch wins over Center and fills the whole area without keeping proportions.
    if (m_stretch) {
        p.drawImage(area, image);
    } else if (m_center) {
        // In an area 105 wide, an image of 45 starts at x = 30; one of 125 starts at -10 and loses
        // 10 on both sides.
        p.drawImage(QPoint((area.width() - image.width()) / 2, (area.height() - image.height()) / 2), image);
    } else {
        p.drawImage(QPoint(0, 0), image);
    }
}
