#pragma once
// TTimer: a component that fires OnTimer every Interval milliseconds while
// Enabled, over a QTimer it owns. Changing Interval restarts the count; an
// Interval of 0 or Enabled false stops it. OnTimer runs through SafeCall, so
// what it raises goes to Application's exception handler and the timer keeps
// running. Ticks arrive only while an event loop runs (the application's, a
// local QEventLoop, or ProcessMessages); without a Qt application object the
// timer cannot start and stays idle until a property change after one exists.

#include <QTimer>

#include <memory>

#include "platform/core/Component.h"
#include "platform/ui/Controls.h"
#include "platform/ui/GraphicControl.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/MouseEvents.h"

class TTimer : public TComponent {
    Q_OBJECT
    Q_PROPERTY(int Interval READ Interval WRITE SetInterval)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
public:
    explicit TTimer(TComponent* AOwner = nullptr);
    ~TTimer() override;

    int Interval() const { return m_interval; }
    void SetInterval(int interval);
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool enabled);
    // True while the underlying timer counts.
    bool Active() const { return m_timer.isActive(); }

    TNotifyEvent OnTimer;

protected:
    // Fires OnTimer.
    virtual void Timer();

private:
    void updateTimer();

    QTimer m_timer;
    int m_interval = 1000;
    bool m_enabled = true;
};

// ---- pictures ----

// A picture: one bitmap. OnChange runs after every change of it.
class TPicture {
public:
    TPicture();
    TPicture(const TPicture&) = delete;
    TPicture& operator=(const TPicture&) = delete;

    TBitmap* Bitmap() const { return m_bitmap.get(); }
    // The named bitmap (see Graphics.h); an unknown name raises EResNotFound
    // and leaves the picture empty.
    void LoadFromResourceName(const QString& name) { m_bitmap->LoadFromResourceName(name); }
    void LoadFromFile(const QString& fileName) { m_bitmap->LoadFromFile(fileName); }
    void Assign(const TPicture& other) { m_bitmap->Assign(*other.m_bitmap); }
    bool Empty() const { return m_bitmap->Empty(); }
    int Width() const { return m_bitmap->Width(); }
    int Height() const { return m_bitmap->Height(); }

    std::function<void()> OnChange;

private:
    std::unique_ptr<TBitmap> m_bitmap;
};

// A balloon hint a control shows instead of its plain hint: a title in bold,
// a description (the control's Hint when empty) and the image ImageIndex of
// Images, when both are set.
class TBalloonHint : public TComponent {
    Q_OBJECT
    Q_PROPERTY(QString Title READ Title WRITE SetTitle)
    Q_PROPERTY(QString Description READ Description WRITE SetDescription)
    Q_PROPERTY(int ImageIndex READ ImageIndex WRITE SetImageIndex)
public:
    explicit TBalloonHint(TComponent* AOwner = nullptr);
    ~TBalloonHint() override;

    QString Title() const { return m_title; }
    void SetTitle(const QString& title) { m_title = title; }
    QString Description() const { return m_description; }
    void SetDescription(const QString& description) { m_description = description; }
    int ImageIndex() const { return m_imageIndex; }
    void SetImageIndex(int index) { m_imageIndex = index; }
    TImageList* Images() const { return m_images; }
    void SetImages(TImageList* images);

    // The tooltip's rich text for a control whose hint is hint.
    QString ToolTipHtml(const QString& hint) const;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    QString m_title;
    QString m_description;
    int m_imageIndex = -1;
    TImageList* m_images = nullptr;
};

// TImage: shows a picture, painted at the top-left corner (Center: in the
// middle; Stretch: scaled to the control); Transparent cuts out the
// bitmap's transparent colour. OnClick and OnMouseDown as TLabel has them.
// With ShowHint and a CustomHint, hovering shows the balloon hint; with
// ShowHint alone the plain Hint.
class TImage : public TGraphicControl {
    Q_OBJECT
    Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)
    Q_PROPERTY(bool Stretch READ Stretch WRITE SetStretch)
    Q_PROPERTY(bool Center READ Center WRITE SetCenter)
    Q_PROPERTY(bool ShowHint READ ShowHint WRITE SetShowHint)
public:
    explicit TImage(TComponent* AOwner);
    ~TImage() override;

    TPicture* Picture() const { return m_picture.get(); }
    bool Transparent() const { return m_picture->Bitmap()->Transparent(); }
    void SetTransparent(bool transparent) { m_picture->Bitmap()->SetTransparent(transparent); }
    bool Stretch() const { return m_stretch; }
    void SetStretch(bool stretch);
    bool Center() const { return m_center; }
    void SetCenter(bool center);
    bool ShowHint() const { return m_showHint; }
    void SetShowHint(bool showHint) { m_showHint = showHint; }
    TBalloonHint* CustomHint() const { return m_customHint; }
    void SetCustomHint(TBalloonHint* hint);
    // What hovering shows now (rich text for a balloon), empty for nothing.
    QString ToolTipText() const;

    void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    void Paint(QPainter& p);

    std::unique_ptr<TPicture> m_picture;
    bool m_stretch = false;
    bool m_center = false;
    bool m_showHint = false;
    TBalloonHint* m_customHint = nullptr;
};
