// Stand-in of the maker's chart library. Charts are stored per program in
// GN_DGRAF (FOR_DGRA program, RMT_DGRA number, NOM_DGRA name, ETI_DGRA the
// label column, VAL_DGRA the value column), read and written through the
// connection's DtsPTemporal; each drawing is a bar chart painted with
// QPainter and saved as C:\OSTRAK\Graficas\<program>_<number>.png under
// OSTRAK_HOME.
//
// FGenerarGrafica asks ("Generar Gráfica") for a name, a label column and a
// value column of the master dataset; a value column that is not numeric is
// refused in the dialog. It draws the chart and inserts the row with the
// program's highest number + 1. FAbrirGraficaDinamica draws chart n again
// from the dataset given and shows it. FEditarGraficaDinamica renames one of
// the program's charts, FEliminarGraficaDinamica deletes the rows ticked (and
// their pictures). Each call goes to the stand-in journal.
#include <QDateTime>
#include <QFile>
#include <QFormLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QComboBox>
#include <QPainter>
#include <QPixmap>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

#include "platform/core/DynLibs.h"
#include "platform/core/DateUtils.h"
#include "platform/ui/Dialogs.h"
#include "standins/StandinJournal.h"
#include "standins/StandinSupport.h"

namespace {

const QString kTitle = QStringLiteral("Gráficas");
// The two key parameters pick a single chart. FAbrirGraficaDinamica reads from that row which
// columns to draw, as the picture itself stores no data.
const QString kSelectOne =
    QStringLiteral(" SELECT * FROM GN_DGRAF  WHERE FOR_DGRA = :P_FOR_DGRA AND RMT_DGRA = :P_RMT_DGRA ");
// ProgramCharts runs this for both renaming and deleting. The ORDER BY gives ChartList its rising
// order of numbers.
const QString kSelectAll =
    QStringLiteral(" SELECT * FROM GN_DGRAF  WHERE FOR_DGRA = :P_FOR_DGRA ORDER BY RMT_DGRA ");

// The error icon is the default. Callers pass MB_ICONINFORMATION where nothing has failed, such as
// a program without charts or a list with nothing ticked.
void Box(const QString& text, int icon = MB_ICONERROR)
{
    ShowMessageBox(text, kTitle, MB_OK | icon);
}

// FGenerarGrafica uses this twice, to preselect a value column and to check the one chosen, so
// both follow the same list. Types not listed, such as dates and texts, count as not numeric.
bool IsNumeric(TFieldType type)
{
    switch (type) {
        case TFieldType::ftSmallint:
        case TFieldType::ftInteger:
        case TFieldType::ftWord:
        case TFieldType::ftFloat:
        case TFieldType::ftCurrency:
        case TFieldType::ftBCD:
        case TFieldType::ftAutoInc:
        case TFieldType::ftLargeint:
        case TFieldType::ftFMTBcd:
        case TFieldType::ftLongWord:
        case TFieldType::ftShortint:
        case TFieldType::ftByte:
        case TFieldType::ftExtended:
            return true;
        default:
            return false;
    }
}

// The path depends on nothing but the program and the number. That is how a redraw replaces the
// earlier picture and a deletion finds the file to remove. The chart's name plays no part, so
// renaming does not move the file.
QString PictureFile(const QString& programa, int numero)
{
    return standin::MappedFolder(QStringLiteral("C:\\OSTRAK\\Graficas")) + u'/' +
           standin::SafeFileName(programa.trimmed()) + u'_' + QString::number(numero) +
           QStringLiteral(".png");
}

// The bars of the dataset's rows, the cursor put back where it was.
QImage Draw(TDataSet& data, const QString& title, const QString& labelField, const QString& valueField)
{
    // Both fields are looked up before the controls are disabled, so an exception here leaves
    // nothing to undo. The pointers are fetched once and read the current row as the cursor moves.
    TField* label = data.FieldByName(labelField);
    TField* value = data.FieldByName(valueField);
    QList<QPair<QString, double>> bars;
    const TBookmark here = data.GetBookmark();
    // Controls bound to the dataset would otherwise follow the cursor through each row. The catch
    // block enables them again before passing on an exception raised while reading.
    data.DisableControls();
    try {
        data.First();
        while (!data.Eof()) {
            // A null value becomes a bar of height zero, so the row still keeps its place and its
            // label on the axis.
            bars.append({label->AsString(), value->IsNull() ? 0.0 : value->AsFloat()});
            data.Next();
        }
    } catch (...) {
        data.EnableControls();
        throw;
    }
    // The cursor is put back while the controls are still disabled, so the user does not see it
    // move. The bookmark is tested first because going to one that is no longer valid could fail.
    if (data.BookmarkValid(here))
        data.GotoBookmark(here);
    data.EnableControls();

    // Up to 8 bars the minimum applies, since 60 + 48 * 8 is 444. With 9 bars the image grows to
    // 492 pixels.
    const int width = std::max(480, 60 + 48 * int(bars.size()));
    const int height = 360;
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.drawText(QRect(0, 8, width, 20), Qt::AlignHCenter, title);
    // In an image 480 wide the plot is 410 by 260 pixels, with its bottom at y = 299 because QRect
    // counts its last pixel row as inside. The margins hold the title above, the top value at the
    // left and the labels below.
    const QRect plot(50, 40, width - 70, height - 100);
    // Both limits start at zero, so the zero line is inside the plot even when the values are all
    // positive or all negative.
    double top = 0, bottom = 0;
    for (const auto& bar : bars) {
        top = std::max(top, bar.second);
        bottom = std::min(bottom, bar.second);
    }
    // The limits are equal when there are no rows or the values are all zero. A range of 1 then
    // keeps yOf from dividing by zero.
    if (top == bottom)
        top = bottom + 1;
    // Screen y grows downwards, so larger values give smaller results. With a range of -50 to 150
    // and a plot height of 260, yOf(-50) is 299, yOf(0) is 299 - 65 = 234 and yOf(150) is 39.
    const auto yOf = [&](double v) { return plot.bottom() - (v - bottom) / (top - bottom) * plot.height(); };
    p.setPen(Qt::black);
    p.drawLine(plot.left(), plot.top(), plot.left(), plot.bottom());
    p.drawLine(plot.left(), int(yOf(0)), plot.right(), int(yOf(0)));
    p.drawText(QRect(0, plot.top() - 8, plot.left() - 4, 16), Qt::AlignRight, QString::number(top, 'g', 6));
    // An empty dataset has no bar count to divide by, and the chart is then just its axes and
    // title. Whole division drops the remainder: 3 bars in 410 pixels get 136 each.
    const int slot = bars.isEmpty() ? plot.width() : plot.width() / int(bars.size());
    for (int i = 0; i < bars.size(); ++i) {
        // A sixth of the slot is left free before the bar, which takes two thirds. In a slot of
        // 136 the bar starts 22 pixels in and is 90 wide.
        const int x = plot.left() + i * slot + slot / 6;
        const double y0 = yOf(0), y1 = yOf(bars[i].second);
        // A negative value has y1 below y0. Taking the smaller y as the top and the absolute
        // difference as the height makes that bar hang from the zero line.
        p.fillRect(QRectF(x, std::min(y0, y1), slot * 2 / 3, std::fabs(y1 - y0)), QColor(47, 124, 187));
        p.drawText(QRect(plot.left() + i * slot, plot.bottom() + 4, slot, 40),
                   Qt::AlignHCenter | Qt::TextWordWrap, bars[i].first);
    }
    // The return value may be made before p is destroyed, so painting is closed before the image
    // is handed on.
    p.end();
    return image;
}

bool SavePicture(const QImage& image, const QString& file)
{
    // QSaveFile writes to a temporary file and replaces the target at commit. If opening, encoding
    // or committing fails, an earlier picture of the same chart stays as it was.
    QSaveFile out(file);
    return out.open(QIODevice::WriteOnly) && image.save(&out, "PNG") && out.commit();
}

// Shows the reason itself, so callers simply return on false. It must run before a query is
// opened, because the connection is used there without another check.
bool Ready(TCustomRemoteServer* servidor, const QString& programa)
{
    if (!servidor) {
        Box(QStringLiteral("No hay conexión con el servidor."));
        return false;
    }
    if (programa.trimmed().isEmpty()) {
        Box(QStringLiteral("No se indicó el programa de las gráficas."));
        return false;
    }
    return true;
}

// The program's stored charts; null, after saying why, when there is no
// server, no program or no chart.
std::unique_ptr<TClientDataSet> ProgramCharts(TCustomRemoteServer* servidor, const QString& programa)
{
    if (!Ready(servidor, programa))
        return nullptr;
    auto rows = standin::OpenTemporal(servidor, kSelectAll, {{QStringLiteral("P_FOR_DGRA"), programa}});
    if (rows->IsEmpty()) {
        Box(QStringLiteral("El programa %1 no tiene gráficas.").arg(programa.trimmed()), MB_ICONINFORMATION);
        return nullptr;
    }
    return rows;
}

// Applies the change log; false (with the server's refusal shown) when a row
// did not go through.
bool Apply(TClientDataSet& rows)
{
    QString refusal;
    // The handler keeps the message for the box below and cancels the refused change. If several
    // rows were refused, the last message is the one kept. It refers to a local variable, so
    // updates to this dataset should go through Apply, which sets a fresh handler on each call.
    rows.OnReconcileError = [&refusal](TClientDataSet*, EReconcileError& e, TUpdateKind,
                                       TReconcileAction& action) {
        refusal = e.Message();
        action = raCancel;
    };
    // With zero errors tolerated, the result is the number of errors, and zero means the change
    // log went through.
    if (rows.ApplyUpdates(0) == 0)
        return true;
    Box(QStringLiteral("El servidor no aceptó el cambio:\n%1").arg(refusal));
    return false;
}

// The program's charts in a list, "n - name", each item holding its number.
QListWidget* ChartList(TForm* form, TClientDataSet& rows, bool checkable)
{
    // The form's widget is the parent and owns the list, so callers must not delete it or use it
    // after the form is gone. The walk below leaves the cursor past the last row, which is why
    // both callers use Locate before changing anything.
    auto* list = new QListWidget(form->Widget());
    list->setObjectName(QStringLiteral("LstGraficas"));
    rows.First();
    while (!rows.Eof()) {
        const int numero = rows.FieldByName(QStringLiteral("RMT_DGRA"))->AsInteger();
        // The name is filled in last, so a percent sign followed by a digit in it is not taken for
        // a placeholder.
        auto* item =
            new QListWidgetItem(QStringLiteral("%1 - %2").arg(numero).arg(
                                    rows.FieldByName(QStringLiteral("NOM_DGRA"))->AsString().trimmed()),
                                list);
        // Callers read the number from here instead of parsing the text.
        item->setData(Qt::UserRole, numero);
        // Qt draws a check box only for an item whose check state has been set, so the list for
        // renaming shows none.
        if (checkable) {
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
        }
        rows.Next();
    }
    standin::Layout(form)->addWidget(list);
    return list;
}

}  // namespace

