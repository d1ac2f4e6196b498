// Form translation on a headless form: the texts, fields and labels passes
// over buttons, combos, labels with focus controls, a lookup button's titles,
// data-aware controls, a provider and a report with memos.
#include <gtest/gtest.h>

#include "controls/UZLngDefi.h"
#include "controls/ZsCmCod.h"
#include "data/ZPQuery.h"
#include "platform/core/DataModule.h"
#include "platform/db/DBClient.h"
#include "platform/db/DataSource.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/office/frxClass.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"

namespace fake {
// A provider component of exactly the provider class, and one derived from it.
class TDataSetProvider : public TComponent {
    Q_OBJECT
    Q_PROPERTY(TDataSet* DataSet READ DataSet WRITE SetDataSet)
public:
    using TComponent::TComponent;
    // Exposed as a Qt property because the translator cannot know this type, which is declared in
    // the test, and has to find the dataset by property name.
    TDataSet* DataSet() const { return m_dataSet; }
    void SetDataSet(TDataSet* d) { m_dataSet = d; }

private:
    TDataSet* m_dataSet = nullptr;
};
// Adds nothing but a different class name: the translator skips the exact provider class and
// follows this one.
class TMiProvider : public TDataSetProvider {
    Q_OBJECT
public:
    using TDataSetProvider::TDataSetProvider;
};
}  // namespace fake

// A report in everything but its class name; its memos must be left alone.
class TMiReporte : public TfrxReport {
    Q_OBJECT
public:
    using TfrxReport::TfrxReport;
};
// The same idea for memos: one of these inside an ordinary report keeps its text.
class TMiMemo : public TfrxMemoView {
    Q_OBJECT
public:
    using TfrxMemoView::TfrxMemoView;
};

// A control that names a field without showing it.
class TCampoLibre : public TWinControl {
    Q_OBJECT
    Q_PROPERTY(QString DataField READ DataField WRITE SetDataField)
public:
    using TWinControl::TWinControl;
    QString DataField() const { return m_field; }
    void SetDataField(const QString& f) { m_field = f; }

private:
    // No data source goes with it, so a match on this name cannot depend on any particular
    // dataset.
    QString m_field;
};

// A list whose selection is lost whenever its items change, as a classic
// list box does.
class TListaSimple : public TComponent {
    Q_OBJECT
    Q_PROPERTY(TStrings* Items READ Items)
    Q_PROPERTY(TStrings* Titulos READ Titulos)
    Q_PROPERTY(int ItemIndex READ ItemIndex WRITE SetItemIndex)
public:
    explicit TListaSimple(TComponent* owner) : TComponent(owner)
    {
        // Any change to an item clears the selection, so the translator has to save the index
        // before writing and set it again afterwards.
        m_items.OnChange = [this](TComponent*) { m_index = -1; };
    }
    // The getter is const as the property requires, but callers need a list they can write to.
    TStrings* Items() const { return const_cast<TStringList*>(&m_items); }
    TStrings* Titulos() const { return const_cast<TStringList*>(&m_titulos); }
    int ItemIndex() const { return m_index; }
    void SetItemIndex(int i) { m_index = i; }

private:
    TStringList m_items, m_titulos;
    int m_index = -1;
};

// A list that refuses every change.
class TListaFija : public TStringList {
public:
    // Refuses only replacement. The constructor below can still add its item, so the list holds
    // Uno and fails when that text is to be translated.
    void Put(int, const QString&) override { throw EListError(QStringLiteral("fija")); }
};
class TListaRechaza : public TComponent {
    Q_OBJECT
    Q_PROPERTY(TStrings* Items READ Items)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
public:
    explicit TListaRechaza(TComponent* owner) : TComponent(owner) { m_items.Add(QStringLiteral("Uno")); }
    TStrings* Items() const { return const_cast<TListaFija*>(&m_items); }
    QString Caption() const { return m_caption; }
    void SetCaption(const QString& c)
    {
        // Every other caption is accepted; this one raises an error that is not a list error, so
        // the two kinds can be compared.
        if (c == QLatin1String("PROHIBIDO"))
            throw EConvertError(QStringLiteral("Caption rechazado"));
        m_caption = c;
    }

private:
    TListaFija m_items;
    QString m_caption;
};

