#pragma once
// TZsFecha: the 28 by 28 date button. A click opens the calendar popup
// (TOstrakDate) on the date of the bound field (its edit text) when a data
// source and field are set and the field exists in the open dataset,
// otherwise on the text Fecha; an empty or "Unknown" start opens on today.
// Afterwards Fecha holds the chosen date in the short date format, or
// "Unknown" when the popup was cancelled, and then OnClick fires.
//
// Writing into the field (only for a chosen date): with the data source's
// AutoEdit on, the dataset is put in edit and the field's edit text set; with
// AutoEdit off the date is written when the dataset is already inserting or
// editing (the user opened the record for change himself), never while it
// browses. A cancelled popup writes nothing.
//
// When the process has no short date format, a click sets "dd/MM/yyyy".
//
// The button hears when its data source is freed and drops it.

#include <QString>

#include <memory>

#include "platform/db/DataSource.h"
#include "platform/ui/Controls.h"

class QToolButton;

class TZsFecha : public TControl {
    Q_OBJECT
    Q_PROPERTY(QString Fecha READ Fecha WRITE SetFecha)
    Q_PROPERTY(QString DatField READ LeerCampo WRITE DarCampo)
public:
    explicit TZsFecha(TComponent* AOwner);
    ~TZsFecha() override;

    QString Fecha() const { return FFecha; }
    void SetFecha(const QString& fecha) { FFecha = fecha; }
    QString LeerCampo() const;
    void DarCampo(const QString& campo);
    TDataSource* GetDataSource() const;
    void SetDataSource(TDataSource* source);
    TDataSource* DataSource() const { return GetDataSource(); }

    void Click() override;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    QString FFecha;
    std::unique_ptr<TFieldDataLink> FDataLink;
};
