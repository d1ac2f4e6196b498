/*
 * Turns one traced statement into text, either for a line appended to the open log or for a modal
 * window that lives for one call. Both routes list the parameters through LineasParametrosDebug,
 * so type names, null text and the masking of secrets are the same in each. The window keeps its
 * three texts in lists of its own, and ShowTab copies one of them into the memo. The log needs
 * PAppendLogFile before the first line and PCloseLogFile after the last, while POpenFormDebug
 * builds, fills, shows and frees its form by itself.
 */
#include "formsvc/FDebugMsg.h"

#include "platform/core/Classes.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Variants.h"
#include "platform/db/Params.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/StdCtrls.h"

#include <QEvent>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>

// Set by POpenFormDebug while its form exists and put back to null before that form is freed.
TFrmDebugMsg* FrmDebugMsg = nullptr;
TTextFile FLogFile;

namespace {

// Minutes are written nn here, since mm already stands for the month.
const QString kFormatoHora = QStringLiteral("dd/mm/yyyy hh:nn:ss:zzz");
const QString kFormatoDuracion = QStringLiteral("hh:nn:ss:zzz");
const QString kOculto = QStringLiteral("*****");

// A type outside this list gives an empty name, so its line reads "TIPO =  VALOR = ..." with
// nothing between.
QString NombreTipo(TFieldType type)
{
    switch (type) {
        case ftUnknown:
            return QStringLiteral("Unknown");
        case ftString:
            return QStringLiteral("String");
        case ftSmallint:
            return QStringLiteral("Smallint");
        case ftInteger:
            return QStringLiteral("Integer");
        case ftWord:
            return QStringLiteral("Word");
        case ftBoolean:
            return QStringLiteral("Boolean");
        case ftFloat:
            return QStringLiteral("Float");
        case ftCurrency:
            return QStringLiteral("Currency");
        case ftBCD:
            return QStringLiteral("BCD");
        case ftDate:
            return QStringLiteral("Date");
        case ftTime:
            return QStringLiteral("Time");
        case ftDateTime:
            return QStringLiteral("DateTime");
        default:
            return QString();
    }
}

// Matches anywhere in the name: "Clave" is caught by CLAV, and a harmless "COMPASS" is masked too
// because it holds PASS.
bool EsSecreto(const QString& name)
{
    for (const char* marca : {"PASS", "CLAV", "PWD"})
        if (name.contains(QLatin1String(marca), Qt::CaseInsensitive))
            return true;
    return false;
}

// The name is tested before the value is read, so a secret that is null also shows as asterisks
// and does not reveal that it is empty. The blank that starts " NULL" adds to the one after the
// equals sign, giving "VALOR =  NULL".
QString ValorParametro(const TParam* p)
{
    if (EsSecreto(p->Name()))
        return kOculto;
    const QVariant v = p->Value();
    return VarIsEmptyOrNull(v) ? QStringLiteral(" NULL") : VarToStr(v);
}

// A tab or close glyph, drawn here so the unit needs no picture files.
QImage Glifo(const QString& text, bool lit, bool close)
{
    // These sizes equal the bounds the constructor gives the images, so a change here needs the
    // same change there.
    const QSize size = close ? QSize(20, 20) : QSize(86, 22);
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels; without this fill, noise would show around the shape.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor fondo = lit ? QColor(255, 200, 60) : QColor(235, 225, 160);
    const QColor borde = lit ? QColor(170, 90, 0) : QColor(150, 140, 90);
    p.setPen(QPen(borde, 1));
    p.setBrush(fondo);
    if (close) {
        p.drawEllipse(QRectF(1, 1, size.width() - 2, size.height() - 2));
        p.setPen(QPen(lit ? QColor(180, 0, 0) : QColor(90, 60, 20), 2));
        p.drawLine(QPointF(6, 6), QPointF(14, 14));
        p.drawLine(QPointF(14, 6), QPointF(6, 14));
    } else {
        QPainterPath tab;
        // The shape is 26 high in a 22 high image, so its bottom edge is cut off and the tab looks
        // open towards the memo. The half-pixel offset centres the one-pixel border on whole
        // pixels.
        tab.addRoundedRect(QRectF(0.5, 0.5, size.width() - 1, size.height() + 4), 5, 5);
        p.drawPath(tab);
        p.setPen(lit ? QColor(90, 30, 0) : QColor(60, 60, 40));
        QFont f = p.font();
        f.setPixelSize(11);
        f.setBold(lit);
        p.setFont(f);
        p.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, text);
    }
    return img;
}

}  // namespace

