/*
 * Lets reports query data through a client dataset on a remote server. TVtFrxDataSet wraps an
 * SClientDataSet: SQL text goes into FStrings, OnChangeSQL carries it to the query and rebuilds
 * the report's parameters, and UpdateParams copies their values into the query. Its connection is
 * the one assigned or, failing that, the default of the current TVtFrxDBComponents, whose
 * instances form a stack headed by a global pointer. A static object registers the dataset class
 * when the program starts and removes its designer entry at exit.
 */
#include "controls/UVtFrxDBComponents.h"

#include <QColor>
#include <QImage>

#include "platform/core/SysUtils.h"
#include "platform/core/Variants.h"

// The newest living instance, or null when there is none; each instance links to the one before
// it.
TVtFrxDBComponents* VtFrxDBComponents = nullptr;

namespace {

const QString kProvider = QStringLiteral("DtsPTemporal");

QStringList Lines(const TStrings& strings)
{
    QStringList lines;
    for (int i = 0; i < strings.Count(); ++i)
        lines.append(strings.Get(i));
    return lines;
}

// The designer's button image of the dataset: a small table in the
// suite's blue.
QImage DataSetImage()
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    const QRgb frame = qRgb(0x1f, 0x4e, 0x79), header = qRgb(0x5b, 0x9b, 0xd5), cell = qRgb(0xff, 0xff, 0xff);
    for (int y = 2; y < 14; ++y)
        for (int x = 1; x < 15; ++x) {
            // Row 6 and column 7 are the inner lines of the table, which leaves rows 3 to 5 for
            // the header band.
            const bool edge = x == 1 || x == 14 || y == 2 || y == 13 || y == 6 || x == 7;
            image.setPixel(x, y, edge ? frame : (y < 6 ? header : cell));
        }
    return image;
}

}  // namespace

// ---- default connection holder ----

TVtFrxDBComponents::TVtFrxDBComponents(TComponent* AOwner) : TfrxDBComponents(AOwner)
{
    FOldComponents = VtFrxDBComponents;
    FDefaultDatabase = nullptr;
    VtFrxDBComponents = this;
}

TVtFrxDBComponents::~TVtFrxDBComponents()
{
    // With A, B and C created in that order, destroying C makes B current again, while destroying
    // B leaves C current and links it to A. The global is corrected first so that the walk below
    // starts at an instance that stays.
    if (VtFrxDBComponents == this)
        VtFrxDBComponents = FOldComponents;
    // Whoever remembered this one as their previous instance now remembers
    // the one before it, so the stack never points at a freed instance.
    for (TVtFrxDBComponents* c = VtFrxDBComponents; c; c = c->FOldComponents)
        if (c->FOldComponents == this) {
            c->FOldComponents = FOldComponents;
            break;
        }
}

void TVtFrxDBComponents::SetDefaultDatabase(TCustomRemoteServer* value)
{
    if (FDefaultDatabase == value)
        return;
    if (FDefaultDatabase)
        FDefaultDatabase->RemoveFreeNotification(this);
    FDefaultDatabase = value;
    if (value)
        value->FreeNotification(this);
}

QString TVtFrxDBComponents::GetDescription() const
{
    return QStringLiteral("Vantrel FrxDBComponents");
}

void TVtFrxDBComponents::Notification(TComponent* component, TOperation operation)
{
    TfrxDBComponents::Notification(component, operation);
    if (operation == opRemove && component == FDefaultDatabase)
        FDefaultDatabase = nullptr;
}

// ---- report dataset ----

TVtFrxDataSet::TVtFrxDataSet(TComponent* AOwner)
    : TfrxCustomQuery(AOwner),
      FQuery(std::make_unique<SClientDataSet>()),
      FStrings(std::make_unique<TStringList>())
{
    // The query has no component owner; the unique pointer alone frees it. Setting a null database
    // picks up the default connection, if there is one by now.
    FQuery->SetProviderName(kProvider);
    SetDataSet(FQuery.get());
    SetDataBase(nullptr);
    FLock = false;
    SetSQL(QStringList());
}

