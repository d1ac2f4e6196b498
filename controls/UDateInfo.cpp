/*
 * Runs a modal calendar popup and translates between day-count dates, Qt dates and text in the
 * short date format. GetDate parks the caller's text in gStFechaOstrak; FormShow parses it once
 * the window comes up and selects that day, or today. The buttons and a double click only set the
 * modal result, after which GetDate reads the calendar back and writes its answer into the same
 * string. The parked text and the popup pointer are process-wide, so they serve one popup at a
 * time.
 */
#include "controls/UDateInfo.h"

#include <QCalendarWidget>
#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegion>
#include <QTableView>
#include <QTextCharFormat>

#include "platform/core/SysUtils.h"

QString gStFechaOstrak;
TOstrakDate* OstrakDate = nullptr;

namespace {

QDate ToQDate(TDateTime value)
{
    // Day 0 is 30 December 1899, so 45000 becomes 15 March 2023. The cast drops the time of day:
    // 45000.75 gives the same date.
    return QDate(1899, 12, 30).addDays(qint64(value));
}

TDateTime FromQDate(const QDate& date)
{
    return TDateTime(QDate(1899, 12, 30).daysTo(date));
}

// Window shapes need a windowing system; offscreen rendering has none.
bool PuedeDarForma()
{
    return QGuiApplication::platformName() != QLatin1String("offscreen");
}

QRegion RoundedRegion(int width, int height, int rx, int ry)
{
    QPainterPath path;
    // rx and ry are the full width and height of the corner ellipse, while addRoundedRect wants
    // radii, hence the halving: 17 gives a radius of 8.5.
    path.addRoundedRect(QRectF(0, 0, width, height), rx / 2.0, ry / 2.0);
    return QRegion(path.toFillPolygon().toPolygon());
}

// The background picture of the popup: a soft blue band behind the title.
QPixmap Fondo(int width, int height)
{
    QPixmap pix(width, height);
    QPainter p(&pix);
    QLinearGradient g(0, 0, 0, height);
    g.setColorAt(0, QColor(47, 124, 187));
    // Two stops this close together make an almost hard edge: at height 228 the blue ends near y
    // 32 and the light area begins near y 34.
    g.setColorAt(0.14, QColor(47, 124, 187));
    g.setColorAt(0.15, QColor(236, 242, 248));
    g.setColorAt(1, QColor(214, 226, 240));
    p.fillRect(pix.rect(), g);
    p.setPen(Qt::white);
    QFont f(QStringLiteral("Arial"), 9, QFont::Bold);
    p.setFont(f);
    p.drawText(QRect(10, 4, width - 40, 20), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("Ostrak Calendario"));
    return pix;
}

}  // namespace

bool TryLeerFechaCorta(const QString& texto, TDateTime& valor)
{
    if (TryStrToDate(texto, valor))
        return true;
    // A copy, so that the process-wide settings stay as they are.
    TFormatSettings propio = FormatSettings;
    // The first character that is not a letter counts as the format's own separator. If it equals
    // DateSeparator, a second attempt would only repeat the first. With "yyyy-mm-dd" and '/', it
    // is '-', and "2024-03-05" is tried with that.
    for (QChar c : FormatSettings.ShortDateFormat)
        if (!c.isLetter()) {
            if (c == propio.DateSeparator)
                return false;
            propio.DateSeparator = c;
            return TryStrToDate(texto, valor, propio);
        }
    return false;
}

TDateTime LeerFechaCorta(const QString& texto)
{
    TDateTime valor = 0;
    if (!TryLeerFechaCorta(texto, valor))
        throw EConvertError(QStringLiteral("'%1' is not a valid date").arg(texto));
    return valor;
}