// ---- the log ----

QStringList LineasParametrosDebug(const TParams* pParams)
{
    // Null parameters give an empty list, which lets both callers pass their pointer on unchecked.
    QStringList lines;
    if (!pParams)
        return lines;
    for (int i = 0; i < pParams->Count(); ++i) {
        const TParam* p = pParams->Items(i);
        lines << QStringLiteral("NOMBRE = ") + p->Name() + QStringLiteral("  TIPO = ") +
                     NombreTipo(p->DataType()) + QStringLiteral(" VALOR = ") + ValorParametro(p);
    }
    return lines;
}

QString LineaLogDebug(qint16 pSmNumero, const QString& pSt1, const QString& pSt2, const QString& pSt3,
                      const TStrings* pSQL, const TParams* pParams, TDateTime pDtInicio, TDateTime pDtFinal)
{
    // Each SQL line brings its own leading blank, so "SELECT A" and "FROM T" become " SELECT A
    // FROM T" on a single log line. A null pSQL or pParams leaves its field empty but keeps its
    // semicolon, so later fields do not shift.
    QString sql;
    if (pSQL)
        for (int i = 0; i < pSQL->Count(); ++i)
            sql += u' ' + pSQL->Strings(i);
    QString params;
    for (const QString& line : LineasParametrosDebug(pParams))
        params += QStringLiteral("  ") + line;
    const QStringList fields = {QString::number(pSmNumero),
                                pSt1,
                                pSt2,
                                pSt3,
                                FormatDateTime(kFormatoHora, pDtInicio),
                                FormatDateTime(kFormatoHora, pDtFinal),
                                FormatDateTime(kFormatoDuracion, pDtFinal - pDtInicio),
                                sql,
                                params};
    return fields.join(u';') + u';';
}

void PAppendLogFile(const QString& pStFileName)
{
    // The name has to be assigned first, because Append takes none and opens whatever file was
    // assigned.
    FLogFile.AssignFile(pStFileName);
    FLogFile.Append();
}

void PCloseLogFile()
{
    FLogFile.CloseFile();
}

void PWriteLogDebug(qint16 pSmNumero, const QString& pSt1, const QString& pSt2, const QString& pSt3,
                    const TStrings* pSQL, const TParams* pParams, TDateTime pDtInicio, TDateTime pDtFinal)
{
    FLogFile.WriteLn(LineaLogDebug(pSmNumero, pSt1, pSt2, pSt3, pSQL, pParams, pDtInicio, pDtFinal));
}

void ResetFDebugMsg()
{
    // Unlike PCloseLogFile, this checks first, so it can run whether or not a log was opened.
    if (FLogFile.IsOpen())
        FLogFile.CloseFile();
}

// Blocks until the user closes the window. Everything is loaded into the form beforehand, since
// ShowModal returns only once the window is done.
void POpenFormDebug(const QString& pStTitle, const TStrings* pSQL, const TParams* pParams,
                    TDateTime pDtInicio, TDateTime pDtFinal)
{
    // Application is the owner, yet the form is freed below on both paths, so windows do not pile
    // up until the program ends.
    TFrmDebugMsg* form = new TFrmDebugMsg(Application);
    FrmDebugMsg = form;
    try {
        form->SetTitle(pStTitle);
        form->SetText(pSQL);
        TStringList lines;
        for (const QString& line : LineasParametrosDebug(pParams))
            lines.Add(line);
        // With no parameters the form's list stays empty, and that is what makes ShowTab put its
        // message in the memo.
        if (pParams && pParams->Count() > 0)
            form->SetParams(&lines);
        // Additional() hands out the form's own list, so these lines go straight into what the
        // additional tab shows.
        form->Additional()->Add(QStringLiteral("Hora Inicio       :") +
                                FormatDateTime(kFormatoHora, pDtInicio));
        form->Additional()->Add(QStringLiteral("Hora Final        :") +
                                FormatDateTime(kFormatoHora, pDtFinal));
        form->Additional()->Add(QStringLiteral("Tiempo Ejecucion  :") +
                                FormatDateTime(kFormatoDuracion, pDtFinal - pDtInicio));
        form->ShowModal();
    } catch (...) {
        // Cleared before the form is freed, so the global does not point at a dead window; the
        // error then goes on to the caller.
        FrmDebugMsg = nullptr;
        form->Free();
        throw;
    }
    FrmDebugMsg = nullptr;
    form->Free();
}

