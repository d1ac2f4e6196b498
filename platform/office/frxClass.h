#pragma once
// The report engine: a small engine of our own with the class names the
// screens use (TfrxReport, TfrxReportPage, TfrxHeader, TfrxMasterData,
// TfrxMemoView, TfrxDBDataset, TfrxCustomQuery).
//
// Objects. A TfrxReport owns (TComponent owner) every object of its design:
// pages, bands, memos and the queries added to it, so "the components the
// report owns" are exactly its design objects and their names are unique in
// the report. Besides ownership each object has a parent in the design tree
// (report > page > band > memo) kept in Objects(). Positions and sizes are in
// report units, 3.7795 per millimetre (96 per inch); page sizes and margins
// are in millimetres.
//
// Data. Report datasets are found by their UserName without case: the
// datasets registered with DataSets().Add (they may live anywhere, such as on
// a form) and the report datasets the report owns. A master band names its
// dataset; a memo's text holds expressions in brackets (see
// frxExpression.h): [Dataset."FIELD"], [Variable], [Function(args)] and
// arithmetic. A memo with a data field and an empty text shows that field.
// Variables are asked first of OnGetValue (a handler that leaves the value
// Empty does not answer), then of Variables(); functions must be declared
// with AddFunction and are answered by OnUserFunction, names matched without
// case.
//
// PrepareReport lays the design out into PreparedPages(): per design page,
// its header bands at the top of every output page and each master band once
// per row of its dataset from the first row; a band that does not fit below
// what the page already holds starts a new page. A memo with StretchMode
// smActualHeight grows to its word-wrapped text, smMaxHeight also to its
// band's height; a Stretched band grows to its tallest memo. Before laying
// out, every query of the report gets BeforeStartReport and, when closed,
// UpdateParams and Open. Any unknown dataset, field, variable or function,
// or a bad expression, raises EfrxError naming it; the prepared pages are
// then empty and nothing is shown.
//
// Output. ShowReport prepares and shows the preview form (modal, through the
// dialog service; OnPreview runs once the form exists and before it shows, so
// a handler can set its border icons and caption or take buttons out of
// PreviewOptions). DesignReport shows the designer form. Export writes the
// prepared pages to PNG, PDF or DOCX (see frxExport.h).
//
// Stored form. SaveToStream writes our own XML: the root element
// "OstrakReport" carries Format="ostrak-report" and Version="1", then the
// report's variables and every design object with its properties, default
// values omitted and child objects nested; an object whose class is not
// registered (frxRegisterClass) cannot be stored and raises EfrxError with
// nothing written. LoadFromStream reads the whole
// stream first; a stream that is not ours, of another version, naming an
// unknown class or property, badly formed, or nested deeper than 64
// elements raises EfrxError and leaves the report as it was. The registered datasets, functions and handlers are not
// part of the stored form and stay as they are across a load.

#include <QHash>
#include <QIODevice>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

#include "platform/core/Component.h"
#include "platform/db/DB.h"
#include "platform/office/frxExpression.h"
#include "platform/ui/Graphics.h"

class TfrxReport;
class TfrxPreviewForm;
class QXmlStreamWriter;

inline constexpr double fr1mm = 3.7795;
inline constexpr double fr1cm = 37.795;

// A memo keeps its font style as the bits of the platform's TFontStyle
// (fsBold | fsItalic | fsUnderline), so the same names serve reports and
// controls; these operators mix the bits with the style names.
inline constexpr int operator|(TFontStyle a, TFontStyle b) { return int(a) | int(b); }
inline constexpr int operator|(int a, TFontStyle b) { return a | int(b); }
inline constexpr int operator&(int a, TFontStyle b) { return a & int(b); }
inline constexpr int operator~(TFontStyle a) { return ~int(a); }
inline constexpr bool operator==(int a, TFontStyle b) { return a == int(b); }

