#pragma once
// Report datasets that read through the application server instead of a
// database connection.
//
// TVtFrxDBComponents holds the default server connection of report datasets.
// Instances form a stack: the newest live one is current (VtFrxDBComponents)
// and destroying it makes the one before it current again; destroying one
// that is not the newest leaves the current one alone.
//
// TVtFrxDataSet is a report query whose rows come from its own
// SClientDataSet bound to the server's ad-hoc provider "DtsPTemporal": the
// query's SQL goes to the client dataset as its command text, whose
// parameters are rebuilt from it, and the report's query parameters are
// copied into them before the dataset opens (frxParamsToTParameters). A
// dataset with no connection of its own takes the current default one when
// created and again at every report start. The client dataset belongs to the
// report dataset and goes with it.
//
// The unit registers, once, when the library is loaded: the class with the
// report's stored form and as a designer object with its image; undone when
// the library is unloaded.

#include <QStringList>

#include <memory>

#include "data/USClientDataSet.h"
#include "platform/appserver/MConnect.h"
#include "platform/office/frxClass.h"
#include "platform/office/frxDBComponents.h"

class TVtFrxDBComponents : public TfrxDBComponents {
    Q_OBJECT
    Q_PROPERTY(TCustomRemoteServer* DefaultDatabase READ DefaultDatabase WRITE SetDefaultDatabase)
public:
    explicit TVtFrxDBComponents(TComponent* AOwner = nullptr);
    ~TVtFrxDBComponents() override;

    TCustomRemoteServer* DefaultDatabase() const { return FDefaultDatabase; }
    void SetDefaultDatabase(TCustomRemoteServer* value);
    QString GetDescription() const override;
    void Notification(TComponent* component, TOperation operation) override;

private:
    TCustomRemoteServer* FDefaultDatabase = nullptr;
    TVtFrxDBComponents* FOldComponents = nullptr;
};

// The current instance, or null.
extern TVtFrxDBComponents* VtFrxDBComponents;

class TVtFrxDataSet : public TfrxCustomQuery {
    Q_OBJECT
    Q_PROPERTY(bool Active READ Active WRITE SetActive)
    // Not part of the stored form: a loaded report takes the default.
    Q_PROPERTY(TCustomRemoteServer* DataBase READ DataBase)
public:
    explicit TVtFrxDataSet(TComponent* AOwner = nullptr);
    ~TVtFrxDataSet() override;

    // A designer dropping a new dataset on a report: the first server
    // connection the report owns becomes its connection.
    virtual void DesignCreate(TComponent* AOwner, int Flags);
    static QString GetDescription();

    TCustomRemoteServer* DataBase() const { return FDataBase; }
    // Null takes the current default connection.
    void SetDataBase(TCustomRemoteServer* value);
    SClientDataSet* Query() const { return FQuery.get(); }

    void Loaded() override;
    void Notification(TComponent* component, TOperation operation) override;
    void BeforeStartReport() override;
    void GetFieldList(QStringList& list) override;
    bool Active() const override;
    void SetActive(bool active) override;
    QStringList SQL() const override;
    void SetSQL(const QStringList& sql) override;
    void UpdateParams() override;

protected:
    void OnChangeSQL() override;

private:
    bool Loading() const;

    TCustomRemoteServer* FDataBase = nullptr;
    std::unique_ptr<SClientDataSet> FQuery;
    std::unique_ptr<TStringList> FStrings;
    bool FLock = false;
    bool FStreamedActive = false;
};

// Copies the report query's parameters into the client dataset's ones (see
// the definition for the rules).
void frxParamsToTParameters(TfrxCustomQuery* Query, TParams& Params);

// The unit's registrations; run once at load and at unload, callable again.
void RegisterVtFrxDataSet();
void UnregisterVtFrxDataSet();