namespace {

// Builds one section of the language text. Nothing is escaped, so the strings passed in must
// contain no quotes or backslashes. Both values are filled in by a single arg call, so a percent
// sign in the first one is not taken for a placeholder.
QString Pares(const QList<QPair<QString, QString>>& pairs)
{
    QStringList items;
    for (const auto& [o, t] : pairs)
        items << QStringLiteral("{\"original\":\"%1\",\"traducido\":\"%2\"}").arg(o, t);
    return QStringLiteral("{\"traducciones\":[%1]}").arg(items.join(','));
}

// Sections without pairs are left out completely; with the second list alone the result has just
// the etiqueta member, and with none it is {}.
QString Idioma(const QList<QPair<QString, QString>>& texto,
               const QList<QPair<QString, QString>>& etiqueta = {},
               const QList<QPair<QString, QString>>& campo = {})
{
    QStringList members;
    if (!texto.isEmpty())
        members << "\"texto\":" + Pares(texto);
    if (!etiqueta.isEmpty())
        members << "\"etiqueta\":" + Pares(etiqueta);
    if (!campo.isEmpty())
        members << "\"campo\":" + Pares(campo);
    return '{' + members.join(',') + '}';
}

QStringList Lista(TStrings* s)
{
    QStringList l;
    for (int i = 0; i < s->Count(); ++i)
        l << s->Get(i);
    return l;
}

// A form with one component for each way a text can be reached: captions, hints, list items,
// titles, field labels behind a data-aware control, a provider's dataset and report memos. The
// translator is owned by the same form. Tests change the components, call Traducir and compare;
// since a translator loads its dictionaries only once, a test that needs another text creates a
// translator of its own.
class ZLngDefiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        form = TForm::Create<TForm>(nullptr);
        form->SetName("FrmPrueba");
        // Matches a key that the tests use, so a translation of the root form itself would be
        // noticed.
        form->SetCaption("Aceptar");

        cds = new TClientDataSet(form);
        cds->SetName("CdsEmpleado");
        cds->FieldDefs().Add("COD_EMPR", ftString, 10);
        cds->FieldDefs().Add("NOMBRE", ftString, 40);
        cds->CreateDataSet();
        // A label different from the field's name lets the tests tell the texts pass, which looks
        // up the label, from the fields pass, which looks up the name.
        cds->FieldByName("COD_EMPR")->SetDisplayLabel("Empresa");
        ds = new TDataSource(form);
        ds->SetName("DsEmpleado");
        ds->SetDataSet(cds);

        // No data source points here, so its labels can change only by way of a provider.
        cdsProv = new TClientDataSet(form);
        cdsProv->SetName("CdsProv");
        cdsProv->FieldDefs().Add("PROV", ftString, 10);
        cdsProv->CreateDataSet();

        btn = new TSpeedButton(form);
        btn->SetName("BtnAceptar");
        btn->SetCaption("  aceptar  ");
        btn->SetHint("Guarda los cambios");
        btnVacio = new TSpeedButton(form);
        btnVacio->SetName("BtnVacio");

        cmb = new TZsCmbCodigo(form);
        cmb->SetName("CmbOpcion");
        // The blank item and the selection after it are deliberate inputs: item 2 is looked up
        // with an empty key, and index 3 must be the same after the items change.
        cmb->SetItems(QStringList{"Uno", "Dos", "", "Cuatro", "Cinco"});
        cmb->SetItemIndex(3);

        edt = new TDBEdit(form);
        edt->SetName("EdtEmpresa");
        edt->SetDataSource(ds);
        edt->SetDataField("COD_EMPR");
        edt->SetHint("Empresa");
        campo = new TCampoLibre(form);
        // Lower case and a trailing blank: the name has to be normalised before it matches
        // COD_EMPR.
        campo->SetDataField("cod_empr ");
        lbl = new TLabel(form);
        lbl->SetName("LblEmpresa");
        lbl->SetCaption("&Empresa:");
        lbl->SetFocusControl(campo);

        zpq = new TZPQuery(form);
        zpq->SetName("ZpqEmpresa");
        zpq->Titulos = QStringList{"Código", "Descripción"};

        prov = new fake::TDataSetProvider(form);
        prov->SetName("DspExacto");
        prov->SetDataSet(cdsProv);