TVtFrxDataSet::~TVtFrxDataSet()
{
    if (FDataBase)
        FDataBase->RemoveFreeNotification(this);
    // The members are destroyed before the base class part, so the base must let go of the query
    // here or it would hold a freed dataset.
    SetDataSet(nullptr);
}

void TVtFrxDataSet::DesignCreate(TComponent* AOwner, int Flags)
{
    Q_UNUSED(Flags);
    // A component without a report of its own yet looks for one through its owner. The first
    // remote server in that report becomes the connection; with none, the current one stays.
    TfrxReport* report = Report();
    if (!report)
        if (auto* owner = qobject_cast<TfrxComponent*>(AOwner))
            report = owner->Report();
    if (!report)
        return;
    for (TComponent* c : report->ComponentList())
        if (auto* server = qobject_cast<TCustomRemoteServer*>(c)) {
            SetDataBase(server);
            return;
        }
}

QString TVtFrxDataSet::GetDescription()
{
    return QStringLiteral("Vantrel FrxDataset");
}

void TVtFrxDataSet::SetDataBase(TCustomRemoteServer* value)
{
    // Null stands for the default connection, and stays null when there is no holder or it has no
    // database.
    if (!value && VtFrxDBComponents)
        value = VtFrxDBComponents->DefaultDatabase();
    FQuery->SetRemoteServer(value);
    // FDataBase follows what the query reports as its server, and the notifications move only when
    // that differs.
    if (FDataBase != FQuery->RemoteServer()) {
        if (FDataBase)
            FDataBase->RemoveFreeNotification(this);
        FDataBase = FQuery->RemoteServer();
        if (FDataBase)
            FDataBase->FreeNotification(this);
    }
}

void TVtFrxDataSet::BeforeStartReport()
{
    // Looks odd but matters when FDataBase is null: it picks up a default connection that was set
    // after this dataset was created.
    SetDataBase(FDataBase);
}

void TVtFrxDataSet::Notification(TComponent* component, TOperation operation)
{
    TfrxCustomQuery::Notification(component, operation);
    if (operation == opRemove && component && component == FDataBase) {
        // Cleared before the call to SetDataBase, which would otherwise ask the departing
        // connection to remove its notification. That call then falls back to the default.
        FDataBase = nullptr;
        FQuery->SetRemoteServer(nullptr);
        SetDataBase(nullptr);
    }
}

bool TVtFrxDataSet::Loading() const
{
    // Set while the report that owns it reads its stored form, and cleared
    // by Loaded before the report itself has finished.
    return ComponentState().Contains(csLoading);
}

bool TVtFrxDataSet::Active() const
{
    return FQuery->Active();
}

void TVtFrxDataSet::SetActive(bool active)
{
    // While the stored form is being read the wish to open is only remembered, since the
    // properties the query needs may not have been read yet. Loaded carries it out.
    if (Loading()) {
        FStreamedActive = active;
        return;
    }
    if (active)
        FQuery->Open();
    else
        FQuery->Close();
}

void TVtFrxDataSet::Loaded()
{
    // The base call comes first because it ends the loading state; before that, SetActive would
    // merely store the flag again.
    TfrxCustomQuery::Loaded();
    if (FStreamedActive)
        SetActive(true);
}

QStringList TVtFrxDataSet::SQL() const
{
    return Lines(*FStrings);
}

void TVtFrxDataSet::SetSQL(const QStringList& sql)
{
    // OnChangeSQL reads FStrings and not the argument, so the new text must be in place before the
    // base class hears of it.
    FStrings->Assign(sql);
    TfrxCustomQuery::SetSQL(sql);
}