// The steps run in a fixed order: dialog, next number, row, picture. A refused row therefore
// leaves no picture behind, while a picture that cannot be saved leaves a valid row, from which
// FAbrirGraficaDinamica can draw again.
STANDIN_EXPORT void FGenerarGrafica(TMakerWindow aplicacion, TCustomRemoteServer* servidor, TDataSet* datos,
                                    const QString& programa, const QString& usuario)
{
    Q_UNUSED(aplicacion);
    standin::Journal("ChartLib", "FGenerarGrafica", {programa, usuario});
    if (!Ready(servidor, programa))
        return;
    if (!datos || !datos->Active() || datos->FieldCount() == 0) {
        Box(QStringLiteral("No hay datos para la gráfica."));
        return;
    }
    QStringList columns;
    datos->GetFieldNames(columns);

    standin::TFormPtr form =
        standin::MakeForm(QStringLiteral("FrmGenerarGrafica"), QStringLiteral("Generar Gráfica"));
    TForm* f = form.get();
    auto* fields = new QFormLayout;
    auto* nombre = new QLineEdit(f->Widget());
    nombre->setObjectName(QStringLiteral("EdtNombre"));
    // FEditarGraficaDinamica sets the same limit on the name, and the two should be changed
    // together.
    nombre->setMaxLength(50);
    auto* etiqueta = new QComboBox(f->Widget());
    etiqueta->setObjectName(QStringLiteral("CmbEtiqueta"));
    etiqueta->addItems(columns);
    auto* valor = new QComboBox(f->Widget());
    valor->setObjectName(QStringLiteral("CmbValor"));
    valor->addItems(columns);
    // Preselects the first numeric column: with a text, a date and a float column, index 2. If
    // none is numeric the first column stays selected and the check under Generar refuses it.
    for (int i = 0; i < columns.size(); ++i)
        if (IsNumeric(datos->FieldByName(columns[i])->DataType())) {
            valor->setCurrentIndex(i);
            break;
        }
    fields->addRow(QStringLiteral("Nombre:"), nombre);
    fields->addRow(QStringLiteral("Etiquetas:"), etiqueta);
    fields->addRow(QStringLiteral("Valores:"), valor);
    // The form's layout takes over the field layout, which was created without a parent.
    standin::Layout(f)->addLayout(fields);
    // Becomes true only after the checks in the handler have passed, so closing the form in
    // another way creates nothing. Capturing by reference works because ShowModal returns before
    // these locals go out of scope.
    bool accepted = false;
    standin::AddOkCancel(f, QStringLiteral("&Generar"), [&] {
        if (nombre->text().trimmed().isEmpty()) {
            Box(QStringLiteral("Escriba el nombre de la gráfica."));
            return;
        }
        // Returning without a modal result leaves the form open with what the user typed, so the
        // choice can be corrected.
        TField* value = datos->FindField(valor->currentText());
        if (!value || !IsNumeric(value->DataType())) {
            Box(QStringLiteral("La columna de valores \"%1\" no es numérica.").arg(valor->currentText()));
            return;
        }
        accepted = true;
        f->SetModalResult(mrOk);
    });
    f->ShowModal();
    if (!accepted)
        return;

    const QString name = nombre->text().trimmed();
    const QString labelColumn = etiqueta->currentText();
    const QString valueColumn = valor->currentText();
    // COALESCE turns the null maximum of a program without charts into 0, giving number 1. With
    // charts 1, 2 and 5 the next is 6, so gaps are not filled.
    auto next = standin::OpenTemporal(
        servidor,
        QStringLiteral(
            "SELECT COALESCE(MAX(RMT_DGRA), 0) + 1 AS SIGUIENTE FROM GN_DGRAF WHERE FOR_DGRA = :P_FOR_DGRA"),
        {{QStringLiteral("P_FOR_DGRA"), programa}});
    const int numero = next->FieldByName(QStringLiteral("SIGUIENTE"))->AsInteger();
    // FAbrirGraficaDinamica takes the number as a 16-bit signed integer, whose largest value is
    // 32767. A chart above it could not be opened.
    if (numero > 32767) {
        Box(QStringLiteral("El programa ya tiene el número máximo de gráficas."));
        return;
    }
    // The condition is never true, so this brings the table's columns without rows, and the
    // appended row is the only change to send.
    auto rows = standin::OpenTemporal(servidor, QStringLiteral(" SELECT * FROM GN_DGRAF  WHERE 1 = 0 "));
    rows->Append();
    rows->FieldByName(QStringLiteral("FOR_DGRA"))->SetAsString(programa);
    rows->FieldByName(QStringLiteral("RMT_DGRA"))->SetAsInteger(numero);
    rows->FieldByName(QStringLiteral("NOM_DGRA"))->SetAsString(name);
    rows->FieldByName(QStringLiteral("ETI_DGRA"))->SetAsString(labelColumn);
    rows->FieldByName(QStringLiteral("VAL_DGRA"))->SetAsString(valueColumn);
    rows->FieldByName(QStringLiteral("TIP_DGRA"))->SetAsString(QStringLiteral("B"));
    rows->FieldByName(QStringLiteral("ACT_USUA"))->SetAsString(usuario.left(8));
    rows->FieldByName(QStringLiteral("ACT_HORA"))->SetAsDateTime(Now());
    // A new row gets "A", and a rename sets "M".
    rows->FieldByName(QStringLiteral("ACT_ESTA"))->SetAsString(QStringLiteral("A"));
    rows->Post();
    if (!Apply(*rows))
        return;
    if (!SavePicture(Draw(*datos, name, labelColumn, valueColumn), PictureFile(programa, numero)))
        Box(QStringLiteral("No se pudo guardar la imagen de la gráfica."));
    // Written even if the picture could not be saved, because the row exists by then.
    standin::Journal("ChartLib", "Creada", {programa, QString::number(numero), name});
}