TOstrakDate::TOstrakDate(TComponent* AOwner) : TForm(AOwner)
{
    SetName(QStringLiteral("OstrakDate"));
    SetCaption(QStringLiteral("Ostrak Calendario"));
    QWidget* w = Widget();
    w->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    w->setFixedSize(220, 228);

    m_image = new QLabel(w);
    m_image->setObjectName(QStringLiteral("Image2"));
    m_image->setGeometry(0, 0, 220, 228);
    m_image->setPixmap(Fondo(220, 228));
    m_image->setScaledContents(true);

    m_cerrar = new QPushButton(QStringLiteral("X"), w);
    m_cerrar->setObjectName(QStringLiteral("SpeedButton1"));
    m_cerrar->setGeometry(194, 4, 17, 17);
    m_cerrar->setFlat(true);
    m_cerrar->setFont(QFont(QStringLiteral("Arial"), 8, QFont::Bold));

    m_calendar = new QCalendarWidget(w);
    m_calendar->setObjectName(QStringLiteral("MnthClndrOstrak"));
    m_calendar->setGeometry(8, 31, 204, 158);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);

    m_aceptar = new QPushButton(QStringLiteral("&Aceptar"), w);
    m_aceptar->setObjectName(QStringLiteral("BtnAceptar"));
    m_aceptar->setGeometry(72, 195, 75, 25);
    m_aceptar->setDefault(true);

    connect(m_aceptar, &QPushButton::clicked, this,
            [this] { SafeCall([this] { SetModalResult(mrOk); }, this); });
    connect(m_cerrar, &QPushButton::clicked, this,
            [this] { SafeCall([this] { SpeedButton1Click(this); }, this); });
    // The calendar's day table swallows double clicks; activated is its
    // double click (or Enter) on a day.
    connect(m_calendar, &QCalendarWidget::activated, this,
            [this](const QDate&) { SafeCall([this] { MnthClndrOstrakDblClick(this); }, this); });

    OnCreate = [this](TComponent* s) { FormCreate(s); };
    OnShow = [this](TComponent* s) { FormShow(s); };
}

TOstrakDate::~TOstrakDate()
{
    // Destroying one popup must not clear the pointer to another.
    if (OstrakDate == this)
        OstrakDate = nullptr;
}

void TOstrakDate::FormCreate(TComponent*)
{
    QWidget* w = Widget();
    // Integer division makes both corner sizes 22 here (220 / 10 and 228 / 10); FormShow replaces
    // this mask with one of size 17.
    if (PuedeDarForma())
        w->setMask(RoundedRegion(w->width(), w->height(), w->width() / 10, w->height() / 10));
    SetVclStylesColorsCalendar(m_calendar);
}

void TOstrakDate::SetVclStylesColorsCalendar(QCalendarWidget* calendar)
{
    if (!calendar)
        return;
    // The old style sheet goes first, so that the palette is read and changed without its
    // influence.
    calendar->setStyleSheet(QString());
    QPalette pal = calendar->palette();
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Text, pal.color(QPalette::WindowText));
    calendar->setPalette(pal);
    // Title bar in the suite's blue (12287023 = RGB 47, 124, 187).
    calendar->setStyleSheet(QStringLiteral(
        "QCalendarWidget QWidget#qt_calendar_navigationbar { background-color: rgb(47,124,187); }"
        "QCalendarWidget QToolButton { color: white; font-weight: bold; }"));
    QTextCharFormat trailing;
    trailing.setForeground(QColor(192, 192, 192));
    QTextCharFormat header;
    header.setFontWeight(QFont::Bold);
    calendar->setHeaderTextFormat(header);
    QFont f = calendar->font();
    f.setBold(true);
    calendar->setFont(f);
}

void TOstrakDate::FormShow(TComponent*)
{
    QWidget* w = Widget();
    if (PuedeDarForma())
        w->setMask(RoundedRegion(w->width(), w->height(), 17, 17));
    TDateTime value = 0;
    if (TryLeerFechaCorta(gStFechaOstrak, value))
        m_calendar->setSelectedDate(ToQDate(value));
    else
        m_calendar->setSelectedDate(ToQDate(Date()));
}

void TOstrakDate::MnthClndrOstrakDblClick(TComponent*)
{
    // Goes through the button, so that accepting has a single path and a disabled button also
    // blocks the double click.
    m_aceptar->click();
}

void TOstrakDate::SpeedButton1Click(TComponent*)
{
    SetModalResult(mrCancel);
}

void TOstrakDate::Image2MouseDown(TComponent*) {}

QString TOstrakDate::GetDateOstrak() const
{
    return FormatDateTime(FormatSettings.ShortDateFormat, FromQDate(m_calendar->selectedDate()));
}

void TOstrakDate::GetDate(QString& Text, int MaxLen)
{
    // Must be set before ShowModal, because FormShow reads it to choose the starting day.
    gStFechaOstrak = Text;
    OstrakDate = this;
    int result = mrCancel;
    try {
        result = ShowModal();
    } catch (...) {
        // ShowModal may throw; the pointer is cleared on that path too, and Text keeps the
        // caller's value.
        OstrakDate = nullptr;
        throw;
    }
    OstrakDate = nullptr;
    // The cut is a plain left part: "2024-03-05" with MaxLen 7 gives "2024-03".
    if (result == mrOk)
        Text = GetDateOstrak().left(MaxLen);
    else
        Text = QStringLiteral("Unknown");
}
