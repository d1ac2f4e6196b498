/*
 * Provides a tool bar with its buttons, a status bar of text panels and a scrolling box, over Qt
 * widgets. Tool buttons take their images and flat look from the parent bar, which places them in
 * one row whenever Realign runs. Status panels hold data and a pointer to their bar, whose Redraw
 * fills the labels from them. In the scroll box, child widgets are moved onto a content widget
 * that resizes itself to fit them. A popup menu or image list set from outside may go away first,
 * so free notifications clear the pointers to them.
 */
#include "platform/ui/ToolWin.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include <functional>

#include "platform/ui/Forms.h"
#include "platform/ui/Menus.h"

namespace {

// The scrolled area of a scroll box: as large as the box's viewport and as
// every child widget reaches.
class TScrollContent : public QWidget {
public:
    explicit TScrollContent(QScrollArea* area) : m_area(area) {}

    // QRect::right() is left + width - 1, hence the + 1: a child at x 10 that is 50 wide has
    // right() 59 and needs a width of 60.
    QSize Needed() const
    {
        // The viewport as the box's own size gives it, laid out or not.
        QSize size = ViewportSize ? ViewportSize() : m_area->viewport()->size();
        for (const QObject* o : children()) {
            const auto* w = qobject_cast<const QWidget*>(o);
            // isVisible() would not do here: it is false for every child while the box itself is
            // not on screen.
            if (!w || w->isHidden())
                continue;
            size = size.expandedTo(QSize(w->geometry().right() + 1, w->geometry().bottom() + 1));
        }
        return size;
    }
    void Refit() { resize(Needed()); }
    std::function<QSize()> ViewportSize;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::ChildAdded || e->type() == QEvent::ChildRemoved ||
            e->type() == QEvent::LayoutRequest) {
            // A child's own moves, resizes, shows and hides are not sent to its parent, so the
            // content watches each child through an event filter.
            if (e->type() == QEvent::ChildAdded)
                if (auto* w = qobject_cast<QWidget*>(static_cast<QChildEvent*>(e)->child()))
                    w->installEventFilter(this);
            Refit();
        }
        return QWidget::event(e);
    }
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::Move || e->type() == QEvent::Resize || e->type() == QEvent::Show ||
            e->type() == QEvent::Hide)
            Refit();
        return QWidget::eventFilter(watched, e);
    }

private:
    QScrollArea* m_area;
};

// The box's widget: child controls are placed on it by their parent
// rule; it hands each one on to the scrolled area.
class TScrollAreaWidget : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    // Null until TScrollBox has built the content; widgets added before that stay where they are.
    QPointer<QWidget> Content;
    // maximumViewportSize() is the viewport as if no scroll bar were needed, so bars coming and
    // going do not change the content's least size.
    QSize ViewportSize() const { return maximumViewportSize(); }

protected:
    void childEvent(QChildEvent* e) override
    {
        QScrollArea::childEvent(e);
        if (e->type() != QEvent::ChildAdded || !Content)
            return;
        auto* w = qobject_cast<QWidget*>(e->child());
        // The viewport, the content and the scroll bars are the area's own parts and must stay;
        // other widgets placed directly on the box move to the content.
        if (!w || w == viewport() || w == Content || w->parent() != this ||
            w->inherits("QAbstractScrollAreaScrollBarContainer") || w->inherits("QScrollBar"))
            return;
        // setParent moves a widget to (0, 0), so its geometry is kept and put back.
        const QRect geometry = w->geometry();
        w->setParent(Content);
        w->setGeometry(geometry);
    }
    void resizeEvent(QResizeEvent* e) override
    {
        QScrollArea::resizeEvent(e);
        if (auto* content = dynamic_cast<TScrollContent*>(widget()))
            content->Refit();
    }
};

}  // namespace

// ---- TToolButton ----

TToolButton::TToolButton(TComponent* AOwner) : TControl(AOwner, new QToolButton)
{
    Button()->setAutoRaise(true);
    QObject::connect(Button(), &QToolButton::clicked, Button(), [this] { SafeCall([this] { Click(); }, this); });
    SetBounds(0, 0, 23, 22);
}

TToolButton::~TToolButton()
{
    delete m_menu.data();
}

QToolButton* TToolButton::Button() const
{
    return static_cast<QToolButton*>(Widget());
}

TToolBar* TToolButton::ToolBar() const
{
    return qobject_cast<TToolBar*>(Parent());
}

// The old bar is remembered before the base call changes Parent(). It then closes the gap, and the
// new bar gives the button its flat look and its place.
void TToolButton::SetParent(TWinControl* parent)
{
    TToolBar* old = ToolBar();
    TControl::SetParent(parent);
    if (old && old != ToolBar())
        old->Realign();
    if (TToolBar* bar = ToolBar()) {
        Button()->setAutoRaise(bar->Flat());
        bar->Realign();
    }
}

void TToolButton::SetCaption(const QString& caption)
{
    m_caption = caption;
    Button()->setText(StripAccel(caption));
}