        rep = new TfrxReport(form);
        rep->SetName("Reporte");
        auto* page = new TfrxReportPage(rep);
        auto* band = new TfrxMasterData(page);
        memo = new TfrxMemoView(band);
        memo->SetName("MemoTotal");
        memo->SetText(" Total general ");
        memoHijo = new TMiMemo(band);
        memoHijo->SetName("MemoHijo");
        memoHijo->SetText("Total general");
        repHijo = new TMiReporte(form);
        repHijo->SetName("ReporteHijo");
        auto* page2 = new TfrxReportPage(repHijo);
        // An exact memo class inside a derived report, so that only the report's class can be the
        // reason for leaving it alone.
        memoOtro = new TfrxMemoView(new TfrxMasterData(page2));
        memoOtro->SetText("Total general");

        lng = new TZLngDefi(form);
        lng->SetName("ZLngDefiOstrak");
    }
    // Freeing the form releases every component created above, the translator included.
    void TearDown() override { form->Free(); }

    // Always uses the fixture's translator, so within a test only the first text that is not blank
    // takes effect.
    void Traducir(const QString& json)
    {
        lng->SetJsonText(json);
        lng->Translate(form);
    }

    TForm* form;
    TClientDataSet *cds, *cdsProv;
    TDataSource* ds;
    TSpeedButton *btn, *btnVacio;
    TZsCmbCodigo* cmb;
    TDBEdit* edt;
    TCampoLibre* campo;
    TLabel* lbl;
    TZPQuery* zpq;
    fake::TDataSetProvider* prov;
    TfrxReport* rep;
    TMiReporte* repHijo;
    TfrxMemoView *memo, *memoHijo, *memoOtro;
    TZLngDefi* lng;
};

TEST_F(ZLngDefiTest, TextsPassTranslatesWhatTheComponentsShow)
{
    Traducir(Idioma({{"ACEPTAR", "Accept"},
                     {"guarda los cambios", "Saves the changes"},
                     {"dos", "Two"},
                     {"", "(blank)"},
                     {"cinco", "Five"},
                     {"código", "Code"},
                     {"total general", "Grand total"},
                     {"empresa", "Company"},
                     {"&Empresa:", "&Company:"}}));
    EXPECT_EQ(btn->Caption(), "Accept");
    EXPECT_EQ(btn->Hint(), "Saves the changes");
    // A blank caption or hint is never looked up; a blank item is.
    EXPECT_EQ(btnVacio->Caption(), "");
    EXPECT_EQ(btnVacio->Hint(), "");
    EXPECT_EQ(Lista(cmb->Items()), (QStringList{"Uno", "Two", "(blank)", "Cuatro", "Five"}));
    // Items 1, 2 and 4 were rewritten around the selected one, which stays selected.
    EXPECT_EQ(cmb->ItemIndex(), 3);
    EXPECT_EQ(zpq->Titulos, (QStringList{"Code", "Descripción"}));
    EXPECT_EQ(lbl->Caption(), "&Company:");
    // Display labels of the fields reached through the data-aware control.
    EXPECT_EQ(cds->FieldByName("COD_EMPR")->DisplayLabel(), "Company");
    // Memos of exactly the report class, of exactly the memo class.
    EXPECT_EQ(memo->Text(), "Grand total");
    EXPECT_EQ(memoHijo->Text(), "Total general");
    EXPECT_EQ(memoOtro->Text(), "Total general");
    // The root itself is not translated.
    EXPECT_EQ(form->Caption(), "Aceptar");
    EXPECT_TRUE(lng->DiccionariosLlenos());
    // Nine pairs with nine different keys: the empty key counts as one, and EMPRESA and &EMPRESA:
    // are separate because the ampersand and the colon are kept.
    EXPECT_EQ(lng->TextoPlano().size(), 9u);
}

TEST_F(ZLngDefiTest, KeysAreTrimmedUpperCasedAndTheLastPairWins)
{
    // Aceptar and ACEPTAR with blanks around it become the same key, so the second pair replaces
    // the first and gives OK. The translation is trimmed too, and an empty one blanks the caption.
    // Accents are kept, so aceptár does not match aceptar and the caption keeps even its blanks.
    struct Case {
        QList<QPair<QString, QString>> texto;
        QString caption;
    } cases[] = {
        {{{"Aceptar", "Accept"}, {" ACEPTAR ", "OK"}}, "OK"},
        {{{"aceptar", ""}}, ""},
        {{{"aceptar", "  Listo  "}}, "Listo"},
        {{{"aceptár", "Accept"}}, "  aceptar  "},
    };
    for (const Case& c : cases) {
        // A new translator for each case, as one that already has its dictionaries would ignore
        // the new text.
        TZLngDefi t;
        btn->SetCaption("  aceptar  ");
        t.SetJsonText(Idioma(c.texto));
        t.Translate(form);
        EXPECT_EQ(btn->Caption(), c.caption) << c.texto.first().first.toStdString();
    }
}