class TfrxEnums {
    Q_GADGET
public:
    enum class TfrxHAlign { haLeft, haRight, haCenter, haBlock };
    Q_ENUM(TfrxHAlign)
    enum class TfrxVAlign { vaTop, vaBottom, vaCenter };
    Q_ENUM(TfrxVAlign)
    enum class TfrxStretchMode { smDontStretch, smActualHeight, smMaxHeight };
    Q_ENUM(TfrxStretchMode)
    enum class TPrinterOrientation { poPortrait, poLandscape };
    Q_ENUM(TPrinterOrientation)
};
using TfrxHAlign = TfrxEnums::TfrxHAlign;
using TfrxVAlign = TfrxEnums::TfrxVAlign;
using TfrxStretchMode = TfrxEnums::TfrxStretchMode;
using TPrinterOrientation = TfrxEnums::TPrinterOrientation;

// An element of the stored form, as read, before it becomes an object.
struct TfrxXmlNode {
    QString Name;
    QList<QPair<QString, QString>> Attributes;
    QString Text;
    QList<TfrxXmlNode> Children;
};

class TfrxComponent : public TComponent {
    Q_OBJECT
    Q_PROPERTY(double Left READ Left WRITE SetLeft)
    Q_PROPERTY(double Top READ Top WRITE SetTop)
    Q_PROPERTY(double Width READ Width WRITE SetWidth)
    Q_PROPERTY(double Height READ Height WRITE SetHeight)
public:
    // The object joins the parent's objects and is owned by the parent's
    // report (by the parent itself when that is the report).
    explicit TfrxComponent(TfrxComponent* parent);
    // A free object (a report, or a dataset on a form).
    explicit TfrxComponent(TComponent* owner, std::nullptr_t);
    ~TfrxComponent() override;

    TfrxComponent* Parent() const { return m_parent; }
    void SetParent(TfrxComponent* parent);
    const QList<TfrxComponent*>& Objects() const { return m_objects; }
    // The report the object belongs to (itself for a report), or null.
    virtual TfrxReport* Report() const;
    // The object named so in this object's subtree, or null.
    TfrxComponent* FindObject(const QString& name) const;

    double Left() const { return m_left; }
    void SetLeft(double v) { m_left = v; }
    double Top() const { return m_top; }
    void SetTop(double v) { m_top = v; }
    double Width() const { return m_width; }
    void SetWidth(double v) { m_width = v; }
    double Height() const { return m_height; }
    void SetHeight(double v) { m_height = v; }
    void SetBounds(double left, double top, double width, double height);

    // Stored-form hooks for what properties cannot say.
    virtual void WriteExtra(QXmlStreamWriter& writer) const;
    virtual void ReadExtra(const TfrxXmlNode& child);
    virtual bool AcceptsExtra(const QString& elementName) const;

private:
    TfrxComponent* m_parent = nullptr;
    QList<TfrxComponent*> m_objects;
    double m_left = 0, m_top = 0, m_width = 0, m_height = 0;
};

class TfrxReportPage : public TfrxComponent {
    Q_OBJECT
    Q_PROPERTY(double PaperWidth READ PaperWidth WRITE SetPaperWidth)
    Q_PROPERTY(double PaperHeight READ PaperHeight WRITE SetPaperHeight)
    Q_PROPERTY(TfrxEnums::TPrinterOrientation Orientation READ Orientation WRITE SetOrientation)
    Q_PROPERTY(double LeftMargin READ LeftMargin WRITE SetLeftMargin)
    Q_PROPERTY(double TopMargin READ TopMargin WRITE SetTopMargin)
    Q_PROPERTY(double RightMargin READ RightMargin WRITE SetRightMargin)
    Q_PROPERTY(double BottomMargin READ BottomMargin WRITE SetBottomMargin)
public:
    // A4 portrait with 10 mm margins.
    explicit TfrxReportPage(TfrxComponent* report = nullptr);