// The chart is drawn from the rows datos holds now, so it can differ from the picture saved
// earlier, which is then replaced.
STANDIN_EXPORT void FAbrirGraficaDinamica(TMakerWindow aplicacion, TCustomRemoteServer* servidor,
                                          std::int16_t numero, const QString& programa, TDataSet* datos)
{
    Q_UNUSED(aplicacion);
    standin::Journal("ChartLib", "FAbrirGraficaDinamica", {QString::number(numero), programa});
    if (!Ready(servidor, programa))
        return;
    auto row = standin::OpenTemporal(
        servidor, kSelectOne,
        {{QStringLiteral("P_FOR_DGRA"), programa}, {QStringLiteral("P_RMT_DGRA"), int(numero)}});
    if (row->IsEmpty()) {
        Box(QStringLiteral("El programa %1 no tiene la gráfica %2.").arg(programa.trimmed()).arg(numero));
        return;
    }
    const QString name = row->FieldByName(QStringLiteral("NOM_DGRA"))->AsString().trimmed();
    const QString labelColumn = row->FieldByName(QStringLiteral("ETI_DGRA"))->AsString().trimmed();
    const QString valueColumn = row->FieldByName(QStringLiteral("VAL_DGRA"))->AsString().trimmed();
    // The order matters: the pointer and the open state are tested before the fields are looked
    // up. Draw relies on both columns being present.
    if (!datos || !datos->Active() || !datos->FindField(labelColumn) || !datos->FindField(valueColumn)) {
        Box(QStringLiteral("Los datos no tienen las columnas %1 y %2 de la gráfica.")
                .arg(labelColumn, valueColumn));
        return;
    }
    const QImage image = Draw(*datos, name, labelColumn, valueColumn);
    // The result is not tested, since the form below shows the image from memory and does not need
    // the file.
    SavePicture(image, PictureFile(programa, numero));

    standin::TFormPtr form = standin::MakeForm(QStringLiteral("FrmGrafica"), name);
    TForm* f = form.get();
    auto* picture = new QLabel(f->Widget());
    picture->setObjectName(QStringLiteral("ImgGrafica"));
    picture->setPixmap(QPixmap::fromImage(image));
    standin::Layout(f)->addWidget(picture);
    auto* close = new QPushButton(QStringLiteral("&Cerrar"), f->Widget());
    close->setObjectName(QStringLiteral("BtnCerrar"));
    QObject::connect(close, &QPushButton::clicked, f->Widget(), [f] { f->SetModalResult(mrClose); });
    standin::Layout(f)->addWidget(close);
    f->ShowModal();
}

