/*
 * Holds a report design as a tree of components, runs it against datasets into prepared pages, and
 * stores it as XML. PrepareReport makes an Engine, which opens the queries, walks the pages and
 * their master bands row by row, evaluates the memos and appends positioned objects to m_prepared.
 * Loading parses the whole XML into nodes, validates them against the class registry, and only
 * then clears and rebuilds the report. A class therefore has to be registered before a design that
 * holds it can be saved or loaded. Bands, memos and pictures refer to datasets by user name, and
 * GetDataSet resolves the name when the report runs.
 */
#include "platform/office/frxClass.h"

#include "platform/core/SysUtils.h"
#include "platform/core/WinPaths.h"
#include "platform/core/Variants.h"
#include "platform/office/frxDesign.h"
#include "platform/office/frxExport.h"

#include <QBuffer>
#include <QFile>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QMetaEnum>
#include <QMetaProperty>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <map>

namespace {

// Saving writes these three values and loading compares them exactly, so changing one makes
// designs saved earlier unreadable here.
const QString kRoot = QStringLiteral("OstrakReport");
const QString kFormat = QStringLiteral("ostrak-report");
const QString kVersion = QStringLiteral("1");

std::map<QString, TfrxClassFactory>& Registry()
{
    // A function-local static is built on first use, so frxRegisterClass also works when it is
    // called from a static initializer in another translation unit. The keys double as XML element
    // names and must equal what ClassName() returns.
    static std::map<QString, TfrxClassFactory> registry = [] {
        std::map<QString, TfrxClassFactory> r;
        r[QStringLiteral("TfrxReportPage")] = [](TfrxComponent* p) { return new TfrxReportPage(p); };
        r[QStringLiteral("TfrxHeader")] = [](TfrxComponent* p) { return new TfrxHeader(p); };
        r[QStringLiteral("TfrxReportTitle")] = [](TfrxComponent* p) { return new TfrxReportTitle(p); };
        r[QStringLiteral("TfrxPictureView")] = [](TfrxComponent* p) { return new TfrxPictureView(p); };
        r[QStringLiteral("TfrxMasterData")] = [](TfrxComponent* p) { return new TfrxMasterData(p); };
        r[QStringLiteral("TfrxMemoView")] = [](TfrxComponent* p) { return new TfrxMemoView(p); };
        // The dataset constructor takes an owner rather than a parent: the new dataset joins
        // Objects() only when p is a report.
        r[QStringLiteral("TfrxDBDataset")] = [](TfrxComponent* p) { return new TfrxDBDataset(p); };
        return r;
    }();
    return registry;
}

// Picks the owner for a new child: the report above the parent if there is one, else the parent
// itself. When the parent is a top-level report, its Report() finds nothing above it, so the last
// return yields that report.
TComponent* OwnerFor(TfrxComponent* parent)
{
    if (!parent)
        return nullptr;
    if (TfrxReport* r = parent->Report())
        return r;
    return parent;
}

}  // namespace

void frxRegisterClass(const QString& className, TfrxClassFactory factory)
{
    // Registering a name again replaces its factory, including one of the built-in ones.
    Registry()[className] = std::move(factory);
}

bool frxIsRegisteredClass(const QString& className)
{
    return Registry().count(className) != 0;
}

// ---- objects ----

TfrxComponent::TfrxComponent(TfrxComponent* parent) : TComponent(OwnerFor(parent))
{
    SetParent(parent);
}

// Sets an owner but no parent. The nullptr argument only selects this overload, so OwnerFor is
// skipped and the component appears in no Objects() list until SetParent is called.
TfrxComponent::TfrxComponent(TComponent* owner, std::nullptr_t) : TComponent(owner) {}

TfrxComponent::~TfrxComponent()
{
    // Children are detached, not deleted; deleting them is their owner's job. Clearing m_parent
    // directly keeps them from later reaching into this object's list, and leaves m_objects
    // unchanged while it is being iterated.
    for (TfrxComponent* child : m_objects)
        child->m_parent = nullptr;
    if (m_parent)
        m_parent->m_objects.removeOne(this);
}

// Moves the component to the end of the new parent's list; that order later decides layout and
// save order. The owner does not change, so reparenting does not affect who frees the component.
void TfrxComponent::SetParent(TfrxComponent* parent)
{
    if (parent == m_parent)
        return;
    if (m_parent)
        m_parent->m_objects.removeOne(this);
    m_parent = parent;
    if (parent)
        parent->m_objects.append(this);
}

TfrxReport* TfrxComponent::Report() const
{
    // The search starts at the parent, so a report does not return itself. The owner is the
    // fallback for components that have no parent chain leading to a report.
    for (const TfrxComponent* p = m_parent; p; p = p->m_parent)
        if (auto* r = qobject_cast<const TfrxReport*>(p))
            return const_cast<TfrxReport*>(r);
    return qobject_cast<TfrxReport*>(Owner());
}

// Searches depth first, ignoring case: a child is tested before its own descendants, and those
// before the next sibling. The component it is called on is not tested, and null means no match.
TfrxComponent* TfrxComponent::FindObject(const QString& name) const
{
    for (TfrxComponent* child : m_objects) {
        if (child->Name().compare(name, Qt::CaseInsensitive) == 0)
            return child;
        if (TfrxComponent* found = child->FindObject(name))
            return found;
    }
    return nullptr;
}

void TfrxComponent::SetBounds(double left, double top, double width, double height)
{
    m_left = left;
    m_top = top;
    m_width = width;
    m_height = height;
}

// Defaults for classes whose whole state lies in their properties. A class with further content
// overrides all three, and AcceptsExtra must name each element WriteExtra writes, or loading takes
// that element for a child object.
void TfrxComponent::WriteExtra(QXmlStreamWriter&) const {}
void TfrxComponent::ReadExtra(const TfrxXmlNode&) {}
bool TfrxComponent::AcceptsExtra(const QString&) const
{
    return false;
}

TfrxReportPage::TfrxReportPage(TfrxComponent* report) : TfrxComponent(report) {}

// Swaps the paper sides only when their present shape disagrees, so repeated calls change nothing:
// 210 x 297 set to landscape becomes 297 x 210, and a second landscape call leaves it so.
void TfrxReportPage::SetOrientation(TPrinterOrientation orientation)
{
    const bool wantWide = orientation == TPrinterOrientation::poLandscape;
    if ((m_paperWidth > m_paperHeight) != wantWide)
        std::swap(m_paperWidth, m_paperHeight);
    m_orientation = orientation;
}

TfrxBand::TfrxBand(TfrxComponent* page) : TfrxComponent(page) {}
TfrxHeader::TfrxHeader(TfrxComponent* page) : TfrxBand(page) {}
TfrxReportTitle::TfrxReportTitle(TfrxComponent* page) : TfrxBand(page) {}
TfrxMasterData::TfrxMasterData(TfrxComponent* page) : TfrxBand(page) {}