    double PaperWidth() const { return m_paperWidth; }
    void SetPaperWidth(double mm) { m_paperWidth = mm; }
    double PaperHeight() const { return m_paperHeight; }
    void SetPaperHeight(double mm) { m_paperHeight = mm; }
    TPrinterOrientation Orientation() const { return m_orientation; }
    // Swaps width and height when the paper does not already lie that way.
    void SetOrientation(TPrinterOrientation orientation);
    double LeftMargin() const { return m_margins[0]; }
    void SetLeftMargin(double mm) { m_margins[0] = mm; }
    double TopMargin() const { return m_margins[1]; }
    void SetTopMargin(double mm) { m_margins[1] = mm; }
    double RightMargin() const { return m_margins[2]; }
    void SetRightMargin(double mm) { m_margins[2] = mm; }
    double BottomMargin() const { return m_margins[3]; }
    void SetBottomMargin(double mm) { m_margins[3] = mm; }

private:
    double m_paperWidth = 210, m_paperHeight = 297;
    TPrinterOrientation m_orientation = TPrinterOrientation::poPortrait;
    double m_margins[4] = {10, 10, 10, 10};
};

class TfrxBand : public TfrxComponent {
    Q_OBJECT
    Q_PROPERTY(bool Stretched READ Stretched WRITE SetStretched)
public:
    explicit TfrxBand(TfrxComponent* page = nullptr);
    bool Stretched() const { return m_stretched; }
    void SetStretched(bool v) { m_stretched = v; }

private:
    bool m_stretched = false;
};

// Printed at the top of every output page of its design page.
class TfrxHeader : public TfrxBand {
    Q_OBJECT
public:
    explicit TfrxHeader(TfrxComponent* page = nullptr);
};

// The report's title: printed once, at the top of the first output page of
// its design page, above the headers.
class TfrxReportTitle : public TfrxBand {
    Q_OBJECT
public:
    explicit TfrxReportTitle(TfrxComponent* page = nullptr);
};

class TfrxDataSet;

// Printed once per row of its dataset.
class TfrxMasterData : public TfrxBand {
    Q_OBJECT
    Q_PROPERTY(QString DataSetName READ DataSetName WRITE SetDataSetName)
public:
    explicit TfrxMasterData(TfrxComponent* page = nullptr);
    QString DataSetName() const { return m_dataSetName; }
    void SetDataSetName(const QString& userName) { m_dataSetName = userName; }
    void SetDataSet(TfrxDataSet* dataSet);

private:
    QString m_dataSetName;
};

class TfrxMemoView : public TfrxComponent {
    Q_OBJECT
    Q_PROPERTY(QString Text READ Text WRITE SetText)
    Q_PROPERTY(QString FontName READ FontName WRITE SetFontName)
    Q_PROPERTY(double FontSize READ FontSize WRITE SetFontSize)
    Q_PROPERTY(int FontStyle READ FontStyle WRITE SetFontStyle)
    Q_PROPERTY(TfrxEnums::TfrxHAlign HAlign READ HAlign WRITE SetHAlign)
    Q_PROPERTY(TfrxEnums::TfrxVAlign VAlign READ VAlign WRITE SetVAlign)
    Q_PROPERTY(QString DataSetName READ DataSetName WRITE SetDataSetName)
    Q_PROPERTY(QString DataField READ DataField WRITE SetDataField)
    Q_PROPERTY(TfrxEnums::TfrxStretchMode StretchMode READ StretchMode WRITE SetStretchMode)
    Q_PROPERTY(QString DisplayFormat READ DisplayFormat WRITE SetDisplayFormat)
public:
    explicit TfrxMemoView(TfrxComponent* parent = nullptr);