TEST_F(ZLngDefiTest, ItemsDeclaredAsStringsComeBeforeTitulosAndTheSelectionIsKept)
{
    auto* lista = new TListaSimple(form);
    lista->Items()->Assign(QStringList{"Alfa", "Beta"});
    lista->Titulos()->Assign(QStringList{"Alfa"});
    // Selected after the items are assigned, because the assignment itself resets the index to -1.
    lista->SetItemIndex(1);
    Traducir(Idioma({{"alfa", "Alpha"}}));
    EXPECT_EQ(Lista(lista->Items()), (QStringList{"Alpha", "Beta"}));
    // One list per component is translated: Items is found first, so Titulos keeps a text that has
    // a translation.
    EXPECT_EQ(Lista(lista->Titulos()), (QStringList{"Alfa"}));
    // The list dropped the selection when the item changed; it is restored.
    EXPECT_EQ(lista->ItemIndex(), 1);
}

TEST_F(ZLngDefiTest, ListErrorsAreSwallowedOtherErrorsPropagate)
{
    auto* rechaza = new TListaRechaza(form);
    rechaza->SetName("Rechaza");
    auto* despues = new TSpeedButton(form);
    despues->SetCaption("Uno");
    // Writing One over Uno raises the list error inside the pass. It must not stop the walk, which
    // the button created later proves by being translated.
    Traducir(Idioma({{"uno", "One"}}));
    EXPECT_EQ(Lista(rechaza->Items()), QStringList{"Uno"});
    EXPECT_EQ(rechaza->Caption(), "");
    EXPECT_EQ(despues->Caption(), "One");

    rechaza->SetCaption("Malo");
    despues->SetCaption("Uno");
    TZLngDefi t;
    // Translating Malo gives the one caption that the component rejects, and that error reaches
    // the caller.
    t.SetJsonText(Idioma({{"aceptar", "Accept"}, {"malo", "PROHIBIDO"}, {"uno", "One"}}));
    EXPECT_THROW(t.Translate(form), EConvertError);
    // What came before the refusing component is translated, what follows not.
    EXPECT_EQ(btn->Caption(), "Accept");
    EXPECT_EQ(rechaza->Caption(), "Malo");
    EXPECT_EQ(despues->Caption(), "Uno");
}

TEST_F(ZLngDefiTest, FieldsPassRunsAfterTextsAndReachesLabelsByDataField)
{
    auto* lblOtro = new TLabel(form);
    lblOtro->SetCaption("Sin foco");
    // The field's label first becomes Company through the texts and then Company code through its
    // name, so the final value shows which pass ran last. PROV has a translation in both sections
    // and still stays as it is, because its dataset hangs from the exact provider class.
    Traducir(Idioma({{"empresa", "Company"}, {"prov", "Texto"}}, {},
                    {{"cod_empr", "Company code"}, {"prov", "Province"}}));
    EXPECT_EQ(cds->FieldByName("COD_EMPR")->DisplayLabel(), "Company code");
    // The label's focus control shows "cod_empr " of any dataset.
    EXPECT_EQ(lbl->Caption(), "Company code");
    // Without a focus control there is no field name to look up.
    EXPECT_EQ(lblOtro->Caption(), "Sin foco");
    EXPECT_EQ(edt->Hint(), "Company");
    // Exactly the provider class is skipped.
    EXPECT_EQ(cdsProv->FieldByName("PROV")->DisplayLabel(), "PROV");
    auto* derivado = new fake::TMiProvider(form);
    derivado->SetDataSet(cdsProv);
    // No new text is needed, as the dictionaries are already loaded; only the route to the dataset
    // is new.
    lng->Translate(form);
    EXPECT_EQ(cdsProv->FieldByName("PROV")->DisplayLabel(), "Province");
}

