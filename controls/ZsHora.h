#pragma once
// TZsHora: the 28 by 28 time button, bound to a dataset field through a field
// data link it owns, with no behaviour beyond the button's click event
// (OnClick). It hears when its data source is freed and drops it.

#include <QString>

#include <memory>

#include "platform/db/DataSource.h"
#include "platform/ui/Controls.h"

class TZsHora : public TControl {
    Q_OBJECT
    Q_PROPERTY(QString DatField READ LeerCampo WRITE DarCampo)
public:
    explicit TZsHora(TComponent* AOwner);
    ~TZsHora() override;

    QString LeerCampo() const;
    void DarCampo(const QString& campo);
    TDataSource* GetDataSource() const;
    void SetDataSource(TDataSource* source);
    TDataSource* DataSource() const { return GetDataSource(); }
    // The bound field, null when it cannot be resolved.
    TField* Field() const { return FDataLink->Field(); }

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    std::unique_ptr<TFieldDataLink> FDataLink;
};