// ---- the window ----

TFrmDebugMsg::TFrmDebugMsg(TComponent* AOwner)
    : TForm(AOwner),
      FParamsTitle(QStringLiteral("Parámetros:")),
      FText(std::make_unique<TStringList>()),
      FParams(std::make_unique<TStringList>()),
      FAdditional(std::make_unique<TStringList>())
{
    SetName(QStringLiteral("FrmDebugMsg"));
    SetCaption(QStringLiteral("Ostrak - Debug"));
    SetBounds(0, 0, 560, 380);
    Widget()->setAutoFillBackground(true);
    QPalette pal = Widget()->palette();
    pal.setColor(QPalette::Window, QColor(255, 255, 206));
    Widget()->setPalette(pal);

    LblTitle = new TLabel(this);
    LblTitle->SetName(QStringLiteral("LblTitle"));
    LblTitle->SetParent(this);
    LblTitle->SetBounds(10, 8, 500, 20);
    LblTitle->Font()->SetStyle(TFontStyles{fsBold});
    LblTitle->SetTransparent(true);
    LblTitle->SetCaption(QStringLiteral("SClientDataSet. Debug mode:"));

    // Holds the address of each member pointer, so that the loop below can store the image it
    // creates in the right member.
    struct Tab {
        TImage** image;
        const char* name;
        const char* text;
        TDebugTab tab;
        int left;
    };
    // Tabs are 86 wide with gaps of 4, hence 10, 100 and 190. They start at 34 and are 22 high, so
    // they end at 56, exactly where the memo begins.
    const Tab tabs[] = {
        {&ImgGeneral, "ImgGeneral", "general", TDebugTab::dtGeneral, 10},
        {&ImgParameters, "ImgParameters", "parameters", TDebugTab::dtParameters, 100},
        {&ImgAdditional, "ImgAdditional", "additional", TDebugTab::dtAdditional, 190},
    };
    for (const Tab& t : tabs) {
        TImage* img = new TImage(this);
        img->SetName(QString::fromLatin1(t.name));
        img->SetParent(this);
        img->SetBounds(t.left, 34, 86, 22);
        img->Picture()->Bitmap()->SetImage(Glifo(QString::fromLatin1(t.text), false, false));
        img->SetHint(QString::fromLatin1(t.text));
        // Copied so that the handler keeps its own value; the table and the reference t are gone
        // once the constructor returns.
        const TDebugTab tab = t.tab;
        img->OnClick = [this, tab](TComponent*) { ShowTab(tab); };
        // From here on eventFilter can run while some image members are still null, which is why
        // it tests them.
        img->Widget()->installEventFilter(this);
        *t.image = img;
    }
    ImgClose = new TImage(this);
    ImgClose->SetName(QStringLiteral("ImgClose"));
    ImgClose->SetParent(this);
    ImgClose->SetBounds(530, 6, 20, 20);
    ImgClose->Picture()->Bitmap()->SetImage(Glifo(QString(), false, true));
    ImgClose->OnClick = [this](TComponent*) { CloseWindow(); };
    // A press arrives before the click it belongs to, so the window starts closing when the button
    // goes down.
    ImgClose->OnMouseDown = [this](TComponent*, TMouseButton, TShiftState, int, int) { CloseWindow(); };
    ImgClose->Widget()->installEventFilter(this);

    MemText = new TMemo(this);
    MemText->SetName(QStringLiteral("MemText"));
    MemText->SetParent(this);
    MemText->SetBounds(10, 56, 540, 314);
    MemText->SetReadOnly(true);
    MemText->Widget()->installEventFilter(this);
    // A Qt text editor receives mouse events on its viewport and keys on the widget itself, so
    // both need the filter.
    MemText->Memo()->viewport()->installEventFilter(this);
    Widget()->installEventFilter(this);
}