TEST_F(ZLngDefiTest, LabelsPassUsesTheBoundKeys)
{
    TZsCmbCodigo* cmb2 = new TZsCmbCodigo(form);
    // The item a is also a key in the etiqueta section below, so this combo would change if
    // unbound items were looked up.
    cmb2->SetItems(QStringList{"a", "b"});
    auto* item = lng->Controles()->Add();
    item->SetControl(btn);
    item->SetEtiqueta(" K_ACEPTAR ");
    auto* inactivo = lng->Controles()->Add();
    inactivo->SetControl(btnVacio);
    inactivo->SetEtiqueta("K_ACEPTAR");
    // Same key as the first button, but switched off, so the caption must stay blank.
    inactivo->SetActivo(false);
    auto* soloHint = lng->Controles()->Add();
    soloHint->SetControl(edt);
    // The edit has no caption to fill, so the translation goes to its hint; the button, which has
    // both, gets only its caption changed.
    soloHint->SetEtiqueta("k_empresa");
    auto* lista = lng->Controles()->Add();
    lista->SetControl(cmb);
    lista->SetEtiqueta("K_NADA");
    TStringList keys;
    // Keys pair with items by position: K1 changes item 0, K2 has no translation and leaves Dos,
    // K3 fills the blank item 2, and the last two items have no key.
    keys.Assign(QStringList{"K1", "K2", "K3"});
    lista->SetStrings(&keys);
    // Another item for the same combo, later: its key wins, its blank list not.
    auto* otro = lng->Controles()->Add();
    otro->SetControl(cmb);
    otro->SetEtiqueta("K_COMBO");
    // Five items were added and one of them is inactive.
    EXPECT_EQ(lng->Controles()->CountActivos(), 4);

    Traducir(Idioma({}, {{"k_aceptar", "Accept"},
                         {"K_EMPRESA", "Company"},
                         {"K1", "One"},
                         {"K3", "Three"},
                         {"K_COMBO", "x"},
                         {"a", "Aaa"}}));
    EXPECT_EQ(btn->Caption(), "Accept");
    EXPECT_EQ(btn->Hint(), "Guarda los cambios");
    EXPECT_EQ(btnVacio->Caption(), "");
    EXPECT_EQ(edt->Hint(), "Company");
    EXPECT_EQ(Lista(cmb->Items()), (QStringList{"One", "Dos", "Three", "Cuatro", "Cinco"}));
    EXPECT_EQ(cmb->ItemIndex(), 3);
    // Nobody binds the second combo: its own items are no keys here.
    EXPECT_EQ(Lista(cmb2->Items()), (QStringList{"a", "b"}));
}

TEST_F(ZLngDefiTest, DictionariesAreFilledOncePerTranslator)
{
    // A blank text does not count as loading, so the next call can still fill the dictionaries.
    lng->SetJsonText("   ");
    lng->Translate(form);
    EXPECT_FALSE(lng->DiccionariosLlenos());
    Traducir(Idioma({{"aceptar", "Accept"}}));
    EXPECT_EQ(btn->Caption(), "Accept");
    btn->SetCaption("aceptar");
    Traducir(Idioma({{"aceptar", "Valider"}}));
    EXPECT_EQ(btn->Caption(), "Accept");
    // The new text is stored even though the old dictionaries go on being used.
    EXPECT_EQ(lng->JsonText(), Idioma({{"aceptar", "Valider"}}));

    // The root can be a data module as well as a form.
    auto* dm = TDataModule::Create<TDataModule>(nullptr);
    auto* cdsDm = new TClientDataSet(dm);
    cdsDm->FieldDefs().Add("NOMBRE", ftString, 10);
    cdsDm->CreateDataSet();
    auto* src = new TDataSource(dm);
    src->SetDataSet(cdsDm);
    auto* visor = new TDBEdit(dm);
    // No field name is set on the edit: the data source is enough to reach all the fields of the
    // dataset.
    visor->SetDataSource(src);
    TZLngDefi t;
    t.SetJsonText(Idioma({}, {}, {{"nombre", "Name"}}));
    t.Translate(dm);
    EXPECT_EQ(cdsDm->FieldByName("NOMBRE")->DisplayLabel(), "Name");
    dm->Free();
}