    QString Text() const { return m_text; }
    void SetText(const QString& v) { m_text = v; }
    QString FontName() const { return m_fontName; }
    void SetFontName(const QString& v) { m_fontName = v; }
    double FontSize() const { return m_fontSize; }
    void SetFontSize(double v) { m_fontSize = v; }
    int FontStyle() const { return m_fontStyle; }  // fsBold | fsItalic | fsUnderline
    void SetFontStyle(int v) { m_fontStyle = v; }
    void SetFontStyle(TFontStyle v) { m_fontStyle = int(v); }
    TfrxHAlign HAlign() const { return m_hAlign; }
    void SetHAlign(TfrxHAlign v) { m_hAlign = v; }
    TfrxVAlign VAlign() const { return m_vAlign; }
    void SetVAlign(TfrxVAlign v) { m_vAlign = v; }
    QString DataSetName() const { return m_dataSetName; }
    void SetDataSetName(const QString& v) { m_dataSetName = v; }
    void SetDataSet(TfrxDataSet* dataSet);
    QString DataField() const { return m_dataField; }
    void SetDataField(const QString& v) { m_dataField = v; }
    TfrxStretchMode StretchMode() const { return m_stretchMode; }
    void SetStretchMode(TfrxStretchMode v) { m_stretchMode = v; }
    // The memo's own format for the values it prints: numbers by the
    // FormatFloat rules ("#,##0.00"), dates and times by FormatDateTime
    // ("dd/mm/yyyy"), any other value as its text. When set it takes the
    // place of the fields' own display formats; empty leaves them.
    QString DisplayFormat() const { return m_displayFormat; }
    void SetDisplayFormat(const QString& v) { m_displayFormat = v; }

private:
    QString m_displayFormat;
    QString m_text;
    QString m_fontName = QStringLiteral("Arial");
    double m_fontSize = 10;
    int m_fontStyle = 0;
    TfrxHAlign m_hAlign = TfrxHAlign::haLeft;
    TfrxVAlign m_vAlign = TfrxVAlign::vaTop;
    QString m_dataSetName, m_dataField;
    TfrxStretchMode m_stretchMode = TfrxStretchMode::smDontStretch;
};

// A picture: from a blob field of a report dataset (DataSetName and
// DataField; any image format Qt reads, an empty or unreadable value draws
// nothing) or, without a field, from the picture stored with the design
// (kept in the stored form as PNG). Drawn inside its rectangle, by default
// scaled to fit with its proportions kept and centred.
class TfrxPictureView : public TfrxComponent {
    Q_OBJECT
    Q_PROPERTY(QString DataSetName READ DataSetName WRITE SetDataSetName)
    Q_PROPERTY(QString DataField READ DataField WRITE SetDataField)
    Q_PROPERTY(bool KeepAspectRatio READ KeepAspectRatio WRITE SetKeepAspectRatio)
    Q_PROPERTY(bool Center READ Center WRITE SetCenter)
public:
    explicit TfrxPictureView(TfrxComponent* parent = nullptr);

    QString DataSetName() const { return m_dataSetName; }
    void SetDataSetName(const QString& v) { m_dataSetName = v; }
    void SetDataSet(TfrxDataSet* dataSet);
    QString DataField() const { return m_dataField; }
    void SetDataField(const QString& v) { m_dataField = v; }
    bool KeepAspectRatio() const { return m_keepAspect; }
    void SetKeepAspectRatio(bool v) { m_keepAspect = v; }
    bool Center() const { return m_center; }
    void SetCenter(bool v) { m_center = v; }
    const QImage& Picture() const { return m_picture; }
    void SetPicture(const QImage& picture) { m_picture = picture; }
    // Raises EfrxError for data that is not a picture.
    void LoadPictureFromData(const QByteArray& data);

    void WriteExtra(QXmlStreamWriter& writer) const override;
    void ReadExtra(const TfrxXmlNode& child) override;
    bool AcceptsExtra(const QString& elementName) const override;

private:
    QString m_dataSetName, m_dataField;
    bool m_keepAspect = true;
    bool m_center = true;
    QImage m_picture;
};