void TToolButton::SetStyle(TToolButtonStyle style)
{
    m_style = style;
    Button()->setCheckable(style == tbsCheck);
    Button()->setPopupMode(style == tbsDropDown ? QToolButton::MenuButtonPopup : QToolButton::DelayedPopup);
    // The holder is made once and belongs to the Qt button; a later return to tbsDropDown finds it
    // and skips this.
    if (style == tbsDropDown && !Button()->menu()) {
        // The arrow shows the drop-down menu as it is at that moment.
        auto* holder = new QMenu(Button());
        QObject::connect(holder, &QMenu::aboutToShow, holder, [this, holder] {
            // The holder does not own the actions: addActions only shows those of the built menu,
            // so clear() takes them out without deleting them.
            holder->clear();
            SafeCall(
                [&] {
                    if (QMenu* built = DropDown())
                        holder->addActions(built->actions());
                },
                this);
        });
        Button()->setMenu(holder);
    }
    // The style affects the button's width, so the buttons after it may have to move.
    if (TToolBar* bar = ToolBar())
        bar->Realign();
}

void TToolButton::SetImageIndex(int index)
{
    m_imageIndex = index;
    UpdateImage();
}

// Without a bar or an image list, or with an index out of range, the icon is cleared, so an old
// picture does not linger. The bar calls this for its buttons when its image list changes.
void TToolButton::UpdateImage()
{
    TToolBar* bar = ToolBar();
    TImageList* images = bar ? bar->Images() : nullptr;
    if (images && m_imageIndex >= 0 && m_imageIndex < images->Count())
        Button()->setIcon(images->GetIcon(m_imageIndex));
    else
        Button()->setIcon(QIcon());
}

void TToolButton::SetDropdownMenu(TPopupMenu* menu)
{
    if (m_dropdown)
        m_dropdown->RemoveFreeNotification(this);
    m_dropdown = menu;
    if (m_dropdown)
        m_dropdown->FreeNotification(this);
}

QMenu* TToolButton::DropDown()
{
    if (!m_dropdown)
        return nullptr;
    return m_dropdown->BuildMenu();
}

void TToolButton::Click()
{
    TControl::Click();
}

void TToolButton::Notification(TComponent* component, TOperation operation)
{
    TControl::Notification(component, operation);
    if (operation == opRemove && component == m_dropdown)
        m_dropdown = nullptr;
}

// ---- TToolBar ----

TToolBar::TToolBar(TComponent* AOwner) : TWinControl(AOwner)
{
    SetBounds(0, 0, 150, 29);
}

TToolBar::~TToolBar() = default;

void TToolBar::SetButtonWidth(int width)
{
    m_buttonWidth = width;
    Realign();
}

void TToolBar::SetButtonHeight(int height)
{
    m_buttonHeight = height;
    Realign();
}

// Buttons that join later get the value in TToolButton::SetParent.
void TToolBar::SetFlat(bool flat)
{
    m_flat = flat;
    for (int i = 0; i < ButtonCount(); ++i)
        Buttons(i)->Button()->setAutoRaise(flat);
}

void TToolBar::SetShowHint(bool show)
{
    m_showHint = show;
    for (int i = 0; i < ButtonCount(); ++i)
        Buttons(i)->Button()->setToolTip(show ? Buttons(i)->Hint() : QString());
}

void TToolBar::SetImages(TImageList* images)
{
    if (m_images)
        m_images->RemoveFreeNotification(this);
    m_images = images;
    if (m_images)
        m_images->FreeNotification(this);
    for (int i = 0; i < ButtonCount(); ++i)
        Buttons(i)->UpdateImage();
}

int TToolBar::ButtonCount() const
{
    int n = 0;
    for (int i = 0; i < ControlCount(); ++i)
        n += qobject_cast<TToolButton*>(Controls(i)) ? 1 : 0;
    return n;
}

// Counts just the tool buttons among the controls: with label, A, edit, B in that order, index 1
// is B. A negative index, or one past the last button, ends in the throw.
TToolButton* TToolBar::Buttons(int index) const
{
    int n = 0;
    for (int i = 0; i < ControlCount(); ++i) {
        if (auto* b = qobject_cast<TToolButton*>(Controls(i))) {
            if (n == index)
                return b;
            ++n;
        }
    }
    throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
}

// Lays the buttons out from left to right without wrapping. With a button width of 23, a plain
// button, a drop-down one and another plain one start at 0, 23 and 59, as the drop-down takes 23 +
// 13 = 36.
void TToolBar::Realign()
{
    int left = 0;
    for (int i = 0; i < ButtonCount(); ++i) {
        TToolButton* b = Buttons(i);
        const bool separator = b->Style() == tbsSeparator || b->Style() == tbsDivider;
        int width = separator ? SeparatorWidth() : m_buttonWidth;
        if (b->Style() == tbsDropDown)
            width += 13;  // the arrow
        b->SetBounds(left, 0, width, m_buttonHeight);
        // Covers a button that has just joined while hints are off; with hints on, its tooltip is
        // left alone.
        if (!m_showHint)
            b->Button()->setToolTip(QString());
        left += width;
    }
}