void TVtFrxDataSet::OnChangeSQL()
{
    // The client dataset keeps its command text in step with SQL and makes
    // its parameters those the text names.
    FQuery->SQL()->Assign(*FStrings);
    // The report's parameters follow the text too, those already there
    // keeping their settings; while loading they come from the stored form.
    if (!Loading()) {
        // A copy, since the list is emptied and rebuilt in the order of the text. When the
        // parameters change from A and B to B and C, B keeps its settings, A disappears and C
        // starts fresh.
        TfrxParams kept = Params();
        Params().Clear();
        TParams& found = FQuery->Params();
        for (int i = 0; i < found.Count(); ++i) {
            const QString name = found.Items(i)->Name();
            // A name used several times in the text gets one report parameter.
            if (Params().Find(name))
                continue;
            if (TfrxParamItem* old = kept.Find(name))
                Params().Add(name) = *old;
            else
                Params().Add(name);
        }
    }
    TfrxCustomQuery::OnChangeSQL();
}

void TVtFrxDataSet::GetFieldList(QStringList& list)
{
    list.clear();
    // With neither aliases nor SQL there are no fields to offer, so the list stays empty without
    // asking the base class.
    if (FieldAliases.isEmpty() && Trim(FStrings->Text()).isEmpty())
        return;
    TfrxCustomQuery::GetFieldList(list);
}

void TVtFrxDataSet::UpdateParams()
{
    frxParamsToTParameters(this, FQuery->Params());
}

void frxParamsToTParameters(TfrxCustomQuery* Query, TParams& Params)
{
    TfrxReport* report = Query->Report();
    // Without a report this is false, and expressions are not calculated either; the stored values
    // are used.
    const bool designTime = report && (report->IsLoading() || report->IsDesigning());
    for (int i = 0; i < Params.Count(); ++i) {
        TParam* param = Params.Items(i);
        TfrxParamItem* item = Query->Params().Find(param->Name());
        if (!item)
            continue;
        // Drops the value of an earlier run, so a parameter that now has none does not keep the
        // old one. At design time it still counts as bound; in a run it is bound only once a value
        // is found below.
        param->Clear();
        param->SetBound(designTime);
        param->SetDataType(item->DataType);
        if (!Trim(item->Expression).isEmpty() && !designTime && report) {
            // The report is told which object is current before it calculates. The result replaces
            // the item's stored value, so it is calculated anew on each call in a run.
            report->SetCurObject(Query->Name());
            item->Value = report->Calc(item->Expression);
        }
        if (VarIsEmpty(item->Value) || VarIsNull(item->Value))
            continue;
        param->SetBound(true);
        // Dates and times are passed on as variants, which spares them a conversion to text and
        // back; other types go by their text.
        switch (item->DataType) {
            case ftDate:
            case ftTime:
            case ftDateTime:
                param->SetValue(item->Value);
                break;
            default:
                param->SetAsString(VarToStr(item->Value));
                break;
        }
    }
}

// ---- registration ----

void RegisterVtFrxDataSet()
{
    frxRegisterClass(QStringLiteral("TVtFrxDataSet"), [](TfrxComponent* parent) -> TfrxComponent* {
        // The owner is the parent's report, not the parent itself; without a parent the dataset
        // has no owner.
        return new TVtFrxDataSet(parent ? static_cast<TComponent*>(parent->Report()) : nullptr);
    });
    // Makes a repeated call harmless for the designer: no second image or entry is added.
    if (frxObjects().Find(QStringLiteral("TVtFrxDataSet")))
        return;
    const int image = frxResources().AddObjectImage(DataSetImage());
    frxObjects().RegisterObject(QStringLiteral("TVtFrxDataSet"), image);
}

void UnregisterVtFrxDataSet()
{
    frxObjects().UnregisterObject(QStringLiteral("TVtFrxDataSet"));
}

namespace {
// Its constructor runs during static initialisation and its destructor at exit, so linking this
// code in is enough to register the class.
struct Registration {
    Registration() { RegisterVtFrxDataSet(); }
    ~Registration() { UnregisterVtFrxDataSet(); }
} registration;
}  // namespace
