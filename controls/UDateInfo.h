#pragma once
// TOstrakDate: the borderless calendar popup "Ostrak Calendario" from which
// the user picks one date. It owns a month calendar (MnthClndrOstrak), the
// close button "X" (SpeedButton1) and the default button "&Aceptar"
// (BtnAceptar, modal result OK); a double click on the calendar accepts too.
//
// GetDate opens the popup modally (through the dialog service, so tests drive
// it) on the date held in the text, read with the application's short date
// format; a text that is not a date opens on today. On OK the text becomes
// the chosen date in the short date format, cut to the maximum length; on
// any other result it becomes "Unknown".
//
// The unit keeps the date the popup is to open on and the popup shown at the
// moment (OstrakDate, null while none is shown).

#include <QString>

#include "platform/core/DateUtils.h"
#include "platform/ui/Forms.h"

class QCalendarWidget;
class QPushButton;
class QLabel;

class TOstrakDate : public TForm {
    Q_OBJECT
public:
    explicit TOstrakDate(TComponent* AOwner);
    ~TOstrakDate() override;

    // Shows the popup modally; Text in: the starting date, out: the chosen
    // date or "Unknown".
    void GetDate(QString& Text, int MaxLen);
    // The calendar's date in the short date format.
    QString GetDateOstrak() const;

    QCalendarWidget* MnthClndrOstrak() const { return m_calendar; }
    QPushButton* BtnAceptar() const { return m_aceptar; }
    QPushButton* SpeedButton1() const { return m_cerrar; }

    // Handlers of the popup.
    void FormCreate(TComponent* Sender);
    void FormShow(TComponent* Sender);
    void MnthClndrOstrakDblClick(TComponent* Sender);
    void SpeedButton1Click(TComponent* Sender);
    void Image2MouseDown(TComponent* Sender);
    // Plain, unthemed month calendar in the suite's colours, bold.
    static void SetVclStylesColorsCalendar(QCalendarWidget* calendar);

private:
    QLabel* m_image = nullptr;
    QCalendarWidget* m_calendar = nullptr;
    QPushButton* m_cerrar = nullptr;
    QPushButton* m_aceptar = nullptr;
};

// Reads a date written in the process-wide short date format. A format that
// spells its separator out ("yyyy-mm-dd" while DateSeparator is '/') is read
// with that separator, so that a date the popup wrote always reads back.
bool TryLeerFechaCorta(const QString& texto, TDateTime& valor);
// The same; raises EConvertError for a text that is not a date.
TDateTime LeerFechaCorta(const QString& texto);

// The text the next popup opens on.
extern QString gStFechaOstrak;
// The popup while it is shown, else null.
extern TOstrakDate* OstrakDate;