// A report dataset: rows a band runs over, found by UserName.
class TfrxDataSet : public TfrxComponent {
    Q_OBJECT
    Q_PROPERTY(QString UserName READ UserName WRITE SetUserName)
public:
    explicit TfrxDataSet(TComponent* owner);
    QString UserName() const { return m_userName.isEmpty() ? Name() : m_userName; }
    void SetUserName(const QString& v) { m_userName = v; }

    virtual void Open() {}
    virtual void First() = 0;
    virtual void Next() = 0;
    virtual bool Eof() const = 0;
    virtual bool HasField(const QString& field) const = 0;
    virtual QVariant Value(const QString& field) const = 0;
    // The field's text as the platform writes it.
    virtual QString DisplayText(const QString& field) const = 0;
    // DisplayText in one look-up; false when there is no such field.
    virtual bool FieldText(const QString& field, QString& text) const;
    virtual void GetFieldList(QStringList& list) = 0;

private:
    QString m_userName;
};

// A report dataset over any TDataSet.
class TfrxDBDataset : public TfrxDataSet {
    Q_OBJECT
public:
    explicit TfrxDBDataset(TComponent* owner = nullptr);
    TDataSet* DataSet() const { return m_dataSet; }
    void SetDataSet(TDataSet* dataSet)
    {
        m_dataSet = dataSet;
        m_fieldCache.clear();
    }

    void Open() override;
    void First() override;
    void Next() override;
    bool Eof() const override;
    bool HasField(const QString& field) const override;
    QVariant Value(const QString& field) const override;
    QString DisplayText(const QString& field) const override;
    bool FieldText(const QString& field, QString& text) const override;
    void GetFieldList(QStringList& list) override;

protected:
    TDataSet* CheckedDataSet() const;
    // The field of that name, looked up once per name while it lives.
    TField* Field(const QString& name) const;

private:
    QPointer<TDataSet> m_dataSet;
    mutable QHash<QString, QPointer<TField>> m_fieldCache;
};

// A query parameter of a report query.
struct TfrxParamItem {
    QString Name;
    TFieldType DataType = ftUnknown;
    QString Expression;  // evaluated with the report's Calc when set
    QVariant Value;
};

class TfrxParams {
public:
    int Count() const { return int(m_items.size()); }
    TfrxParamItem& Items(int index) { return m_items[index]; }
    const TfrxParamItem& Items(int index) const { return m_items[index]; }
    TfrxParamItem& Add(const QString& name);
    TfrxParamItem* Find(const QString& name);  // without case
    void Clear() { m_items.clear(); }

private:
    QList<TfrxParamItem> m_items;
};

// The base of report queries: SQL text and parameters over a dataset that a
// derived class supplies (SetDataSet). The report calls BeforeStartReport on
// every query it owns when a prepare starts, then UpdateParams and
// SetActive(true) on a closed one; SetSQL calls OnChangeSQL.
class TfrxCustomQuery : public TfrxDBDataset {
    Q_OBJECT
public:
    explicit TfrxCustomQuery(TComponent* owner = nullptr);

    virtual QStringList SQL() const { return m_sql; }
    virtual void SetSQL(const QStringList& sql);
    TfrxParams& Params() { return m_params; }
    const TfrxParams& Params() const { return m_params; }

    virtual bool Active() const;
    virtual void SetActive(bool active);
    virtual void BeforeStartReport() {}
    virtual void UpdateParams() {}
    // The dataset's field names, each shown under its alias when
    // FieldAliases holds "FIELD=Alias" for it (field name without case).
    void GetFieldList(QStringList& list) override;
    QStringList FieldAliases;

    void WriteExtra(QXmlStreamWriter& writer) const override;
    void ReadExtra(const TfrxXmlNode& child) override;
    bool AcceptsExtra(const QString& elementName) const override;

protected:
    virtual void OnChangeSQL() {}

private:
    QStringList m_sql;
    TfrxParams m_params;
};