void TToolBar::Notification(TComponent* component, TOperation operation)
{
    TWinControl::Notification(component, operation);
    if (operation == opRemove && component == m_images)
        m_images = nullptr;
}

// ---- TStatusBar ----

void TStatusPanel::SetText(const QString& text)
{
    m_text = text;
    m_bar->Redraw();
}

void TStatusPanel::SetWidth(int width)
{
    // A new width moves the panels to the right of this one, so the whole bar is laid out again.
    m_width = width;
    m_bar->Redraw();
}

TStatusPanel* TStatusPanels::Items(int index) const
{
    if (index < 0 || index >= m_items.size())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_items.at(index).get();
}

// The index passed is the size before the append, so the first panel gets 0. The list owns the
// panel, and the returned pointer must not be used after Clear.
TStatusPanel* TStatusPanels::Add()
{
    m_items.append(std::shared_ptr<TStatusPanel>(new TStatusPanel(m_bar, int(m_items.size()))));
    m_bar->Redraw();
    return m_items.last().get();
}

void TStatusPanels::Clear()
{
    m_items.clear();
    m_bar->Redraw();
}

TStatusBar::TStatusBar(TComponent* AOwner) : TWinControl(AOwner), m_panels(new TStatusPanels(this))
{
    SetBounds(0, 0, 200, 19);
}

TStatusBar::~TStatusBar() = default;

void TStatusBar::SetSimpleText(const QString& text)
{
    m_simpleText = text;
    Redraw();
}

void TStatusBar::SetSimplePanel(bool simple)
{
    m_simplePanel = simple;
    Redraw();
}

QString TStatusBar::ShownText(int index) const
{
    // In simple mode the single text counts as index 0 and the panel texts are not reported.
    if (m_simplePanel)
        return index == 0 && m_simple ? m_simple->text() : QString();
    return index >= 0 && index < m_labels.size() && m_labels[index] ? m_labels[index]->text() : QString();
}

// Labels match panels by position: surplus ones are deleted from the end and missing ones added,
// then all are filled and placed. Without a widget or a panel list it does nothing.
void TStatusBar::Redraw()
{
    QWidget* host = Widget();
    if (!host || !m_panels)
        return;
    while (m_labels.size() > m_panels->Count())
        delete m_labels.takeLast().data();
    while (m_labels.size() < m_panels->Count()) {
        auto* label = new QLabel(host);
        label->setTextFormat(Qt::PlainText);
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        m_labels.append(label);
    }
    if (!m_simple) {
        m_simple = new QLabel(host);
        m_simple->setTextFormat(Qt::PlainText);
    }
    m_simple->setText(m_simpleText);
    m_simple->setGeometry(0, 0, host->width(), host->height());
    m_simple->setVisible(m_simplePanel);
    int left = 0;
    for (int i = 0; i < m_labels.size(); ++i) {
        TStatusPanel* panel = m_panels->Items(i);
        const bool last = i == m_labels.size() - 1;
        // The last panel stretches to the right edge but keeps at least its own width. In a bar
        // 200 wide, panels of 50, 60 and 40 put the third at 110 with width 90; a third of 120
        // would stay 120 and run past the edge.
        const int width = last ? qMax(panel->Width(), host->width() - left) : panel->Width();
        m_labels[i]->setText(panel->Text());
        m_labels[i]->setGeometry(left, 0, width, host->height());
        m_labels[i]->setVisible(!m_simplePanel);
        left += width;
    }
}

// ---- TScrollBox ----

TScrollBox::TScrollBox(TComponent* AOwner) : TWinControl(AOwner, new TScrollAreaWidget)
{
    auto* content = new TScrollContent(ScrollArea());
    ScrollArea()->setWidget(content);
    // The content sizes itself in Refit; if it were resizable, the area would set its size
    // instead.
    ScrollArea()->setWidgetResizable(false);
    m_content = content;
    auto* area = static_cast<TScrollAreaWidget*>(ScrollArea());
    // From here on childEvent hands new children to the content.
    area->Content = content;
    content->ViewportSize = [area] { return area->ViewportSize(); };
    SetBounds(0, 0, 185, 41);
}

TScrollBox::~TScrollBox() = default;

QScrollArea* TScrollBox::ScrollArea() const
{
    return static_cast<QScrollArea*>(Widget());
}

QWidget* TScrollBox::ClientWidget() const
{
    return m_content ? m_content.data() : Widget();
}

QSize TScrollBox::ContentSize() const
{
    if (auto* content = dynamic_cast<TScrollContent*>(m_content.data())) {
        // Qt holds back move and resize events of widgets that are not shown, so the event filter
        // may not have seen the latest geometry; fitting again gives a current size.
        content->Refit();
        return content->size();
    }
    return QSize();
}

void TScrollBox::ScrollInView(TControl* control)
{
    // Margins of 0 scroll just far enough to bring the control into view, with no extra space
    // around it.
    if (control && control->Widget())
        ScrollArea()->ensureWidgetVisible(control->Widget(), 0, 0);
}