TEST_F(ZLngDefiTest, MalformedPartsGiveNoTranslationsAndNoError)
{
    const QString good = "{\"traducciones\":[{\"original\":\"aceptar\",\"traducido\":\"Accept\"}]}";
    // Each malformed section simply counts as empty, without spoiling a good one next to it. A
    // pair without traducido is different: the key exists with an empty translation, so the
    // caption is blanked instead of kept.
    struct Case {
        const char* name;
        QString json;
        QString caption;
    } cases[] = {
        {"not JSON", "{\"texto\": {\"traducciones\": [", "  aceptar  "},
        {"texto not an object", "{\"texto\": [1,2]}", "  aceptar  "},
        {"no traducciones", "{\"texto\": {\"otra\": []}}", "  aceptar  "},
        {"traducciones not an array", "{\"texto\": {\"traducciones\": 5}}", "  aceptar  "},
        {"elements not objects", "{\"texto\": {\"traducciones\": [\"aceptar\", 3, null]}}", "  aceptar  "},
        {"top level not an object", "[1]", "  aceptar  "},
        {"bad part, good part", "{\"etiqueta\": 7, \"texto\": " + good + "}", "Accept"},
        {"missing traducido", "{\"texto\": {\"traducciones\": [{\"original\": \"aceptar\"}]}}", ""},
        {"other members ignored", "{\"otro\": 1, \"texto\": " + good + "}", "Accept"},
    };
    for (const Case& c : cases) {
        btn->SetCaption("  aceptar  ");
        TZLngDefi t;
        t.SetJsonText(c.json);
        EXPECT_NO_THROW(t.Translate(form)) << c.name;
        EXPECT_EQ(btn->Caption(), c.caption) << c.name;
        // Bad content still counts as loaded, unlike a blank text, so the same translator would
        // not try again.
        EXPECT_TRUE(t.DiccionariosLlenos()) << c.name;
    }
}

TEST(ZLngControlItems, DisplayNamesOwnersAndCopies)
{
    auto* form = TForm::Create<TForm>(nullptr);
    auto* btn = new TSpeedButton(form);
    btn->SetName("BtnUno");
    TZLngDefi lng;
    TZLngGdControlList& list = *lng.Controles();
    EXPECT_EQ(list.CollectionOwner(), &lng);
    auto* a = list.Add();
    EXPECT_TRUE(a->Activo());
    EXPECT_EQ(a->DisplayName(), "Control 0");
    // The owner comes from the bound control, so there is none until a control is set.
    EXPECT_EQ(a->Owner(), nullptr);
    a->SetControl(btn);
    // An item without a key takes the control's name as its key when the control is set.
    EXPECT_EQ(a->Etiqueta(), "BtnUno");
    EXPECT_EQ(a->Owner(), form);
    EXPECT_EQ(a->DisplayName(), "BtnUno (BtnUno)");
    // A key of blanks only is treated as missing in the display name, which falls back to the
    // control's name.
    a->SetEtiqueta(" ");
    EXPECT_EQ(a->DisplayName(), "BtnUno");
    a->SetEtiqueta("K_UNO ");
    // The key is shown as typed: its trailing blank and the separator give the two blanks before
    // the parenthesis.
    EXPECT_EQ(a->DisplayName(), "K_UNO  (BtnUno)");

    auto* b = list.Insert(0);
    EXPECT_EQ(a->Index(), 1);
    b->SetEtiqueta("OTRA");
    // Takes over the control but not the key: b already has OTRA and keeps it.
    b->Assign(*a);
    EXPECT_EQ(b->Control(), btn);
    EXPECT_EQ(b->Etiqueta(), "OTRA");
    b->SetActivo(false);
    EXPECT_EQ(list.CountActivos(), 1);

    TZLngDefi otro;
    // The items are copied in order, so position 1 holds the counterpart of a and names the same
    // button.
    otro.SetControles(&list);
    EXPECT_EQ(otro.Controles()->Count(), 2);
    EXPECT_EQ(otro.Controles()->Items(1)->Control(), btn);
    // A control that goes away is forgotten by the items that name it.
    btn->Free();
    EXPECT_EQ(a->Control(), nullptr);
    // Once the control is gone the name goes back to the item's position, now 1 because b was
    // inserted before it, although the item still had a key.
    EXPECT_EQ(a->DisplayName(), "Control 1");
    // Only positions 0 and 1 exist.
    EXPECT_THROW(list.Items(5), EListError);
    form->Free();
}

}  // namespace

#include "test_zlngdefi.moc"