// Only the row changes. The saved picture has the old name painted in it until the chart is next
// opened.
STANDIN_EXPORT void FEditarGraficaDinamica(TMakerWindow aplicacion, TCustomRemoteServer* servidor,
                                           const QString& programa)
{
    Q_UNUSED(aplicacion);
    standin::Journal("ChartLib", "FEditarGraficaDinamica", {programa});
    auto rows = ProgramCharts(servidor, programa);
    if (!rows)
        return;
    standin::TFormPtr form =
        standin::MakeForm(QStringLiteral("FrmEditarGrafica"), QStringLiteral("Editar Gráfica"));
    TForm* f = form.get();
    QListWidget* list = ChartList(f, *rows, false);
    auto* nombre = new QLineEdit(f->Widget());
    nombre->setObjectName(QStringLiteral("EdtNombre"));
    nombre->setMaxLength(50);
    standin::Layout(f)->addWidget(nombre);
    // Everything after the first separator is taken, so "3 - Ventas - Norte" gives "Ventas -
    // Norte". The row is -1 when no item is current, and the text is then left alone.
    QObject::connect(list, &QListWidget::currentRowChanged, nombre, [list, nombre](int row) {
        if (row >= 0)
            nombre->setText(list->item(row)->text().section(QStringLiteral(" - "), 1));
    });
    // Stays at -1 unless the handler accepts a choice, which is how a cancelled form is
    // recognised.
    int chosen = -1;
    standin::AddOkCancel(f, QStringLiteral("&Guardar"), [&] {
        if (!list->currentItem()) {
            Box(QStringLiteral("Elija una gráfica de la lista."), MB_ICONINFORMATION);
            return;
        }
        if (nombre->text().trimmed().isEmpty()) {
            Box(QStringLiteral("Escriba el nombre de la gráfica."));
            return;
        }
        chosen = list->currentItem()->data(Qt::UserRole).toInt();
        f->SetModalResult(mrOk);
    });
    f->ShowModal();
    if (chosen < 0)
        return;
    // Edit works on the current row, and ChartList left the cursor at the end.
    if (!rows->Locate(QStringLiteral("RMT_DGRA"), chosen))
        return;
    rows->Edit();
    rows->FieldByName(QStringLiteral("NOM_DGRA"))->SetAsString(nombre->text().trimmed());
    rows->FieldByName(QStringLiteral("ACT_HORA"))->SetAsDateTime(Now());
    rows->FieldByName(QStringLiteral("ACT_ESTA"))->SetAsString(QStringLiteral("M"));
    rows->Post();
    if (Apply(*rows))
        standin::Journal("ChartLib", "Renombrada",
                         {programa, QString::number(chosen), nombre->text().trimmed()});
}