void TfrxMasterData::SetDataSet(TfrxDataSet* dataSet)
{
    // Only the user name is kept, and null clears it. The link is looked up again at run time, so
    // giving the dataset another user name afterwards breaks it.
    m_dataSetName = dataSet ? dataSet->UserName() : QString();
}

TfrxMemoView::TfrxMemoView(TfrxComponent* parent) : TfrxComponent(parent) {}

// ---- pictures ----

TfrxPictureView::TfrxPictureView(TfrxComponent* parent) : TfrxComponent(parent) {}

void TfrxPictureView::SetDataSet(TfrxDataSet* dataSet)
{
    m_dataSetName = dataSet ? dataSet->UserName() : QString();
}

void TfrxPictureView::LoadPictureFromData(const QByteArray& data)
{
    // Decoding goes into a local image first, so the current picture survives when the data is
    // refused.
    QImage image;
    if (!image.loadFromData(data))
        throw EfrxError(QStringLiteral("The data of picture %1 is not a picture").arg(Name()));
    m_picture = image;
}

void TfrxPictureView::WriteExtra(QXmlStreamWriter& w) const
{
    // No picture means no element, and since loading starts from a new object, the picture then
    // stays null.
    if (m_picture.isNull())
        return;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // The picture is encoded as PNG whatever format it was loaded from, which is why ReadExtra
    // accepts PNG alone.
    m_picture.save(&buffer, "PNG");
    w.writeTextElement(QStringLiteral("Picture"), QString::fromLatin1(png.toBase64()));
}

bool TfrxPictureView::AcceptsExtra(const QString& elementName) const
{
    return elementName == QLatin1String("Picture");
}