// Report variables, kept in categories, in order.
class TfrxVariables {
public:
    void AddCategory(const QString& category);
    // Adds or replaces a variable (the category is created when missing).
    void AddVariable(const QString& category, const QString& name, const QVariant& value);
    bool Contains(const QString& name) const;  // without case
    QVariant Value(const QString& name) const;
    void SetValue(const QString& name, const QVariant& value);
    QStringList Categories() const;
    QStringList Names(const QString& category) const;
    void Clear() { m_items.clear(); }

private:
    friend class TfrxReport;
    struct Item {
        QString Category, Name;
        QVariant Value;
        bool IsCategory = false;
    };
    QList<Item> m_items;
};

enum class TfrxPreviewButton {
    pbPrint,
    pbLoad,
    pbSave,
    pbExport,
    pbZoom,
    pbFind,
    pbOutline,
    pbPageSetup,
    pbTools,
    pbEdit,
    pbNavigator,
    pbExportQuick,
    pbNoClose
};
using TfrxPreviewButtons = TFlagSet<TfrxPreviewButton>;

enum class TBorderIcon { biSystemMenu, biMinimize, biMaximize, biHelp };
using TBorderIcons = TFlagSet<TBorderIcon>;

struct TfrxPreviewOptions {
    TfrxPreviewButtons Buttons = {TfrxPreviewButton::pbPrint, TfrxPreviewButton::pbExport,
                                  TfrxPreviewButton::pbZoom, TfrxPreviewButton::pbEdit,
                                  TfrxPreviewButton::pbNavigator};
    TBorderIcons BorderIcons = {TBorderIcon::biSystemMenu, TBorderIcon::biMinimize, TBorderIcon::biMaximize};
    bool Modal = true;
};

struct TfrxEngineOptions {
    // A prepare that needs more pages fails; 0 means no limit.
    int MaxPages = 0;
};

// One object of a prepared page, in report units from the paper's corner.
struct TfrxPreparedObject {
    QString Name;
    QRectF Rect;
    QString Text;
    QString FontName;
    double FontSize = 10;
    int FontStyle = 0;
    TfrxHAlign HAlign = TfrxHAlign::haLeft;
    TfrxVAlign VAlign = TfrxVAlign::vaTop;
    // A picture object: the picture and how it fills Rect (Text is empty).
    bool IsPicture = false;
    QImage Picture;
    bool KeepAspectRatio = true;
    bool Center = true;
};

struct TfrxPreparedPage {
    double PaperWidth = 210, PaperHeight = 297;  // mm
    double LeftMargin = 10, TopMargin = 10, RightMargin = 10, BottomMargin = 10;
    QList<TfrxPreparedObject> Objects;
    // Every memo text of the page, in the order placed.
    QStringList Texts() const;
};