STANDIN_EXPORT void FEliminarGraficaDinamica(TMakerWindow aplicacion, TCustomRemoteServer* servidor,
                                             const QString& programa)
{
    Q_UNUSED(aplicacion);
    standin::Journal("ChartLib", "FEliminarGraficaDinamica", {programa});
    auto rows = ProgramCharts(servidor, programa);
    if (!rows)
        return;
    standin::TFormPtr form =
        standin::MakeForm(QStringLiteral("FrmEliminarGrafica"), QStringLiteral("Eliminar Gráficas"));
    TForm* f = form.get();
    QListWidget* list = ChartList(f, *rows, true);
    QList<int> chosen;
    standin::AddOkCancel(f, QStringLiteral("&Eliminar"), [&] {
        // Ticks are gathered in a local list and copied out only when there are some, so chosen
        // stays empty if the user cancels.
        QList<int> ticked;
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->checkState() == Qt::Checked)
                ticked << list->item(i)->data(Qt::UserRole).toInt();
        if (ticked.isEmpty()) {
            Box(QStringLiteral("Marque las gráficas que desea eliminar."), MB_ICONINFORMATION);
            return;
        }
        chosen = ticked;
        f->SetModalResult(mrOk);
    });
    f->ShowModal();
    if (chosen.isEmpty())
        return;
    // Each number is located afresh because a deletion moves the cursor. The deletions wait in the
    // change log and go to the server together in Apply.
    for (int numero : chosen)
        if (rows->Locate(QStringLiteral("RMT_DGRA"), numero))
            rows->Delete();
    // Pictures are removed only after the server has accepted the deletions, so a refusal leaves
    // the files in place.
    if (!Apply(*rows))
        return;
    QStringList gone;
    for (int numero : chosen) {
        // A picture that does not exist makes remove return false, which is ignored. The number is
        // still reported because its row is gone.
        QFile::remove(PictureFile(programa, numero));
        gone << QString::number(numero);
    }
    standin::Journal("ChartLib", "Eliminadas", {programa, gone.join(u',')});
}