void TfrxPictureView::ReadExtra(const TfrxXmlNode& node)
{
    // With AbortOnBase64DecodingErrors, malformed text decodes to an empty array, so the isEmpty
    // test below catches bad base64 as well as an empty element.
    const QByteArray png = QByteArray::fromBase64(node.Text.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    QImage image;
    if (png.isEmpty() || !image.loadFromData(png, "PNG"))
        throw EfrxError(QStringLiteral("The stream is not a report of this program: bad picture of %1").arg(Name()));
    m_picture = image;
}

void TfrxMemoView::SetDataSet(TfrxDataSet* dataSet)
{
    m_dataSetName = dataSet ? dataSet->UserName() : QString();
}

// ---- datasets ----

TfrxDataSet::TfrxDataSet(TComponent* owner) : TfrxComponent(owner, nullptr)
{
    // Only a report takes the dataset into its tree, where it is saved with the design and found
    // by GetDataSet. Under another owner it has to be added to the report's dataset list to be
    // found.
    if (auto* report = qobject_cast<TfrxReport*>(owner))
        SetParent(report);
}

// Returns false for an unknown field and leaves text untouched, where DBDataset's Value and
// DisplayText throw instead.
bool TfrxDataSet::FieldText(const QString& field, QString& text) const
{
    if (!HasField(field))
        return false;
    text = DisplayText(field);
    return true;
}

// A field as the report prints it: by its display format (and OnGetText), as
// the screen shows it; a memo or blob by its content.
static QString frxShownText(const TField* f)
{
    return f->IsBlob() ? f->AsString() : f->DisplayText();
}

TfrxDBDataset::TfrxDBDataset(TComponent* owner) : TfrxDataSet(owner) {}

bool TfrxDBDataset::FieldText(const QString& field, QString& text) const
{
    // Called for its exception: without it, a missing dataset would look like an unknown field,
    // because Field() returns null for both.
    CheckedDataSet();
    TField* f = Field(field);
    if (!f)
        return false;
    text = frxShownText(f);
    return true;
}

TDataSet* TfrxDBDataset::CheckedDataSet() const
{
    if (!m_dataSet)
        throw EfrxError(QStringLiteral("The report dataset \"%1\" has no dataset").arg(UserName()));
    return m_dataSet;
}

void TfrxDBDataset::Open()
{
    TDataSet* ds = CheckedDataSet();
    // A dataset that is already open is left at its current row, so a caller that wants all rows
    // has to call First() afterwards.
    if (!ds->Active())
        ds->Open();
}

void TfrxDBDataset::First()
{
    CheckedDataSet()->First();
}

void TfrxDBDataset::Next()
{
    CheckedDataSet()->Next();
}

bool TfrxDBDataset::Eof() const
{
    TDataSet* ds = CheckedDataSet();
    // A closed dataset counts as finished, which ends a row loop instead of reading from it.
    return !ds->Active() || ds->Eof();
}

TField* TfrxDBDataset::Field(const QString& name) const
{
    if (!m_dataSet)
        return nullptr;
    auto it = m_fieldCache.constFind(name);
    // A cached field counts only while it belongs to the current dataset, so after a switch to
    // another dataset the name is looked up again. Misses are not cached, so a field added later
    // is still found.
    if (it != m_fieldCache.constEnd() && it.value() && it.value()->DataSet() == m_dataSet)
        return it.value();
    TField* f = m_dataSet->FindField(name);
    if (f)
        m_fieldCache.insert(name, f);
    return f;
}

bool TfrxDBDataset::HasField(const QString& field) const
{
    return Field(field) != nullptr;
}

QVariant TfrxDBDataset::Value(const QString& field) const
{
    CheckedDataSet();
    TField* f = Field(field);
    if (!f)
        throw EfrxError(QStringLiteral("Unknown field %1.\"%2\"").arg(UserName(), field));
    return f->Value();
}

QString TfrxDBDataset::DisplayText(const QString& field) const
{
    CheckedDataSet();
    TField* f = Field(field);
    if (!f)
        throw EfrxError(QStringLiteral("Unknown field %1.\"%2\"").arg(UserName(), field));
    return frxShownText(f);
}

void TfrxDBDataset::GetFieldList(QStringList& list)
{
    list.clear();
    if (m_dataSet)
        m_dataSet->Fields().GetFieldNames(list);
}

// Does not look for an existing item of that name; with duplicates, Find returns the first. The
// returned reference may become invalid at the next Add, since the list can move its items.
TfrxParamItem& TfrxParams::Add(const QString& name)
{
    TfrxParamItem item;
    item.Name = name;
    m_items.append(item);
    return m_items.last();
}

TfrxParamItem* TfrxParams::Find(const QString& name)
{
    for (TfrxParamItem& p : m_items)
        if (p.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

TfrxCustomQuery::TfrxCustomQuery(TComponent* owner) : TfrxDBDataset(owner) {}

void TfrxCustomQuery::SetSQL(const QStringList& sql)
{
    m_sql = sql;
    // The hook runs on each assignment, even when the text is the same, and after m_sql is set, so
    // an override sees the new text.
    OnChangeSQL();
}

bool TfrxCustomQuery::Active() const
{
    return DataSet() && DataSet()->Active();
}

void TfrxCustomQuery::SetActive(bool active)
{
    // Closing needs a dataset too: without one this throws for either value, while Active() merely
    // answers false.
    TDataSet* ds = CheckedDataSet();
    if (active)
        ds->Open();
    else
        ds->Close();
}

void TfrxCustomQuery::GetFieldList(QStringList& list)
{
    TfrxDBDataset::GetFieldList(list);
    // An alias has the form name=shown: with "CUST_NO=Customer", the entry CUST_NO is listed as
    // Customer. Entries with no equals sign, or with nothing before it, are ignored. Aliases apply
    // in turn, so a later one can rename the result of an earlier one.
    for (const QString& alias : FieldAliases) {
        const qsizetype eq = alias.indexOf(QLatin1Char('='));
        for (QString& name : list)
            if (eq > 0 && name.compare(alias.left(eq), Qt::CaseInsensitive) == 0)
                name = alias.mid(eq + 1);
    }
}

void TfrxCustomQuery::WriteExtra(QXmlStreamWriter& w) const
{
    const QStringList sql = SQL();
    // The lines are joined with line feeds and split at them again on reading, so a list entry
    // that itself contains a line feed comes back as two entries.
    if (!sql.isEmpty())
        w.writeTextElement(QStringLiteral("SQL"), sql.join(QLatin1Char('\n')));
    for (int i = 0; i < m_params.Count(); ++i) {
        const TfrxParamItem& p = m_params.Items(i);
        w.writeStartElement(QStringLiteral("Param"));
        w.writeAttribute(QStringLiteral("Name"), p.Name);
        // The type is stored as the enum's number, so renumbering TFieldType would change the
        // meaning of saved designs. Unknown types, empty expressions and null or empty values are
        // left out, and a missing attribute reads back as the item's default.
        if (p.DataType != ftUnknown)
            w.writeAttribute(QStringLiteral("DataType"), QString::number(int(p.DataType)));
        if (!p.Expression.isEmpty())
            w.writeAttribute(QStringLiteral("Expression"), p.Expression);
        if (!VarIsEmpty(p.Value) && !VarIsNull(p.Value))
            w.writeAttribute(QStringLiteral("Value"), VarToStr(p.Value));
        w.writeEndElement();
    }
}

bool TfrxCustomQuery::AcceptsExtra(const QString& elementName) const
{
    return elementName == QLatin1String("SQL") || elementName == QLatin1String("Param");
}

void TfrxCustomQuery::ReadExtra(const TfrxXmlNode& node)
{
    if (node.Name == QLatin1String("SQL")) {
        // SetSQL rather than a plain assignment, so OnChangeSQL runs for a loaded query as well.
        SetSQL(node.Text.split(QLatin1Char('\n')));
        return;
    }
    QString name;
    TfrxParamItem item;
    for (const auto& [key, value] : node.Attributes) {
        if (key == QLatin1String("Name"))
            item.Name = value;
        else if (key == QLatin1String("DataType"))
            item.DataType = TFieldType(value.toInt());
        else if (key == QLatin1String("Expression"))
            item.Expression = value;
        else if (key == QLatin1String("Value"))
            item.Value = value;
    }
    // Parameters are appended in file order, one per element. This relies on ReadExtra running on
    // a new object, as Build and Validate do; on a filled one the items would be added to those
    // already there.
    m_params.Add(item.Name) = item;
}

// ---- variables ----

void TfrxVariables::AddCategory(const QString& category)
{
    for (const Item& i : m_items)
        if (i.IsCategory && i.Name == category)
            return;
    // A category is a row in the same list as the variables and carries its own name as Category,
    // which lets AddVariable find the group even while it is empty.
    m_items.append(Item{category, category, QVariant(), true});
}

void TfrxVariables::AddVariable(const QString& category, const QString& name, const QVariant& value)
{
    // Variable names are unique across all categories, ignoring case. An existing variable keeps
    // its place and category and takes only the new value; the category passed in is then neither
    // used nor created.
    for (Item& i : m_items)
        if (!i.IsCategory && i.Name.compare(name, Qt::CaseInsensitive) == 0) {
            i.Value = value;
            return;
        }
    AddCategory(category);
    // After the category's last variable.
    int at = int(m_items.size());
    // The category's own row matches too. With rows A, a1, B, adding a2 to A finds its last match
    // at index 1 and inserts at 2, giving A, a1, a2, B. For a new category, the variable lands
    // right behind the row just appended.
    for (int k = 0; k < m_items.size(); ++k)
        if (m_items[k].Category == category)
            at = k + 1;
    m_items.insert(at, Item{category, name, value, false});
}

bool TfrxVariables::Contains(const QString& name) const
{
    for (const Item& i : m_items)
        if (!i.IsCategory && i.Name.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QVariant TfrxVariables::Value(const QString& name) const
{
    for (const Item& i : m_items)
        if (!i.IsCategory && i.Name.compare(name, Qt::CaseInsensitive) == 0)
            return i.Value;
    // An unknown name gives the same invalid value as a variable stored without one; Contains
    // tells the two apart.
    return QVariant();
}

void TfrxVariables::SetValue(const QString& name, const QVariant& value)
{
    for (Item& i : m_items)
        if (!i.IsCategory && i.Name.compare(name, Qt::CaseInsensitive) == 0) {
            i.Value = value;
            return;
        }
    // Setting does not create a variable, so a misspelt name is reported rather than added.
    throw EfrxError(QStringLiteral("Unknown variable \"%1\"").arg(name));
}

QStringList TfrxVariables::Categories() const
{
    QStringList out;
    for (const Item& i : m_items)
        if (i.IsCategory)
            out << i.Name;
    return out;
}

QStringList TfrxVariables::Names(const QString& category) const
{
    QStringList out;
    for (const Item& i : m_items)
        if (!i.IsCategory && i.Category == category)
            out << i.Name;
    return out;
}

QStringList TfrxPreparedPage::Texts() const
{
    QStringList out;
    for (const TfrxPreparedObject& o : Objects)
        if (!o.IsPicture)
            out << o.Text;
    return out;
}

// ---- report ----

void TfrxReport::TDataSetList::Add(TfrxDataSet* dataSet)
{
    for (const auto& p : m_items)
        if (p == dataSet)
            return;
    m_items.append(dataSet);
}

void TfrxReport::TDataSetList::Remove(TfrxDataSet* dataSet)
{
    m_items.removeAll(QPointer<TfrxDataSet>(dataSet));
}

TfrxReport::TfrxReport(TComponent* AOwner) : TfrxComponent(AOwner, nullptr) {}

TfrxReport::~TfrxReport()
{
    // Frees the owned components while the report's own members still exist; left to the base
    // class destructor, that would happen after m_variables, m_prepared and the rest are gone.
    DestroyComponents();
}

// Returns the direct children that are pages, in tree order, which is also the order they are
// printed in.
QList<TfrxReportPage*> TfrxReport::Pages() const
{
    QList<TfrxReportPage*> out;
    for (TfrxComponent* c : Objects())
        if (auto* p = qobject_cast<TfrxReportPage*>(c))
            out << p;
    return out;
}

QList<TfrxComponent*> TfrxReport::AllObjects() const
{
    QList<TfrxComponent*> out;
    // A std::function because the lambda has to call itself. Each object is listed before its
    // children.
    std::function<void(const TfrxComponent*)> walk = [&](const TfrxComponent* c) {
        for (TfrxComponent* child : c->Objects()) {
            out << child;
            walk(child);
        }
    };
    walk(this);
    return out;
}

void TfrxReport::Clear()
{
    // Works on a copy, because each Free takes the object out of the list being walked.
    const QList<TfrxComponent*> top = Objects();
    for (auto it = top.rbegin(); it != top.rend(); ++it) {
        const QList<TfrxComponent*> all = [&] {
            QList<TfrxComponent*> l;
            std::function<void(TfrxComponent*)> walk = [&](TfrxComponent* c) {
                for (TfrxComponent* child : c->Objects())
                    walk(child);
                // Children are collected before their parent. A parent may own its children, and
                // freeing it first would leave pointers to freed objects in the list.
                l << c;
            };
            walk(*it);
            return l;
        }();
        for (TfrxComponent* c : all)
            c->Free();
    }
    // Returns the stored state to that of a new design. Registered datasets, declared functions,
    // engine options and the report's name stay as they are.
    m_variables.Clear();
    m_scriptLanguage = QStringLiteral("PascalScript");
    m_prepared.clear();
}

TfrxDataSet* TfrxReport::GetDataSet(const QString& userName) const
{
    // Datasets registered in the list come first and win over a dataset of the same user name
    // among the report's own children. Entries are tested for null before use.
    for (int i = 0; i < m_dataSets.Count(); ++i) {
        TfrxDataSet* p = m_dataSets.Items(i);
        if (p && p->UserName().compare(userName, Qt::CaseInsensitive) == 0)
            return p;
    }
    for (TfrxComponent* c : Objects())
        if (auto* ds = qobject_cast<TfrxDataSet*>(c))
            if (ds->UserName().compare(userName, Qt::CaseInsensitive) == 0)
                return ds;
    return nullptr;
}

void TfrxReport::AddFunction(const QString& declaration, const QString& category, const QString& description)
{
    // Takes the name from the declaration and ignores the rest: "function Total(A: Double):
    // Double" gives Total. The expression is compiled once, on the first call.
    static const QRegularExpression re(
        QStringLiteral("^\\s*(?:function|procedure)?\\s*([A-Za-z_][A-Za-z0-9_]*)"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(declaration);
    if (!m.hasMatch())
        throw EfrxError(QStringLiteral("Bad function declaration \"%1\"").arg(declaration));
    const QString name = m.captured(1);
    for (Function& f : m_functions)
        if (f.Name.compare(name, Qt::CaseInsensitive) == 0) {
            // Declaring a name again, in any case, replaces the entry in place, so each name is
            // listed once.
            f = Function{name, declaration, category, description};
            return;
        }
    m_functions.append(Function{name, declaration, category, description});
}

bool TfrxReport::HasFunction(const QString& name) const
{
    for (const Function& f : m_functions)
        if (f.Name.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The evaluation context of a report: its datasets, variables and functions.
class TfrxReport::Engine : public TfrxExpressionContext {
public:
    // Calc and PrepareReport each make their own engine, so the caches below last for one
    // calculation or one run and do not outlive the objects they point to by design changes
    // between runs.
    explicit Engine(TfrxReport& report) : r(report) {}

    QVariant FieldValue(const QString& dataSet, const QString& field) override
    {
        TfrxDataSet* ds = r.GetDataSet(dataSet);
        if (!ds)
            throw EfrxError(QStringLiteral("Unknown dataset \"%1\"").arg(dataSet));
        if (!ds->HasField(field))
            throw EfrxError(QStringLiteral("Unknown field %1.\"%2\"").arg(dataSet, field));
        return ds->Value(field);
    }

    bool FieldText(const QString& dataSet, const QString& field, QString& text) override
    {
        TfrxDataSet* ds = r.GetDataSet(dataSet);
        // Unlike FieldValue, an unknown dataset or field gives false here, and the caller decides
        // what that means.
        return ds && ds->FieldText(field, text);
    }

    QVariant VariableValue(const QString& name) override
    {
        QVariant value;
        // The handler is asked first, so its answer overrides a stored variable of the same name.
        // Leaving value unassigned passes the request on to m_variables.
        if (r.OnGetValue)
            r.OnGetValue(name, value);
        if (value.isValid())
            return value;
        if (r.m_variables.Contains(name))
            return r.m_variables.Value(name);
        throw EfrxError(QStringLiteral("Unknown variable \"%1\"").arg(name));
    }

    QVariant CallFunction(const QString& name, const QVariantList& args) override
    {
        for (const Function& f : r.m_functions)
            if (f.Name.compare(name, Qt::CaseInsensitive) == 0) {
                if (!r.OnUserFunction)
                    throw EfrxError(QStringLiteral("No handler answers the function \"%1\"").arg(name));
                // The handler gets the declared spelling, not the one used in the expression: a
                // function declared as Total and called as TOTAL arrives as Total.
                return r.OnUserFunction(f.Name, args);
            }
        throw EfrxError(QStringLiteral("Unknown function \"%1\"").arg(name));
    }

    // ---- layout ----

    struct Placed {
        TfrxMemoView* memo;
        QString text;
        double height;
    };

    // The picture a picture object draws now: its field's blob, else the
    // stored one. A field that holds no picture draws nothing.
    QImage PictureOf(TfrxPictureView* v)
    {
        // Records the object being evaluated before anything can throw or call a handler. MemoText
        // does the same.
        r.m_curObject = v->Name();
        if (v->DataField().isEmpty())
            return v->Picture();
        TfrxDataSet* ds = r.GetDataSet(v->DataSetName());
        if (!ds)
            throw EfrxError(QStringLiteral("Unknown dataset \"%1\" (picture %2)").arg(v->DataSetName(), v->Name()));
        if (!ds->HasField(v->DataField()))
            throw EfrxError(QStringLiteral("Unknown field %1.\"%2\" (picture %3)")
                                .arg(v->DataSetName(), v->DataField(), v->Name()));
        const QVariant value = ds->Value(v->DataField());
        QImage image;
        // Bytes that cannot be decoded leave the image null, so one bad record prints an empty
        // picture instead of stopping the report. An unknown dataset or field is a design error
        // and does stop it.
        if (!VarIsNull(value) && !VarIsEmpty(value))
            image.loadFromData(value.toByteArray());
        return image;
    }

    QString MemoText(TfrxMemoView* m)
    {
        r.m_curObject = m->Name();
        // Literal text wins: the data field is used only when the memo's text is empty.
        if (m->Text().isEmpty() && !m->DataField().isEmpty()) {
            const QString dsName = m->DataSetName();
            // The lookup by name is done once per memo and run, because this runs for each memo on
            // each row. A dataset registered under the same name during the run is therefore not
            // picked up.
            auto known = m_memoDataSet.find(m);
            TfrxDataSet* ds = known != m_memoDataSet.end() ? known->second : r.GetDataSet(dsName);
            if (known == m_memoDataSet.end())
                m_memoDataSet.emplace(m, ds);
            if (!ds)
                throw EfrxError(QStringLiteral("Unknown dataset \"%1\" (memo %2)").arg(dsName, m->Name()));
            QString text;
            // Also serves as the test that the field exists, and so comes before the format is
            // considered; Value() below can then rely on the field.
            if (!ds->FieldText(m->DataField(), text))
                throw EfrxError(QStringLiteral("Unknown field %1.\"%2\" (memo %3)")
                                    .arg(dsName, m->DataField(), m->Name()));
            // The memo's own format replaces the field's display format and is applied to the raw
            // value, not to the text already formatted.
            if (!m->DisplayFormat().isEmpty())
                return frxFormatValue(m->DisplayFormat(), ds->Value(m->DataField()));
            return text;
        }
        return frxExpandText(m->Text(), *this, m->DisplayFormat());
    }

    static QFont Font(const QString& name, double size, int style)
    {
        QFont f(name);
        // A size of zero or less falls back to 10 points, since Qt requires a positive point size.
        f.setPointSizeF(size > 0 ? size : 10);
        f.setBold(style & fsBold);
        f.setItalic(style & fsItalic);
        f.setUnderline(style & fsUnderline);
        return f;
    }

    // Font metrics of a memo, with the advance of every Latin-1 character
    // kept for the quick one-line check.
    struct Metrics {
        std::unique_ptr<QFontMetricsF> fm;
        double advance[256];
    };

    // Two caches: one per font, which owns the metrics, and one per memo, which saves building a
    // font and its key for each row. A memo's font is read once per run, so changing it during the
    // run does not affect its measuring.
    Metrics& MetricsOf(TfrxMemoView* m)
    {
        auto byMemo = m_memoMetrics.find(m);
        if (byMemo != m_memoMetrics.end())
            return *byMemo->second;
        // Qt font metrics need a QGuiApplication. Only memos that stretch are measured, so a
        // report without them can be prepared in a console program.
        if (!QGuiApplication::instance())
            throw EfrxError(QStringLiteral("Laying out a stretched memo needs a GUI application"));
        const QFont font = Font(m->FontName(), m->FontSize(), m->FontStyle());
        const QString key = font.key();
        auto it = m_metrics.find(key);
        if (it == m_metrics.end()) {
            auto metrics = std::make_unique<Metrics>();
            metrics->fm = std::make_unique<QFontMetricsF>(font, frxPaintDevice());
            for (int c = 0; c < 256; ++c)
                metrics->advance[c] = metrics->fm->horizontalAdvance(QChar(c));
            it = m_metrics.emplace(key, std::move(metrics)).first;
        }
        // The raw pointer stays valid because the metrics live behind a unique_ptr and entries are
        // not removed while the engine exists.
        m_memoMetrics.emplace(m, it->second.get());
        return *it->second;
    }

    double TextHeight(TfrxMemoView* m, const QString& text)
    {
        Metrics& metrics = MetricsOf(m);
        const QFontMetricsF& fm = *metrics.fm;
        // The gap is taken off both sides, and the floor of 1 keeps a very narrow memo from giving
        // the wrapping a zero or negative width.
        const double avail = std::max(1.0, m->Width() - 2 * frxMemoGap);
        const double line = fm.height() + 2 * frxMemoGap;
        // Sum of the characters' own advances; kerning moves a line's width
        // by far less than the margins allowed here, so only texts near the
        // edge are measured exactly.
        double sum = 0;
        bool simple = true;
        for (const QChar c : text) {
            if (c.unicode() >= 256 || c == QLatin1Char('\n') || c == QLatin1Char('\r') ||
                c == QLatin1Char('\t')) {
                simple = false;
                break;
            }
            sum += metrics.advance[c.unicode()];
        }
        // With avail 200, a sum of 170 is within 180 and counts as one line unmeasured. A sum of
        // 190 gets the exact measurement and is one line if that is at most 200. A sum of 230 is
        // past 220 and goes straight to word wrapping.
        if (simple && sum <= avail * 0.9)
            return line;
        if (simple && sum < avail * 1.1 && fm.horizontalAdvance(text) <= avail)
            return line;
        // The width is fixed and the height practically unlimited, so the returned rectangle is as
        // tall as the wrapped text needs.
        return fm.boundingRect(QRectF(0, 0, avail, 1e6), Qt::TextWordWrap, text).height() + 2 * frxMemoGap;
    }

    // Evaluates and sizes the band's memos for the current row and returns the band's height
    // through the parameter. That height starts at the designed one and grows only for a stretched
    // band. Pictures do not take part in it.
    QList<Placed> LayBand(TfrxBand* band, double& height)
    {
        QList<Placed> out;
        out.reserve(band->Objects().size());
        height = band->Height();
        for (TfrxComponent* c : band->Objects()) {
            auto* m = qobject_cast<TfrxMemoView*>(c);
            if (!m)
                continue;
            Placed p{m, MemoText(m), m->Height()};
            if (m->StretchMode() != TfrxStretchMode::smDontStretch)
                p.height = std::max(m->Height(), TextHeight(m, p.text));
            if (band->Stretched())
                height = std::max(height, m->Top() + p.height);
            out << p;
        }
        // A second pass, because the final height is known only after all memos are measured. In a
        // stretched band of height 20 where one memo at top 0 grows to 50, an smMaxHeight memo at
        // top 5 becomes at least 45 high.
        for (Placed& p : out)
            if (p.memo->StretchMode() == TfrxStretchMode::smMaxHeight)
                p.height = std::max(p.height, height - p.memo->Top());
        return out;
    }

    void NewPage(TfrxReportPage* page)
    {
        // Tested before the page is added. Pages kept from an earlier run count as well when
        // PrepareReport was told not to clear them. Zero or less means no limit.
        if (r.m_engineOptions.MaxPages > 0 && r.m_prepared.size() >= r.m_engineOptions.MaxPages)
            throw EfrxError(
                QStringLiteral("The report needs more than %1 pages").arg(r.m_engineOptions.MaxPages));
        TfrxPreparedPage p;
        p.PaperWidth = page->PaperWidth();
        p.PaperHeight = page->PaperHeight();
        p.LeftMargin = page->LeftMargin();
        p.TopMargin = page->TopMargin();
        p.RightMargin = page->RightMargin();
        p.BottomMargin = page->BottomMargin();
        r.m_prepared.append(std::move(p));
        m_y = 0;
        m_headerBottom = 0;
        // The title is printed once per design page, above the headers of its first printed page.
        // Pages that follow through overflow get only the headers.
        if (!m_titled.contains(page)) {
            m_titled.insert(page);
            for (TfrxComponent* c : page->Objects())
                if (auto* t = qobject_cast<TfrxReportTitle*>(c))
                    Output(page, t);
        }
        for (TfrxComponent* c : page->Objects())
            if (auto* h = qobject_cast<TfrxHeader*>(c))
                Output(page, h);
        // Marks where the page's data area begins; Output compares m_y with it to tell whether a
        // data band has been placed yet.
        m_headerBottom = m_y;
    }

    void Output(TfrxReportPage* page, TfrxBand* band)
    {
        double height = 0;
        // The band is laid out before the page break is decided, because its height depends on the
        // text. Its memos are thus evaluated before the headers of the page it may move to.
        const QList<Placed> placed = LayBand(band, height);
        // Paper sizes and margins are in millimetres; multiplying by fr1mm brings them to the
        // units the bands and objects use.
        const double usable = (page->PaperHeight() - page->TopMargin() - page->BottomMargin()) * fr1mm;
        // Titles and headers do not break the page, since NewPage itself prints them and would
        // call itself without end. The m_y test keeps a band taller than the page from breaking
        // again: with usable 1000 and headers down to 50, a band of 30 at 980 moves on, while one
        // of 1200 at 50 stays.
        if (!qobject_cast<TfrxHeader*>(band) && !qobject_cast<TfrxReportTitle*>(band) && m_y + height > usable &&
            m_y > m_headerBottom) {
            NewPage(page);
        }
        // Taken after the possible NewPage, both to get the new page and because appending to
        // m_prepared can invalidate an earlier reference.
        TfrxPreparedPage& out = r.m_prepared.last();
        const double x0 = page->LeftMargin() * fr1mm + band->Left();
        // The vertical place comes from m_y alone. The band's designed Top is not used, so bands
        // stack in the order they are printed.
        const double y0 = page->TopMargin() * fr1mm + m_y;
        for (const Placed& p : placed) {
            TfrxPreparedObject o;
            o.Name = p.memo->Name();
            o.Rect = QRectF(x0 + p.memo->Left(), y0 + p.memo->Top(), p.memo->Width(), p.height);
            o.Text = p.text;
            o.FontName = p.memo->FontName();
            o.FontSize = p.memo->FontSize();
            o.FontStyle = p.memo->FontStyle();
            o.HAlign = p.memo->HAlign();
            o.VAlign = p.memo->VAlign();
            out.Objects.append(std::move(o));
        }
        // Pictures follow all the band's memos in the prepared page, whatever their order in the
        // design. They keep their designed size even when the band stretches.
        for (TfrxComponent* c : band->Objects()) {
            auto* v = qobject_cast<TfrxPictureView*>(c);
            if (!v)
                continue;
            TfrxPreparedObject o;
            o.Name = v->Name();
            o.Rect = QRectF(x0 + v->Left(), y0 + v->Top(), v->Width(), v->Height());
            o.IsPicture = true;
            o.Picture = PictureOf(v);
            o.KeepAspectRatio = v->KeepAspectRatio();
            o.Center = v->Center();
            out.Objects.append(std::move(o));
        }
        m_y += height;
    }

    void Run()
    {
        for (TfrxComponent* c : r.Objects())
            if (auto* q = qobject_cast<TfrxCustomQuery*>(c)) {
                // Called for each query, open or not, and before the Active test, so the hook may
                // still open or close the query.
                q->BeforeStartReport();
                if (!q->Active()) {
                    // Parameters have to be set before the query opens. A query that is already
                    // open keeps its rows and its present parameters.
                    q->UpdateParams();
                    q->SetActive(true);
                }
            }
        for (TfrxReportPage* page : r.Pages()) {
            // Each design page starts a new printed page, so title and headers appear even when
            // its datasets have no rows.
            NewPage(page);
            for (TfrxComponent* c : page->Objects()) {
                auto* band = qobject_cast<TfrxMasterData*>(c);
                if (!band)
                    continue;
                TfrxDataSet* ds = r.GetDataSet(band->DataSetName());
                if (!ds)
                    throw EfrxError(QStringLiteral("Unknown dataset \"%1\" (band %2)")
                                        .arg(band->DataSetName(), band->Name()));
                ds->Open();
                // Moves the real dataset through its rows. The memos read the current row, so a
                // second band on the same dataset starts again from the first one.
                for (ds->First(); !ds->Eof(); ds->Next())
                    Output(page, band);
            }
        }
        r.m_curObject.clear();
    }

private:
    TfrxReport& r;
    // Both are measured down from the top margin and start again at zero on each new page.
    double m_y = 0, m_headerBottom = 0;
    QSet<TfrxReportPage*> m_titled;
    std::map<QString, std::unique_ptr<Metrics>> m_metrics;
    std::map<TfrxMemoView*, Metrics*> m_memoMetrics;
    std::map<TfrxMemoView*, TfrxDataSet*> m_memoDataSet;
};

QVariant TfrxReport::Calc(const QString& expression)
{
    Engine engine(*this);
    // Fields are read from the datasets' current rows; nothing is opened or moved here, so that
    // has to be done beforehand.
    return frxEvaluate(expression, engine);
}

bool TfrxReport::PrepareReport(bool clearLastReport)
{
    if (clearLastReport)
        m_prepared.clear();
    try {
        Engine(*this).Run();
    } catch (...) {
        // A failed run leaves no partial result. This also drops pages kept from an earlier run,
        // even when clearLastReport is false.
        m_prepared.clear();
        m_curObject.clear();
        throw;
    }
    // Failure is reported by exception, so the result is true whenever the call returns.
    return true;
}

void TfrxReport::ShowReport(bool clearLastReport)
{
    PrepareReport(clearLastReport);
    ShowPreparedReport();
}

void TfrxReport::ShowPreparedReport()
{
    std::unique_ptr<TfrxPreviewForm> form(TForm::Create<TfrxPreviewForm>(this));
    m_previewForm = form.get();
    try {
        if (OnPreview)
            OnPreview(this);
        form->BuildButtons();
        form->ShowModal();
    } catch (...) {
        // The form is destroyed when this function ends, so the pointer is reset on the exception
        // path as well as on the normal one.
        m_previewForm = nullptr;
        throw;
    }
    m_previewForm = nullptr;
}

bool TfrxReport::DesignReport()
{
    std::unique_ptr<TfrxDesignerForm> form(TForm::Create<TfrxDesignerForm>(this));
    // Set only while the designer is open; both ways out reset it, so an exception cannot leave
    // the report marked as being designed.
    m_designing = true;
    int result = 0;
    try {
        result = form->ShowModal();
    } catch (...) {
        m_designing = false;
        throw;
    }
    m_designing = false;
    return result == mrOk;
}

// ---- stored form ----

namespace {

QString PropertyText(const QMetaProperty& p, const QVariant& v)
{
    // Enums are stored by key name, so renumbering an enum keeps saved designs readable, while
    // renaming a key does not.
    if (p.isEnumType())
        return QString::fromLatin1(p.enumerator().valueToKey(v.toInt()));
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    return v.toString();
}

// The counterpart of PropertyText. Returns false when the text does not fit the type or the type
// is not supported; out may have been written even then, so it counts only when the result is
// true.
bool PropertyValue(const QMetaProperty& p, const QString& text, QVariant& out)
{
    if (p.isEnumType()) {
        bool ok = false;
        const int v = p.enumerator().keyToValue(text.toLatin1().constData(), &ok);
        out = v;
        return ok;
    }
    switch (p.typeId()) {
        case QMetaType::Bool:
            // The spelling has to match exactly: "true" or "1" is refused rather than read as
            // False.
            if (text != QLatin1String("True") && text != QLatin1String("False"))
                return false;
            out = text == QLatin1String("True");
            return true;
        case QMetaType::Double: {
            bool ok = false;
            out = text.toDouble(&ok);
            return ok;
        }
        case QMetaType::Int: {
            bool ok = false;
            out = text.toInt(&ok);
            return ok;
        }
        case QMetaType::LongLong: {
            bool ok = false;
            out = text.toLongLong(&ok);
            return ok;
        }
        case QMetaType::QString:
            out = text;
            return true;
        default:
            return false;
    }
}

bool Stored(const QMetaProperty& p)
{
    // objectName is QObject's own property. Names are stored through the Name property, so it is
    // kept out of the file and refused when reading.
    return p.isWritable() && qstrcmp(p.name(), "objectName") != 0;
}

void WriteObject(QXmlStreamWriter& w, const TfrxComponent* c)
{
    const QString cls = c->ClassName();
    // Checked when saving because loading creates objects through the registry and could not
    // rebuild this one.
    if (!frxIsRegisteredClass(cls))
        throw EfrxError(
            QStringLiteral("The object %1 of class %2 cannot be stored: the class is not registered")
                .arg(c->Name(), cls));
    w.writeStartElement(cls);
    // A new object without a parent supplies the defaults, and only properties that differ from
    // them are written. Changing a default in a constructor therefore changes what existing
    // designs mean wherever that property was left out.
    std::unique_ptr<TfrxComponent> defaults(Registry().at(cls)(nullptr));
    const QMetaObject* mo = c->metaObject();
    for (int i = 0; i < mo->propertyCount(); ++i) {
        const QMetaProperty p = mo->property(i);
        if (!Stored(p))
            continue;
        const QVariant v = p.read(c);
        if (v == p.read(defaults.get()))
            continue;
        w.writeAttribute(QString::fromLatin1(p.name()), PropertyText(p, v));
    }
    // Has to follow the property loop, since QXmlStreamWriter accepts attributes only directly
    // after the start of an element.
    c->WriteExtra(w);
    for (const TfrxComponent* child : c->Objects())
        WriteObject(w, child);
    w.writeEndElement();
}

// Deeper than any design the designer makes (report, page, band, object and
// a few containers), shallow enough that reading, checking and building a
// design, one call per level each, stays far from the end of the stack.
constexpr int kfrxMaxNesting = 64;

TfrxXmlNode ReadNode(QXmlStreamReader& r, int depth = 1)
{
    // The outermost element counts as level 1, so level 64 is still read and level 65 is refused.
    if (depth > kfrxMaxNesting)
        throw EfrxError(QStringLiteral("The report design is nested deeper than %1 levels").arg(kfrxMaxNesting));
    TfrxXmlNode n;
    n.Name = r.name().toString();
    for (const auto& a : r.attributes())
        n.Attributes.append({a.name().toString(), a.value().toString()});
    // Expects the reader on a start element and leaves it on the matching end element. Each nested
    // call consumes its own end, so the end seen here is this node's. Malformed XML makes atEnd()
    // true and yields a partial node, which the caller must reject through hasError().
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement())
            n.Children.append(ReadNode(r, depth + 1));
        else if (r.isCharacters() && !r.isWhitespace())
            n.Text += r.text();
        else if (r.isEndElement())
            break;
    }
    return n;
}

[[noreturn]] void Refuse(const QString& why)
{
    throw EfrxError(QStringLiteral("The stream is not a report of this program: %1").arg(why));
}

// Checks a design object's element (and its children) against the classes
// and properties it names, before anything is built.
void Validate(const TfrxXmlNode& n, QSet<QString>& names)
{
    if (!frxIsRegisteredClass(n.Name))
        Refuse(QStringLiteral("unknown object class \"%1\"").arg(n.Name));
    // The probe has no parent, so it stays outside the report, and it is freed when this call
    // ends.
    std::unique_ptr<TfrxComponent> probe(Registry().at(n.Name)(nullptr));
    const QMetaObject* mo = probe->metaObject();
    for (const auto& [key, value] : n.Attributes) {
        const int idx = mo->indexOfProperty(key.toLatin1().constData());
        QVariant v;
        // Properties that saving would not write are refused too, which lets Build write each
        // attribute without asking again.
        if (idx < 0 || !Stored(mo->property(idx)))
            Refuse(QStringLiteral("unknown property \"%1\" of %2").arg(key, n.Name));
        if (!PropertyValue(mo->property(idx), value, v))
            Refuse(QStringLiteral("bad value \"%1\" for %2.%3").arg(value, n.Name, key));
        if (key == QLatin1String("Name")) {
            if (!TComponent::IsValidIdent(value))
                Refuse(QStringLiteral("\"%1\" is not a valid object name").arg(value));
            // One set is shared by all objects of the design and holds lower-case names, so Memo1
            // and MEMO1 clash even on different pages. Objects without a name are not entered.
            if (names.contains(value.toLower()))
                Refuse(QStringLiteral("the name \"%1\" is used twice").arg(value));
            names.insert(value.toLower());
        }
    }
    for (const TfrxXmlNode& child : n.Children) {
        if (probe->AcceptsExtra(child.Name)) {
            // Read once into the probe, so bad content is refused before
            // the report is touched.
            probe->ReadExtra(child);
            continue;
        }
        Validate(child, names);
    }
}

// Relies on Validate having accepted the same node: the class lookup, the property index and the
// conversion are not tested again here.
void Build(const TfrxXmlNode& n, TfrxComponent* parent)
{
    TfrxComponent* c = Registry().at(n.Name)(parent);
    const QMetaObject* mo = c->metaObject();
    for (const auto& [key, value] : n.Attributes) {
        const QMetaProperty p = mo->property(mo->indexOfProperty(key.toLatin1().constData()));
        QVariant v;
        PropertyValue(p, value, v);
        if (qstrcmp(p.name(), "Name") == 0)
            c->SetName(value);  // raises for a duplicate name
        else
            p.write(c, v);
    }
    // Properties are set before extra content and children, so both meet an object that already
    // has its name and settings.
    for (const TfrxXmlNode& child : n.Children) {
        if (c->AcceptsExtra(child.Name))
            c->ReadExtra(child);
        else
            Build(child, c);
    }
}

}  // namespace

void TfrxReport::SaveToStream(QIODevice* stream) const
{
    // Built whole first, so a refused object leaves the stream untouched.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QXmlStreamWriter w(&buffer);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeStartElement(kRoot);
    w.writeAttribute(QStringLiteral("Format"), kFormat);
    w.writeAttribute(QStringLiteral("Version"), kVersion);
    // The name and a script language other than PascalScript are written only when set;
    // LoadFromStream starts from the same defaults.
    if (!Name().isEmpty())
        w.writeAttribute(QStringLiteral("Name"), Name());
    if (m_scriptLanguage != QLatin1String("PascalScript"))
        w.writeAttribute(QStringLiteral("ScriptLanguage"), m_scriptLanguage);
    if (!m_variables.m_items.isEmpty()) {
        w.writeStartElement(QStringLiteral("Variables"));
        // Categories and variables are written as one flat sequence. A variable belongs to the
        // last category before it, so the list order must be kept.
        for (const TfrxVariables::Item& i : m_variables.m_items) {
            if (i.IsCategory) {
                w.writeEmptyElement(QStringLiteral("Category"));
                w.writeAttribute(QStringLiteral("Name"), i.Name);
            } else {
                w.writeEmptyElement(QStringLiteral("Variable"));
                w.writeAttribute(QStringLiteral("Name"), i.Name);
                // Values are stored as text: a variable holding the number 5 is loaded as the
                // string "5". Null and empty values have no attribute and load as invalid.
                if (!VarIsEmpty(i.Value) && !VarIsNull(i.Value))
                    w.writeAttribute(QStringLiteral("Value"), VarToStr(i.Value));
            }
        }
        w.writeEndElement();
    }
    for (const TfrxComponent* c : Objects())
        WriteObject(w, c);
    w.writeEndElement();
    w.writeEndDocument();
    // A short write counts as a failure too, not only an error result.
    if (stream->write(bytes) != bytes.size())
        throw EInOutError(QStringLiteral("Cannot write the report: %1").arg(stream->errorString()));
}

void TfrxReport::LoadFromStream(QIODevice* stream)
{
    QXmlStreamReader r(stream);
    TfrxXmlNode root;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            root = ReadNode(r);
            break;
        }
    }
    // Reads past the root to the end of the stream, so malformed content after the design is
    // noticed as well.
    while (!r.atEnd() && !r.hasError())
        r.readNext();
    // Tested before the root is looked at, because ReadNode returns what it has when the XML
    // breaks off.
    if (r.hasError())
        Refuse(r.errorString());
    if (root.Name != kRoot)
        Refuse(root.Name.isEmpty() ? QStringLiteral("it is empty")
                                   : QStringLiteral("its root is \"%1\"").arg(root.Name));
    QString format, version, name, language = QStringLiteral("PascalScript");
    for (const auto& [key, value] : root.Attributes) {
        if (key == QLatin1String("Format"))
            format = value;
        else if (key == QLatin1String("Version"))
            version = value;
        else if (key == QLatin1String("Name"))
            name = value;
        else if (key == QLatin1String("ScriptLanguage"))
            language = value;
        else
            Refuse(QStringLiteral("unknown report attribute \"%1\"").arg(key));
    }
    if (format != kFormat)
        Refuse(QStringLiteral("format \"%1\"").arg(format));
    if (version != kVersion)
        Refuse(QStringLiteral("version \"%1\" is not supported").arg(version));
    // Everything up to Clear() goes into local variables, so a refusal in this part leaves the
    // current report untouched.
    TfrxVariables vars;
    QString category;
    QList<const TfrxXmlNode*> objects;
    QSet<QString> names;
    for (const TfrxXmlNode& n : root.Children) {
        if (n.Name == QLatin1String("Variables")) {
            for (const TfrxXmlNode& v : n.Children) {
                QString vname, vvalue;
                // Tells an empty Value attribute from a missing one: the first gives an empty
                // string, the second an invalid value.
                bool hasValue = false;
                for (const auto& [key, value] : v.Attributes) {
                    if (key == QLatin1String("Name"))
                        vname = value;
                    else if (key == QLatin1String("Value")) {
                        vvalue = value;
                        hasValue = true;
                    }
                }
                if (v.Name == QLatin1String("Category")) {
                    category = vname;
                    vars.AddCategory(vname);
                } else if (v.Name == QLatin1String("Variable")) {
                    vars.AddVariable(category, vname, hasValue ? QVariant(vvalue) : QVariant());
                } else {
                    Refuse(QStringLiteral("unknown element \"%1\" in the variables").arg(v.Name));
                }
            }
        } else {
            Validate(n, names);
            // Pointers into root.Children, which is not changed again before Build uses them.
            objects << &n;
        }
    }
    // The stream is ours and sound: only now is the report replaced.
    const QByteArray before = [&] {
        QBuffer b;
        b.open(QIODevice::WriteOnly);
        // Keeps the current design in its stored form for the way back. If it cannot be stored,
        // this throws before Clear() and nothing is lost.
        SaveToStream(&b);
        return b.data();
    }();
    Clear();
    BeginLoading();
    try {
        for (const TfrxXmlNode* n : objects)
            Build(*n, this);
        m_variables = vars;
        m_scriptLanguage = language;
        // The stored name is taken only by a report that has none, so a report already named in
        // the program keeps its name.
        if (!name.isEmpty() && Name().isEmpty())
            SetName(name);
    } catch (const Exception& e) {
        // Two objects with one name: put the report back as it was.
        Clear();
        // Ends this loading phase first, since the nested LoadFromStream opens and closes one of
        // its own.
        EndLoading();
        QBuffer b;
        b.setData(before);
        b.open(QIODevice::ReadOnly);
        LoadFromStream(&b);
        // The old design is back by now, and the caller still learns why the new one was refused.
        Refuse(e.Message());
    }
    EndLoading();
}

void TfrxReport::SaveToFile(const QString& fileName) const
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // Goes through memory, so a design that cannot be stored throws before frxWriteFile is called.
    SaveToStream(&buffer);
    frxWriteFile(fileName, buffer.data());
}

void TfrxReport::LoadFromFile(const QString& fileName)
{
    // The path is mapped before opening, while the error message shows the name as the caller gave
    // it.
    QFile f(MapWindowsPath(fileName));
    if (!f.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Cannot open the report \"%1\"").arg(fileName));
    LoadFromStream(&f);
}