Q_DECLARE_TYPEINFO(TfrxPreparedObject, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(TfrxPreparedPage, Q_RELOCATABLE_TYPE);

using TfrxGetValueEvent = std::function<void(const QString& VarName, QVariant& Value)>;
using TfrxUserFunctionEvent = std::function<QVariant(const QString& MethodName, const QVariantList& Params)>;

class TfrxReport : public TfrxComponent {
    Q_OBJECT
    Q_PROPERTY(QString ScriptLanguage READ ScriptLanguage WRITE SetScriptLanguage)
public:
    explicit TfrxReport(TComponent* AOwner = nullptr);
    ~TfrxReport() override;

    TfrxReport* Report() const override { return const_cast<TfrxReport*>(this); }

    // Design pages in order.
    QList<TfrxReportPage*> Pages() const;
    // Every design object of the report (pages, bands, memos, queries).
    QList<TfrxComponent*> AllObjects() const;
    // Removes every design object and variable.
    void Clear();

    // Datasets registered by the caller; kept across loads.
    class TDataSetList {
    public:
        void Add(TfrxDataSet* dataSet);
        void Remove(TfrxDataSet* dataSet);
        void Clear() { m_items.clear(); }
        int Count() const { return int(m_items.size()); }
        TfrxDataSet* Items(int index) const { return m_items[index]; }

    private:
        QList<QPointer<TfrxDataSet>> m_items;
    };
    TDataSetList& DataSets() { return m_dataSets; }
    // A registered or owned dataset by user name, without case; null if none.
    TfrxDataSet* GetDataSet(const QString& userName) const;

    TfrxVariables& Variables() { return m_variables; }
    TfrxGetValueEvent OnGetValue;
    TfrxUserFunctionEvent OnUserFunction;
    TNotifyEvent OnPreview;

    // Declares a function: "function ValorEscrito(pExValor: Extended): string".
    void AddFunction(const QString& declaration, const QString& category = QString(),
                     const QString& description = QString());
    bool HasFunction(const QString& name) const;

    QString ScriptLanguage() const { return m_scriptLanguage; }
    void SetScriptLanguage(const QString& v) { m_scriptLanguage = v; }
    TfrxEngineOptions& EngineOptions() { return m_engineOptions; }
    TfrxPreviewOptions& PreviewOptions() { return m_previewOptions; }

    bool IsLoading() const { return ComponentState().Contains(csLoading); }
    bool IsDesigning() const { return m_designing; }

    // Evaluates an expression over the current rows.
    QVariant Calc(const QString& expression);
    // The name of the object being processed (a memo while preparing).
    QString CurObject() const { return m_curObject; }
    void SetCurObject(const QString& name) { m_curObject = name; }

    bool PrepareReport(bool clearLastReport = true);
    const QList<TfrxPreparedPage>& PreparedPages() const { return m_prepared; }
    void ShowReport(bool clearLastReport = true);
    void ShowPreparedReport();
    TfrxPreviewForm* PreviewForm() const { return m_previewForm; }
    // Opens the designer modally; true when it closed with OK.
    bool DesignReport();

    void SaveToStream(QIODevice* stream) const;
    void LoadFromStream(QIODevice* stream);
    void SaveToFile(const QString& fileName) const;
    void LoadFromFile(const QString& fileName);

private:
    friend class TfrxDesignerForm;
    class Engine;
    TDataSetList m_dataSets;
    TfrxVariables m_variables;
    struct Function {
        QString Name, Declaration, Category, Description;
    };
    QList<Function> m_functions;
    QString m_scriptLanguage = QStringLiteral("PascalScript");
    TfrxEngineOptions m_engineOptions;
    TfrxPreviewOptions m_previewOptions;
    QList<TfrxPreparedPage> m_prepared;
    QString m_curObject;
    bool m_designing = false;
    TfrxPreviewForm* m_previewForm = nullptr;
};

// What the screens use: the form translator walks the components a report
// owns and replaces the Text of those whose class is exactly TfrxMemoView
// (Q_OBJECT class names, so a descendant does not match); report queries over
// the application server derive from TfrxCustomQuery, register their class,
// and use IsLoading, IsDesigning, CurObject and Calc for their parameters; the
// error report and note printing bind TfrxDBDataset objects, answer variables
// through OnGetValue and show the report; the mail merge exports an empty
// one-page report with TfrxDOCXExport; dynamic reports lay out pages, bands
// and memos, declare ValorEscrito with AddFunction, store the design with
// SaveToStream/LoadFromStream, design it and preview it with an OnPreview
// handler that trims the preview's border icons and buttons.
//
// Design classes the stored form may name, by class name; a unit that adds a
// report object class registers it here.
using TfrxClassFactory = std::function<TfrxComponent*(TfrxComponent* parent)>;
void frxRegisterClass(const QString& className, TfrxClassFactory factory);
bool frxIsRegisteredClass(const QString& className);