// Defined here because the header only declares TStringList, and destroying the unique_ptr members
// needs the full type.
TFrmDebugMsg::~TFrmDebugMsg() = default;

// The form keeps ownership. Changes made through this pointer reach the memo only at the next
// ShowTab.
TStrings* TFrmDebugMsg::Text() const
{
    return FText.get();
}

void TFrmDebugMsg::SetText(const TStrings* value)
{
    // Cleared first, so that null means an empty text and not the previous one.
    FText->Clear();
    if (value)
        FText->Assign(*value);
}

TStrings* TFrmDebugMsg::Params() const
{
    return FParams.get();
}

void TFrmDebugMsg::SetParams(const TStrings* value)
{
    FParams->Clear();
    if (value)
        FParams->Assign(*value);
}

TStrings* TFrmDebugMsg::Additional() const
{
    return FAdditional.get();
}

void TFrmDebugMsg::SetAdditional(const TStrings* value)
{
    FAdditional->Clear();
    if (value)
        FAdditional->Assign(*value);
}

// SetTitle only stores its text; the label takes it here, so a title changed while the window is
// visible waits for the next showing. Each showing also goes back to the general tab.
void TFrmDebugMsg::DoShow()
{
    LblTitle->SetCaption(FTitle);
    ShowTab(TDebugTab::dtGeneral);
    TForm::DoShow();
}

// The memo gets a copy of the chosen list. Only the other two tabs have a message for an empty
// list; an empty SQL text leaves the memo blank.
void TFrmDebugMsg::ShowTab(TDebugTab tab)
{
    m_tab = tab;
    switch (tab) {
        case TDebugTab::dtGeneral:
            MemText->Lines()->Assign(*FText);
            break;
        case TDebugTab::dtParameters:
            if (FParams->Count() == 0)
                MemText->SetText(QStringLiteral("No hay ningún parámetro!"));
            else
                MemText->Lines()->Assign(*FParams);
            break;
        case TDebugTab::dtAdditional:
            if (FAdditional->Count() == 0)
                MemText->SetText(QStringLiteral("No hay información adicional"));
            else
                MemText->Lines()->Assign(*FAdditional);
            break;
    }
}

// Redraws all four glyphs so that at most one is lit; null puts them all out. The early return
// spares that drawing on every mouse move within the same image.
void TFrmDebugMsg::Light(TImage* image)
{
    if (image == m_lit)
        return;
    m_lit = image;
    // The captions must match those in the constructor, because each glyph is drawn again from
    // scratch, text included.
    const std::pair<TImage*, const char*> tabs[] = {
        {ImgGeneral, "general"}, {ImgParameters, "parameters"}, {ImgAdditional, "additional"}};
    for (const auto& [img, text] : tabs)
        img->Picture()->Bitmap()->SetImage(Glifo(QString::fromLatin1(text), img == image, false));
    ImgClose->Picture()->Bitmap()->SetImage(Glifo(QString(), ImgClose == image, true));
}

void TFrmDebugMsg::CloseWindow()
{
    // Setting the modal result is what makes ShowModal return in POpenFormDebug; a window shown
    // without it is closed directly.
    if (Modal())
        SetModalResult(mrOk);
    else
        Close();
}

bool TFrmDebugMsg::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::Enter || type == QEvent::MouseMove || type == QEvent::HoverMove) {
        // Stays null when the event comes from the memo, its viewport or the window, which puts
        // out the lit image.
        TImage* hit = nullptr;
        for (TImage* img : {ImgGeneral, ImgParameters, ImgAdditional, ImgClose})
            if (img && watched == img->Widget())
                hit = img;
        Light(hit);
    } else if (type == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Qt reports the main key as Return and the keypad key as Enter. Returning true keeps the
        // key from the memo, while the mouse events above go on to the base class.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            CloseWindow();
            return true;
        }
    }
    return TForm::eventFilter(watched, event);
}
