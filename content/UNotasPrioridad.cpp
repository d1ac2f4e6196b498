/*
 * Builds the priority combo of the notes window and paints the items of its list.
 * NotasCrearPrioridad fills the combo, creates the form's image list and installs a delegate on
 * the list view; the delegate wraps Qt's painter in a TCanvas and passes each item to
 * DBCCBPrioDrawItem. That method takes the text from the form's DBCCBPrio, which the creator of
 * the combo must assign from the returned pointer, or the items are drawn without text. The
 * remaining functions forward to the combo, so callers need not include its header.
 */
#include "content/UNotas.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QPainter>
#include <QStyledItemDelegate>

#include "data/Zdbcmcod.h"
#include "platform/db/DataSource.h"
#include "platform/ui/Graphics.h"

namespace {

// The three priority marks: red, amber, green circles.
QIcon NotasIconoPrioridad(int i)
{
    // The index is not checked here, so i must be 0, 1 or 2.
    static const QColor colores[] = {QColor(200, 0, 0), QColor(230, 160, 0), QColor(0, 150, 60)};
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(60, 60, 60));
    p.setBrush(colores[i]);
    p.drawEllipse(QRectF(2, 2, 12, 12));
    return QIcon(pm);
}

// The list of the priority combo paints every item through the window's
// DBCCBPrioDrawItem, with the brush the platform gives an owner-drawn item:
// the highlight colour for the selected item, the window colour otherwise.
class NotasPrioridadDelegate : public QStyledItemDelegate {
public:
    NotasPrioridadDelegate(TFrmNotas* form, TDBCmbCodigoBox* combo, QObject* parent)
        : QStyledItemDelegate(parent), m_form(form), m_combo(combo)
    {
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Saving and restoring the painter keeps this item's brush, pen and font from carrying
        // over to the next one.
        painter->save();
        TCanvas canvas(painter);
        const bool selected = option.state & QStyle::State_Selected;
        canvas.Brush().Color = selected ? clHighlight : clWindow;
        canvas.Font().SetColor(selected ? clHighlightText : clWindowText);
        m_form->DBCCBPrioDrawItem(m_combo, canvas, index.row(), TRect::FromQRect(option.rect));
        painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Leaves room for the 16 pixel mark: a height of 14 grows to 18, one of 24 stays.
        return QStyledItemDelegate::sizeHint(option, index).expandedTo(QSize(0, 18));
    }

private:
    TFrmNotas* m_form;
    TDBCmbCodigoBox* m_combo;
};

}  // namespace

void TFrmNotas::DBCCBPrioDrawItem(TWinControl* Control, TCanvas& Canvas, int Index, const TRect& Rect)
{
    Q_UNUSED(Control);
    Canvas.Pen().Color = clWindow;  // the combo's own colour
    Canvas.Pen().Style = psSolid;
    // Fills with the brush the delegate chose, so it has to come before the image and text it
    // would otherwise cover.
    Canvas.Rectangle(Rect);
    if (ImgLstPrioridad && Index >= 0 && Index < ImgLstPrioridad->Count() && Index < 3)
        Canvas.Draw(Rect.Left, Rect.Top, ImgLstPrioridad->GetImage(Index));
    const QString text = DBCCBPrio && Index >= 0 && Index < DBCCBPrio->Items()->Count()
                             ? DBCCBPrio->Items()->Strings(Index)
                             : QString();
    // A clear brush lets the text go over the highlight without a background box of its own.
    Canvas.Brush().Style = bsClear;
    // Centres the text vertically: a 20 pixel row and 14 pixel text start 3 pixels down. Text
    // taller than the row starts at its top.
    Canvas.TextOut(Rect.Left + 22, Rect.Top + qMax(0, (Rect.Height() - Canvas.TextHeight(text)) / 2), text);
}

TDBCmbCodigoBox* NotasCrearPrioridad(TFrmNotas* form, TWinControl* parent, TDataSource* source)
{
    auto* c = new TDBCmbCodigoBox(form);
    c->SetName(QStringLiteral("DBCCBPrio"));
    c->SetParent(parent);
    c->SetBounds(180, 66, 150, 21);
    c->SetStyle(TComboBoxStyle::csOwnerDrawFixed);
    // Items, codes and marks are matched by position, so their order must change together: "Alta"
    // is code "0" and the red mark.
    c->SetItems(QStringList{QStringLiteral("Alta"), QStringLiteral("Media"), QStringLiteral("Baja")});
    c->SetCodigos({QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")});
    form->ImgLstPrioridad = new TImageList(form);
    form->ImgLstPrioridad->SetName(QStringLiteral("ImgLstPrioridad"));
    for (int i = 0; i < 3; ++i)
        form->ImgLstPrioridad->Add(NotasIconoPrioridad(i).pixmap(16, 16).toImage());
    if (QComboBox* combo = c->Combo()) {
        for (int i = 0; i < 3 && i < combo->count(); ++i)
            combo->setItemIcon(i, NotasIconoPrioridad(i));
        // The view does not take ownership through setItemDelegate; passing it as parent is what
        // frees the delegate.
        combo->view()->setItemDelegate(new NotasPrioridadDelegate(form, c, combo->view()));
    }
    c->SetDataSource(source);
    c->SetDataField(QStringLiteral("PRI_ALER"));
    return c;
}

void NotasPrioridadHabilitar(TDBCmbCodigoBox* combo, bool enabled)
{
    combo->SetEnabled(enabled);
}

bool NotasPrioridadHabilitada(TDBCmbCodigoBox* combo)
{
    return combo->Enabled();
}

void NotasPrioridadMostrar(TDBCmbCodigoBox* combo, int index)
{
    combo->SetItemIndex(index);
}

int NotasPrioridadIndice(TDBCmbCodigoBox* combo)
{
    return combo->ItemIndex();
}
